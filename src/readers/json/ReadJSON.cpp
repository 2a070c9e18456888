// JSON transaction export import. The file is read as UTF-8 and parsed as a stream: only one element
// of the "Transactions" array is held in memory at a time. Every object of the list is a transaction
// and gives one row; an element that is no object (null, 42, a text) is no transaction: it gives no
// row and is reported. A list inside the list ([[{...}, {...}]]) holds transactions as well: they
// are read as elements of "Transactions" in their order (nothing of them is lost), and the file is
// reported once for it. "TransactionDate" is stored as a booking date when it is an ISO date (of an
// ISO date and time, its date); any other text is reported and not stored as a date. A transaction
// has one amount: of "Amounts", the last element with a "Value"; the ones before it are reported. A
// "Description" that is an object or a list is reported and not stored.
#include "readers/json/ReadJSON.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <streambuf>
#include <unordered_map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/ReadProgress.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "readers/shared/LongValue.h"
#include "readers/shared/PendingRow.h"
#include "readers/shared/StatementFingerprint.h"
#include "store/AccountText.h"

using pendingrow::tx;
using nlohmann::json;

namespace {

// The length of the UTF-8 character at i as the JSON parser accepts it (shortest form, no
// surrogate, at most U+10FFFF); 0 when the bytes there form none.
std::size_t utf8Character(std::string_view t, std::size_t i) {
    unsigned cp = 0;
    std::size_t len = 0;
    if (!texttool::utf8At(t, i, cp, len)) return 0;
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return len;
}

// True when the bytes from i to the end are the start of a UTF-8 character whose other bytes have
// not been read yet.
bool cutCharacter(std::string_view t, std::size_t i) {
    const auto c = static_cast<unsigned char>(t[i]);
    const std::size_t need = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (need == 0 || t.size() - i >= need) return false;
    for (std::size_t k = i + 1; k < t.size(); ++k)
        if ((static_cast<unsigned char>(t[k]) & 0xC0) != 0x80) return false;
    return true;
}

// Reads a file as UTF-8 text for the JSON parser: characters are handed on as written (letters
// such as "ü" stay), control characters other than TAB, LF and CR are dropped, and a byte that
// starts no valid UTF-8 character is read as a Latin-1 character.
class Utf8Buffer : public std::streambuf {
public:
    explicit Utf8Buffer(std::istream& in) : in_(in) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        out_.clear();
        while (out_.empty()) {
            const std::size_t kept = raw_.size();  // the start of a character cut at the last read
            raw_.resize(kept + kRead);
            in_.read(raw_.data() + kept, static_cast<std::streamsize>(kRead));
            const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0));
            raw_.resize(kept + got);
            taken_ += static_cast<std::int64_t>(got);
            readprogress::publish(taken_);
            if (raw_.empty()) return traits_type::eof();
            const bool last = got == 0;
            const std::string_view t(raw_);
            std::size_t i = 0;
            while (i < t.size()) {
                const auto c = static_cast<unsigned char>(t[i]);
                if (c < 0x80) {
                    if (c >= 32 || c == 9 || c == 10 || c == 13) out_.push_back(static_cast<char>(c));
                    ++i;
                } else if (const std::size_t len = utf8Character(t, i)) {
                    out_.append(t.substr(i, len));
                    i += len;
                } else if (!last && cutCharacter(t, i)) {
                    break;  // the rest of the character comes with the next read
                } else {
                    texttool::appendUtf8(out_, c);
                    ++i;
                }
            }
            raw_.erase(0, i);
            limitStrings();
        }
        setg(out_.data(), out_.data(), out_.data() + out_.size());
        return traits_type::to_int_type(*gptr());
    }

public:
    // The strings of the document (keys and values, counted from 1 in the order they begin) that
    // were longer than kStringKept bytes as written, each with the bytes dropped of it.
    std::deque<std::pair<std::uint64_t, std::uint64_t>> cutStrings;

    // As written a string keeps at most this many bytes: enough for a value of the bound
    // (readers/shared/LongValue.h) even when every character is written as an escape ("\u00e9").
    static constexpr std::size_t kStringKept = 6 * longvalue::kMaxBytes + 16;

private:
    // Drops the bytes of a string beyond kStringKept as they are read, so that the parser never
    // holds a longer one, whatever its length in the file. A string is cut only between two
    // characters, never inside an escape or between the two escapes of a surrogate pair, so what
    // is kept is a valid string of its own; its closing quote stays.
    void limitStrings() {
        std::size_t o = 0;
        for (std::size_t i = 0; i < out_.size(); ++i) {
            const char c = out_[i];
            if (!inString_) {
                if (c == '"') {
                    inString_ = true;
                    ++strings_;
                    kept_ = dropped_ = 0;
                    escape_ = false;
                    hexLeft_ = 0;
                    highSurrogate_ = false;
                    out_[o++] = c;
                    continue;
                }
                out_[o++] = c;
                continue;
            }
            bool ends = false;
            bool boundary = false;  // a character of its own may begin here
            if (hexLeft_ > 0) {
                escapeValue_ = escapeValue_ * 16 + hexDigit(c);
                if (--hexLeft_ == 0) highSurrogate_ = escapeValue_ >= 0xD800 && escapeValue_ <= 0xDBFF;
            } else if (escape_) {
                escape_ = false;
                if (c == 'u') {
                    hexLeft_ = 4;
                    escapeValue_ = 0;
                } else {
                    highSurrogate_ = false;
                }
            } else if (c == '\\') {
                escape_ = true;
                boundary = !highSurrogate_;
            } else if (c == '"') {
                ends = true;
            } else {
                boundary = (static_cast<unsigned char>(c) & 0xC0) != 0x80 && !highSurrogate_;
                if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) highSurrogate_ = false;
            }
            if (ends) {
                inString_ = false;
                if (dropped_ > 0) cutStrings.emplace_back(strings_, dropped_);
                out_[o++] = c;
                continue;
            }
            if (dropped_ == 0 && !(boundary && kept_ >= kStringKept)) {
                ++kept_;
                out_[o++] = c;
            } else {
                ++dropped_;
            }
        }
        out_.resize(o);
    }
    static unsigned hexDigit(char c) {
        if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
        return 0;
    }

    bool inString_ = false;
    std::uint64_t strings_ = 0;  // begun so far
    std::uint64_t kept_ = 0, dropped_ = 0;  // of the string being read
    bool escape_ = false;        // after its backslash
    int hexLeft_ = 0;            // hex digits of a \u escape still to come
    unsigned escapeValue_ = 0;
    bool highSurrogate_ = false;  // the last escape was the first half of a surrogate pair

    static constexpr std::size_t kRead = 64 * 1024;
    std::istream& in_;
    std::int64_t taken_ = 0;  // bytes of the file read
    std::string raw_;
    std::string out_;
};

// A text of the file without the control characters that its escapes wrote ("\u0001"): the same
// characters as the reading of the file drops when they stand in it as they are (TAB, LF and CR stay).
void dropControlCharacters(std::string& s) {
    std::erase_if(s, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 32 && u != 9 && u != 10 && u != 13;
    });
}

// SAX handler that builds one element of the root's "Transactions" array at a time. Scalars are kept
// in their text form (numbers as written in the file), with what they were (kind). A list inside the
// list is no element of its own: its elements are elements of "Transactions", in their order, at any
// depth (the lists are counted in nestedLists).
class TransactionsSax {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    enum class Problem { None, RootNotObject, NotArray, Syntax, Handler };
    // What an element is; a scalar's text says no more (a number and a text both come as text).
    enum class Kind { Object, Null, Number, Text, Truth };

    std::function<void(const json&, Kind)> onElement;
    Problem problem = Problem::None;
    std::string message;
    bool sawTransactions = false;
    bool secondTransactions = false;  // the root has more than one "Transactions" array
    std::int64_t nestedLists = 0;     // lists found among the elements of "Transactions"
    // The keys given more than once within one object of the element being delivered.
    std::vector<std::string> repeatedKeys;
    // The values of the element being delivered that were cut to the bound: key and whole length.
    struct CutValue {
        std::string key;
        std::uint64_t length;
    };
    std::vector<CutValue> cutValues;
    // The strings the reading of the file cut (Utf8Buffer::cutStrings), taken as the parser meets them.
    std::deque<std::pair<std::uint64_t, std::uint64_t>>* cutStrings = nullptr;

    bool null() { return scalar(json(), Kind::Null); }
    bool boolean(bool b) { return scalar(json(b ? "true" : "false"), Kind::Truth); }
    bool number_integer(number_integer_t v) { return scalar(json(std::to_string(v)), Kind::Number); }
    bool number_unsigned(number_unsigned_t v) { return scalar(json(std::to_string(v)), Kind::Number); }
    bool number_float(number_float_t, const string_t& text) { return scalar(json(text), Kind::Number); }
    bool string(string_t& s) {
        dropControlCharacters(s);
        // A value longer than the bound is kept cut to it (readers/shared/LongValue.h), and told with its element.
        const std::uint64_t length = s.size() + droppedOfNextString();
        if (length > longvalue::kMaxBytes) {
            s.resize(longvalue::cutAt(s));
            if (building_) cutValues.push_back({pendingKey_, length});
        }
        return scalar(json(std::move(s)), Kind::Text);
    }
    bool binary(binary_t&) { return scalar(json(), Kind::Null); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& k) {
        dropControlCharacters(k);
        droppedOfNextString();
        longvalue::cut(k);
        if (building_)
            pendingKey_ = k;
        else if (level_ == 1)
            rootKey_ = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        problem = Problem::Syntax;
        message = ex.what();
        return false;
    }

private:
    // The bytes the reading of the file dropped of the string met now (keys and values count).
    std::uint64_t droppedOfNextString() {
        ++strings_;
        if (!cutStrings) return 0;
        while (!cutStrings->empty() && cutStrings->front().first < strings_) cutStrings->pop_front();
        if (cutStrings->empty() || cutStrings->front().first != strings_) return 0;
        const std::uint64_t dropped = cutStrings->front().second;
        cutStrings->pop_front();
        return dropped;
    }
    std::uint64_t strings_ = 0;

    json* attach(json value) {
        json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(value));
            return &top.back();
        }
        if (top.contains(pendingKey_) &&
            std::find(repeatedKeys.begin(), repeatedKeys.end(), pendingKey_) == repeatedKeys.end())
            repeatedKeys.push_back(pendingKey_);
        json& slot = top[pendingKey_];
        slot = std::move(value);
        return &slot;
    }

    bool deliver(Kind kind) {
        try {
            onElement(element_, kind);
        } catch (const std::exception& e) {
            problem = Problem::Handler;
            message = e.what();
            return false;
        }
        element_ = json();
        repeatedKeys.clear();
        cutValues.clear();
        return true;
    }

    bool open(json container) {
        if (building_) {
            stack_.push_back(attach(std::move(container)));
            ++level_;
            return true;
        }
        if (level_ == 0) {
            if (!container.is_object()) return fail(Problem::RootNotObject);
            level_ = 1;
            return true;
        }
        if (level_ == 1 && rootKey_ == "Transactions") {
            if (!container.is_array()) return fail(Problem::NotArray);
            inTransactions_ = true;
            secondTransactions = secondTransactions || sawTransactions;
            sawTransactions = true;
            level_ = 2;
            return true;
        }
        if (level_ >= 2 && inTransactions_) {
            if (container.is_array()) {
                ++nestedLists;  // its elements are elements of "Transactions"
                ++level_;
                return true;
            }
            building_ = true;
            element_ = std::move(container);
            stack_.assign(1, &element_);
            ++level_;
            return true;
        }
        ++level_;
        return true;
    }

    bool close() {
        --level_;
        if (building_) {
            stack_.pop_back();
            if (stack_.empty()) {
                building_ = false;
                return deliver(Kind::Object);
            }
            return true;
        }
        if (level_ == 1) inTransactions_ = false;
        return true;
    }

    bool scalar(json value, Kind kind) {
        if (building_) {
            attach(std::move(value));
            return true;
        }
        if (level_ == 0) return fail(Problem::RootNotObject);
        if (level_ == 1 && rootKey_ == "Transactions") return fail(Problem::NotArray);
        if (level_ >= 2 && inTransactions_) {
            element_ = std::move(value);
            return deliver(kind);
        }
        return true;
    }

    bool fail(Problem p) {
        problem = p;
        return false;
    }

    int level_ = 0;
    bool inTransactions_ = false;
    bool building_ = false;
    std::string rootKey_;
    std::string pendingKey_;
    json element_;
    std::vector<json*> stack_;
};

// The text of a member: present and a scalar (kept as text); absent, null or a container gives none.
const std::string* textOf(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

const json* objectOf(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return nullptr;
    return &*it;
}

// An amount as JSON writes a number (an optional sign, digits, decimals, an exponent; blanks around
// it), written out in full as a plain decimal without its sign ("-1.5e2" gives "150"), when it has
// at most 15 digits: the leading zeros of its whole part and the trailing zeros of its decimals are
// not counted. std::nullopt for anything else: a text that is no such number ("12,50", "NaN"), a
// number too large or too small to store exactly ("1e400", "1e308", "5e-324").
std::optional<std::string> plainDecimal(std::string_view t) {
    constexpr std::size_t kMaxDigits = 15;
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::string digits;
    std::size_t whole = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') digits += t[i++], ++whole;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') digits += t[i++];
    }
    if (digits.empty()) return std::nullopt;
    long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        const bool minus = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
            ++i;
        }
        if (i == from) return std::nullopt;
        if (minus) exponent = -exponent;
    }
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    if (i != t.size()) return std::nullopt;
    if (digits.find_first_not_of('0') == std::string::npos) return std::string("0");
    if (exponent > 1000 || exponent < -1000) return std::nullopt;
    // The place of the decimal mark among the digits, moved by the exponent.
    long point = static_cast<long>(whole) + exponent;
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    if (static_cast<std::size_t>(point) > digits.size())
        digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    std::string integral = digits.substr(0, static_cast<std::size_t>(point));
    std::string decimals = digits.substr(static_cast<std::size_t>(point));
    integral.erase(0, std::min(integral.find_first_not_of('0'), integral.size()));
    const std::size_t lastDecimal = decimals.find_last_not_of('0');
    decimals.erase(lastDecimal == std::string::npos ? 0 : lastDecimal + 1);
    if (integral.size() + decimals.size() > kMaxDigits) return std::nullopt;
    std::string plain = integral.empty() ? std::string("0") : integral;
    if (!decimals.empty()) plain += "." + decimals;
    return plain;
}

// What fillRow found wrong in one element of "Transactions".
struct ElementProblems {
    std::vector<std::string> amounts;     // amounts as written that could not be read
    std::vector<std::size_t> notNumbers;  // "Value" as an object (0) or an array (1)
    std::vector<std::string> currencies;  // currencies of amounts other than the account's
    std::optional<std::string> date;      // a "TransactionDate" that is no date, as written
    // The amounts of "Amounts" that have a "Value", in their order, signed as the row would store
    // them (an amount that cannot be read as written): the last one is stored, the others are told.
    std::vector<std::string> amountValues;
    std::optional<std::string> description;  // a "Description" that is no text: what it is instead
    // Accounts stored otherwise than written (store/AccountText.h): where, and the note.
    std::vector<std::pair<std::string, std::string>> accounts;
};

// An account as stored, its note kept for the element's report.
std::string cleanAccount(const std::string& written, const char* where, ElementProblems& problems) {
    accounttext::Cleaned account = accounttext::clean(written);
    if (account.changed()) problems.accounts.emplace_back(where, accounttext::note(written, account));
    return std::move(account.text);
}

// The booking date of a "TransactionDate": an ISO date, or the date of an ISO date and time
// ("2024-01-31T10:00:00"); none for anything else ("13/03/2024"), which is no date the column holds.
std::optional<std::string> bookingDate(const std::string& written) {
    if (written.size() < 10) return std::nullopt;
    const std::string_view date = std::string_view(written).substr(0, 10);
    if (!pendingrow::isCalendarDate(date)) return std::nullopt;
    if (written.size() == 10) return written;
    const auto digit = [&written](std::size_t i) { return i < written.size() && written[i] >= '0' && written[i] <= '9'; };
    if (written[10] == 'T' && digit(11) && digit(12) && written.size() > 13 && written[13] == ':')
        return std::string(date);
    return std::nullopt;
}

void fillRow(pendingrow::TxRow& r, const json& e, ElementProblems& problems) {
    if (auto* s = textOf(e, "Description"))
        r.set(tx("Ustrd"), *s);
    else if (const auto d = e.find("Description"); d != e.end() && d->is_structured())
        problems.description = tekstRegel(TextId::ObjectArray, d->is_object() ? 0 : 1, "object\nlijst");
    if (auto* s = textOf(e, "TransactionDate")) {
        if (const std::optional<std::string> date = bookingDate(*s))
            r.set(tx("BookgDt"), *date);
        else
            problems.date = *s;
    }
    if (auto* s = textOf(e, "TransactionNumber")) r.set(tx("NtryRef"), *s);
    if (auto* raw = textOf(e, "RawData")) {
        json inner = json::parse(*raw, nullptr, false);
        if (inner.is_object()) {
            auto it = inner.find("endToEndId");
            if (it != inner.end() && it->is_string())
                r.set(tx("RefsEndToEndId"), it->get<std::string>());
            else if (it != inner.end() && (it->is_number() || it->is_boolean()))
                r.set(tx("RefsEndToEndId"), it->dump());
            if (r.has(tx("RefsEndToEndId"))) {
                std::string id = r.get(tx("RefsEndToEndId"));
                dropControlCharacters(id);
                r.set(tx("RefsEndToEndId"), id);
            }
        }
    }
    if (const json* owner = objectOf(e, "Owner")) {
        if (const json* bank = objectOf(*owner, "BankEntity")) {
            if (auto* s = textOf(*bank, "AccountIdentification")) {
                const std::string account = cleanAccount(*s, "Owner/BankEntity/AccountIdentification", problems);
                r.set(tx("StmtIBAN"), account);
                pendingrow::addAccount(account);
            }
            if (auto* s = textOf(*bank, "Currency")) r.set(tx("StmtCcy"), rowcheck::currencyCode(*s));
            if (auto* s = textOf(*bank, "BankIdentificationCode")) r.set(tx("StmtBIC"), *s);
        }
    }
    auto amounts = e.find("Amounts");
    if (amounts != e.end() && amounts->is_array()) {
        for (const json& a : *amounts) {
            if (!a.is_object()) continue;
            if (const auto v = a.find("Value"); v != a.end() && v->is_structured())
                problems.notNumbers.push_back(v->is_object() ? 0 : 1);
            if (auto* c = textOf(a, "Currency")) {
                const std::string own = toUpperAscii(trim(*c));
                const std::string account = toUpperAscii(trim(r.get(tx("StmtCcy"))));
                if (!own.empty() && !account.empty() && own != account) problems.currencies.push_back(own);
            }
            if (auto* t = textOf(a, "Value")) {
                // The sign stands after the blanks that plainDecimal allows around the number.
                const std::size_t first = t->find_first_not_of(" \t");
                r.set(tx("CdtDbtInd"), first != std::string::npos && (*t)[first] == '-' ? "DBIT" : "CRDT");
                // An amount that cannot be stored exactly is reported, never stored as another.
                if (const std::optional<std::string> amt = plainDecimal(*t)) {
                    r.set(tx("Amt"), *amt);
                    r.set(tx("AmtDtlsAmt"), *amt);
                    // Told as the statement check tells amounts (two decimals at least, the sign of its side).
                    const auto exact = texttool::readAmount(*amt);
                    const std::string shown = exact ? exact->exact.abs().text() : *amt;
                    problems.amountValues.push_back(
                        numbertext::shownDecimal(r.get(tx("CdtDbtInd")) == "DBIT" ? "-" + shown : shown));
                } else {
                    problems.amountValues.push_back(trim(*t).substr(0, 40));
                    r.unset(tx("Amt"));
                    r.unset(tx("AmtDtlsAmt"));
                    problems.amounts.push_back(*t);
                }
            }
            if (auto* d = textOf(a, "Date")) r.set(tx("ValDt"), *d);
        }
    }
    if (const json* party = objectOf(e, "CounterParty")) {
        if (auto* s = textOf(*party, "Name")) r.set(tx("PartyNm"), *s);
        if (const json* bank = objectOf(*party, "BankEntity"))
            if (auto* s = textOf(*bank, "AccountIdentification"))
                r.set(tx("PartyIBAN"), cleanAccount(*s, "CounterParty/BankEntity/AccountIdentification", problems));
    }
}

}  // namespace

RunReport ReadJSON(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase) {
    const ReportScope scope;
    pendingrow::readFileInTransaction(fFile, fDatabase, tekst(TextId::ErrorWhileReading, "Fout / error"), [&](Db& db) {
        pendingrow::FileOutcome outcome;
        std::error_code ec;
        if (!std::filesystem::exists(fFile, ec)) return outcome;  // a missing file adds nothing, quietly
        std::ifstream in(fFile, std::ios::binary);
        if (!in)
            throw std::runtime_error(
                tekst(TextId::TheFileCannotBe, "Het bestand kan niet worden gelezen / the file cannot be read"));
        Utf8Buffer utf8(in);
        std::istream text(&utf8);
        // The file is parsed as it is read: its entries are read from here on.
        CAMTMT940::sBANKstatus.set("TRAN");

        const std::string fileName = fFile.filename().string();
        TransactionsSax sax;
        sax.cutStrings = &utf8.cutStrings;
        longvalue::Cuts cuts(fileName);
        constexpr std::size_t kMaxProblems = 50;
        std::vector<std::string> problems;  // of the elements read; reported with the file
        std::int64_t position = 0;          // of the element in "Transactions", from 1
        rowcheck::RowCheck rowCheck(rowcheck::Format::Json, fileName);
        // A JSON list names no statements: the rows of one account and currency, wherever they stand
        // in the list (the rows of two accounts may alternate), are the statement the batch's check
        // of statements read more than once compares, each row with its TransactionNumber and
        // counterparty.
        struct AccountPrint {
            std::string account, currency;
            stmtprint::Builder print;
        };
        std::vector<AccountPrint> prints;
        std::unordered_map<std::string, std::size_t> printOf;
        std::string printKey;
        std::size_t lastPrint = 0;
        {
            pendingrow::TxWriter writer = pendingrow::transactionsWriter(db, &rowCheck);
            sax.onElement = [&](const json& element, TransactionsSax::Kind what) {
                pendingrow::stopWhenCancelled();
                ++position;
                if (what != TransactionsSax::Kind::Object) {
                    // No transaction at all: no row, and said so.
                    if (problems.size() >= kMaxProblems) return;
                    const std::size_t item = what == TransactionsSax::Kind::Null     ? 0
                                             : what == TransactionsSax::Kind::Number ? 1
                                             : what == TransactionsSax::Kind::Text   ? 2
                                                                                     : 3;
                    const std::string written = element.is_string() ? element.get<std::string>() : std::string();
                    problems.push_back(tekst(
                        TextId::Element1OfTransactions,
                        "Element %1 van \"Transactions\" is geen transactie maar %2 en is niet opgeslagen",
                        {std::to_string(position),
                         tekstRegel(TextId::NullTheNumber1, item,
                                    "null\nhet getal %1\nde tekst \"%1\"\nde waarheidswaarde %1",
                                    {written.substr(0, 40)})}));
                    return;
                }
                pendingrow::TxRow r;
                CAMTMT940::iNTRYcount += 1;
                CAMTMT940::iBANKcurrent += 1;
                r.setNumber(tx("NTRYcount"), CAMTMT940::iNTRYcount.load());
                ElementProblems found;
                fillRow(r, element, found);
                auto report = [&](TextId id, const char* fallback, const std::string& third,
                                  const std::string& fourth = std::string(), const std::string& fifth = std::string()) {
                    if (problems.size() >= kMaxProblems) return;
                    problems.push_back(tekst(id, fallback,
                                             {std::to_string(position), std::to_string(CAMTMT940::iNTRYcount.load()),
                                              third.substr(0, 40), fourth.substr(0, 40), fifth.substr(0, 200)}));
                };
                if (found.amountValues.size() > 1) {
                    // One amount per transaction: the last is stored, the ones before it are told.
                    std::string others;
                    for (std::size_t i = 0; i + 1 < found.amountValues.size(); ++i)
                        others += (i > 0 ? ", " : "") + found.amountValues[i];
                    report(TextId::Transaction1Entry2_1465,
                           "Transactie %1 (post %2): \"Amounts\" heeft %3 bedragen; opgeslagen is het laatste (%4), "
                           "niet opgeslagen: %5",
                           numbertext::shownCount(static_cast<std::int64_t>(found.amountValues.size())),
                           found.amountValues.back(), others);
                }
                if (found.description)
                    report(TextId::Transaction1Entry2_1466,
                           "Transactie %1 (post %2): \"Description\" is geen tekst (%3); niet opgeslagen",
                           *found.description);
                for (std::size_t kind : found.notNumbers)
                    report(TextId::Transaction1Entry2_989,
                           "Transactie %1 (post %2): het bedrag (\"Value\") is geen getal (%3); opgeslagen zonder "
                           "bedrag",
                           tekstRegel(TextId::ObjectArray, kind, "object\nlijst"));
                for (const std::string& key : sax.repeatedKeys)
                    report(TextId::Transaction1Entry2_990,
                           "Transactie %1 (post %2): \"%3\" staat er twee keer in; de laatste waarde is opgeslagen",
                           key);
                if (found.date)
                    report(TextId::Transaction1Entry2_1206,
                           "Transactie %1 (post %2): \"TransactionDate\" '%3' is geen datum JJJJ-MM-DD; opgeslagen "
                           "zonder boekingsdatum",
                           *found.date);
                for (const std::string& currency : found.currencies)
                    report(TextId::Transaction1Entry2_992,
                           "Transactie %1 (post %2): bedrag in %3, de rekening is in %4; het bedrag is opgeslagen "
                           "zoals geschreven, zonder omrekening",
                           currency, r.get(tx("StmtCcy")));
                for (const auto& [where, note] : found.accounts)
                    if (problems.size() < kMaxProblems)
                        problems.push_back(tekst(
                            TextId::Transaction1Entry2_2055, "Transactie %1 (post %2), %3: %5",
                            {std::to_string(position), std::to_string(CAMTMT940::iNTRYcount.load()), where, "", note}));
                for (const std::string& amount : found.amounts)
                    if (problems.size() < kMaxProblems)
                        problems.push_back(tekst(TextId::Transaction1Entry2,
                                                 "Transactie %1 (post %2): ongeldig bedrag, niet opgeslagen '%3' / "
                                                 "transaction %1 (entry %2): invalid amount, not stored '%3'",
                                                 {std::to_string(position),
                                                  std::to_string(CAMTMT940::iNTRYcount.load()), amount.substr(0, 40)}));
                r.set(tx("Details"), "false");
                r.set(tx("FileName"), fileName);
                // The file holds no statements: an entry is found by its place in "Transactions".
                writer.insert(r, position);
                for (const TransactionsSax::CutValue& cut : sax.cutValues)
                    cuts.tell("", r.get(tx("StmtIBAN")), {0, position, {}}, cut.key, cut.length);
                CAMTMT940::iDETAILcount += 1;
                const std::string& account = r.get(tx("StmtIBAN"));
                const std::string& currency = r.get(tx("StmtCcy"));
                // Most rows are of the account of the row before.
                if (prints.empty() || prints[lastPrint].account != account || prints[lastPrint].currency != currency) {
                    printKey.assign(account).append(1, '\x1f').append(currency);
                    const auto [it, added] = printOf.try_emplace(printKey, prints.size());
                    if (added) prints.push_back({account, currency, {}});
                    lastPrint = it->second;
                }
                stmtprint::Builder& print = prints[lastPrint].print;
                print.entryText(r.get(tx("CdtDbtInd")), r.get(tx("Amt")));
                print.bookedOn(r.get(tx("BookgDt")));
                print.detail(r.get(tx("NtryRef")), r.get(tx("PartyIBAN")), r.get(tx("PartyNm")));
            };
            json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true);
        }
        for (AccountPrint& p : prints)
            if (!p.print.empty()) p.print.end({fileName, p.account, "", "", "", "JSON"}, p.currency);
        if (in.bad())
            throw std::runtime_error(
                tekst(TextId::TheFileCannotBe, "Het bestand kan niet worden gelezen / the file cannot be read"));

        std::string problem;
        switch (sax.problem) {
            case TransactionsSax::Problem::None:
                if (!sax.sawTransactions)
                    problem = tekst(TextId::NoTransactionsListFound,
                                    "Geen lijst \"Transactions\" gevonden / no \"Transactions\" list found");
                break;
            case TransactionsSax::Problem::RootNotObject:
                problem = tekst(TextId::TheDocumentIsNot,
                                "Het document is geen JSON-object / the document is not a JSON object");
                break;
            case TransactionsSax::Problem::NotArray:
                problem = tekst(TextId::TransactionsIsNotAn,
                                "\"Transactions\" is geen lijst / \"Transactions\" is not an array");
                break;
            case TransactionsSax::Problem::Syntax:
                problem = tekst(TextId::InvalidJSON1, "Ongeldige JSON / invalid JSON : %1", {sax.message});
                break;
            case TransactionsSax::Problem::Handler: throw std::runtime_error(sax.message);
        }
        if (!problem.empty()) {
            // Nothing of a file that cannot be read whole is kept.
            outcome.keep = false;
            outcome.report = {problem};
        } else {
            outcome.report = std::move(problems);
            if (sax.nestedLists > 0)
                outcome.report.push_back(tekst(TextId::TransactionsHolds1List,
                                               "\"Transactions\" bevat %1 lijst(en) in de lijst; de transacties daarin "
                                               "zijn gelezen als transacties van \"Transactions\"",
                                               {numbertext::shownCount(static_cast<std::int64_t>(sax.nestedLists))}));
            if (sax.secondTransactions)
                outcome.report.push_back(tekst(TextId::TheFileHasMore,
                                               "Het bestand heeft meer dan één lijst \"Transactions\"; de "
                                               "transacties van alle lijsten zijn opgeslagen"));
            for (std::string& w : rowCheck.finish()) outcome.report.push_back(std::move(w));
            for (std::string& w : cuts.finish()) outcome.report.push_back(std::move(w));
        }
        return outcome;
    });
    return scope.finish();
}
