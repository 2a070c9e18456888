// JSON transaction export import. The file is cleaned to ASCII as it is read and parsed as a stream:
// only one element of the "Transactions" array is held in memory at a time.
#include "readers/ReadJSON.h"

#include <exception>
#include <fstream>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Globals.h"
#include "core/Language.h"
#include "readers/CamtRow.h"

using camtrow::tx;
using nlohmann::json;

namespace {

// Reads a file and hands on only TAB, LF, CR and the bytes 32 to 127.
class CleaningBuffer : public std::streambuf {
public:
    // Both buffers hold 64 KiB: cleaning drops bytes and adds none, so a cleaned chunk always fits
    // in buffer_.
    explicit CleaningBuffer(std::istream& in) : in_(in), buffer_(64 * 1024) {}

protected:
    int_type underflow() override {
        // A stream may ask again while characters are left; the current one is returned without
        // reading, so nothing is lost.
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        std::size_t n = 0;
        // A chunk can consist of dropped bytes alone. An empty get area must not be handed on, so
        // reading goes on until one byte is kept or the input ends.
        while (n == 0) {
            in_.read(raw_.data(), static_cast<std::streamsize>(raw_.size()));
            // The last, short chunk sets the stream's fail state although it delivered bytes, so
            // the byte count decides and not the state.
            std::streamsize got = in_.gcount();
            if (got <= 0) return traits_type::eof();
            for (std::streamsize i = 0; i < got; ++i) {
                unsigned char c = static_cast<unsigned char>(raw_[static_cast<std::size_t>(i)]);
                if (c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 127)) buffer_[n++] = static_cast<char>(c);
            }
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    // Not owned: the stream must outlive this buffer.
    std::istream& in_;
    std::vector<char> raw_ = std::vector<char>(64 * 1024);
    std::vector<char> buffer_;
};

// SAX handler that builds one element of the root's "Transactions" array at a time. Scalars are kept
// in their text form (numbers as written in the file).
class TransactionsSax {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // Why parsing stopped. The callbacks can only answer false, so the reason is kept here for the
    // caller to read afterwards.
    enum class Problem { None, RootNotObject, NotArray, Syntax, Handler };

    // Must be set before parsing. The element passed is valid during the call only, as deliver()
    // empties it afterwards.
    std::function<void(const json&)> onElement;
    Problem problem = Problem::None;
    std::string message;
    bool sawTransactions = false;

    bool null() { return scalar(json()); }
    bool boolean(bool b) { return scalar(json(b ? "true" : "false")); }
    bool number_integer(number_integer_t v) { return scalar(json(std::to_string(v))); }
    bool number_unsigned(number_unsigned_t v) { return scalar(json(std::to_string(v))); }
    // The source text is used and not the double, so 12.10 stays "12.10" and no digit is lost to
    // rounding.
    bool number_float(number_float_t, const string_t& text) { return scalar(json(text)); }
    bool string(string_t& s) { return scalar(json(std::move(s))); }
    bool binary(binary_t&) { return scalar(json()); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& k) {
        // Only two kinds of key matter: those inside the element being built and those directly in
        // the root. Keys inside skipped parts of the document are ignored.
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
    // Puts a value into the innermost open container and returns its address there. The addresses
    // in stack_ stay valid because only the top container grows, and its earlier children have
    // been closed and popped by then.
    json* attach(json value) {
        json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(value));
            return &top.back();
        }
        // One pending key is enough, since it is used up before a nested key can replace it. A
        // repeated key overwrites: {"a":1,"a":2} leaves "2".
        json& slot = top[pendingKey_];
        slot = std::move(value);
        return &slot;
    }

    // Hands over the finished element. An exception is turned into a Problem so that it does not
    // pass through the parser; returning false stops the parse.
    bool deliver() {
        try {
            onElement(element_);
        } catch (const std::exception& e) {
            problem = Problem::Handler;
            message = e.what();
            return false;
        }
        element_ = json();
        return true;
    }

    // Decides by depth what an opening bracket means. For {"Transactions":[{"Amounts":[]}]} level_
    // goes 1 at the root, 2 in the list, 3 in the element and 4 in Amounts, the last through the
    // building_ branch.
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
            sawTransactions = true;
            level_ = 2;
            return true;
        }
        if (level_ == 2 && inTransactions_) {
            building_ = true;
            element_ = std::move(container);
            // The bottom of the stack points at the member element_, which must stay in place
            // until its closing bracket.
            stack_.assign(1, &element_);
            level_ = 3;
            return true;
        }
        // A container under another root key is only counted, so that its closing bracket brings
        // level_ back to the right depth; its content is dropped.
        ++level_;
        return true;
    }

    bool close() {
        --level_;
        if (building_) {
            stack_.pop_back();
            if (stack_.empty()) {
                // Cleared before delivery: level_ is 2 again, and the next value must be taken as
                // a new element of the list.
                building_ = false;
                return deliver();
            }
            return true;
        }
        // Back in the root object: the list, if it was one, has ended, and later arrays are not
        // taken for it.
        if (level_ == 1) inTransactions_ = false;
        return true;
    }

    bool scalar(json value) {
        if (building_) {
            attach(std::move(value));
            return true;
        }
        if (level_ == 0) return fail(Problem::RootNotObject);
        // "Transactions": null comes here too and counts as not being a list.
        if (level_ == 1 && rootKey_ == "Transactions") return fail(Problem::NotArray);
        // A bare value in the list, such as 5, is delivered as an element of its own.
        if (level_ == 2 && inTransactions_) {
            element_ = std::move(value);
            return deliver();
        }
        return true;
    }

    bool fail(Problem p) {
        problem = p;
        return false;
    }

    // Open brackets around the current position; 0 before the root and after its end.
    int level_ = 0;
    bool inTransactions_ = false;
    bool building_ = false;
    std::string rootKey_;
    std::string pendingKey_;
    json element_;
    // The open containers of the element being built, outermost first; empty when it is complete.
    std::vector<json*> stack_;
};

// The text of a member: present and a scalar (kept as text); absent, null or a container gives none.
const std::string* textOf(const json& object, const char* key) {
    auto it = object.find(key);
    // The SAX handler has made numbers and booleans into strings, so this test lets them through.
    // The pointer returned leads into object and lasts no longer than it.
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

const json* objectOf(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return nullptr;
    return &*it;
}

std::string withoutFirstMinus(std::string s) {
    // Takes out the first minus wherever it stands; a text without one comes back unchanged.
    std::size_t at = s.find('-');
    if (at != std::string::npos) s.erase(at, 1);
    return s;
}

void fillRow(camtrow::TxRow& r, const json& e) {
    // The row stays without these fields, but the caller still numbers and inserts it.
    if (!e.is_object()) return;
    if (auto* s = textOf(e, "Description")) r.set(tx("Ustrd"), *s);
    if (auto* s = textOf(e, "TransactionDate")) r.set(tx("BookgDt"), *s);
    if (auto* s = textOf(e, "TransactionNumber")) r.set(tx("NtryRef"), *s);
    if (auto* raw = textOf(e, "RawData")) {
        // RawData is a JSON document inside a string. Parsing without exceptions gives a discarded
        // value for invalid text, which is no object, so the row simply goes without the
        // reference.
        json inner = json::parse(*raw, nullptr, false);
        if (inner.is_object()) {
            auto it = inner.find("endToEndId");
            // This inner document was parsed the ordinary way, so its numbers and booleans keep
            // their types and need dump(): 123 becomes "123".
            if (it != inner.end() && it->is_string())
                r.set(tx("RefsEndToEndId"), it->get<std::string>());
            else if (it != inner.end() && (it->is_number() || it->is_boolean()))
                r.set(tx("RefsEndToEndId"), it->dump());
        }
    }
    if (const json* owner = objectOf(e, "Owner")) {
        if (const json* bank = objectOf(*owner, "BankEntity")) {
            if (auto* s = textOf(*bank, "AccountIdentification")) {
                r.set(tx("StmtIBAN"), *s);
                camtrow::addAccount(*s);
            }
            if (auto* s = textOf(*bank, "Currency")) r.set(tx("StmtCcy"), *s);
            if (auto* s = textOf(*bank, "BankIdentificationCode")) r.set(tx("StmtBIC"), *s);
        }
    }
    auto amounts = e.find("Amounts");
    if (amounts != e.end() && amounts->is_array()) {
        for (const json& a : *amounts) {
            if (!a.is_object()) continue;
            if (auto* t = textOf(a, "Value")) {
                // The side comes from the sign and the amount is stored without it: "-12.50" gives
                // DBIT and 12.50, "12.50" gives CRDT. An empty text counts as CRDT.
                r.set(tx("CdtDbtInd"), !t->empty() && (*t)[0] == '-' ? "DBIT" : "CRDT");
                std::string amt = withoutFirstMinus(*t);
                r.set(tx("Amt"), amt);
                r.set(tx("AmtDtlsAmt"), withoutFirstMinus(amt));
            }
            if (auto* d = textOf(a, "Date")) r.set(tx("ValDt"), *d);
        }
    }
    if (const json* party = objectOf(e, "CounterParty")) {
        if (auto* s = textOf(*party, "Name")) r.set(tx("PartyNm"), *s);
        if (const json* bank = objectOf(*party, "BankEntity"))
            if (auto* s = textOf(*bank, "AccountIdentification")) r.set(tx("PartyIBAN"), *s);
    }
}

}  // namespace

RunReport ReadJSON(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase) {
    const ReportScope scope;
    camtrow::readFileInTransaction(fFile, fDatabase, tekst(TextId::ErrorWhileReading, "Fout / error"), [&](Db& db) {
        camtrow::FileOutcome outcome;
        std::error_code ec;
        if (!std::filesystem::exists(fFile, ec)) return outcome;  // a missing file adds nothing, quietly
        // Binary mode keeps the platform from translating line ends before the cleaning.
        std::ifstream in(fFile, std::ios::binary);
        if (!in)
            throw std::runtime_error(
                tekst(TextId::TheFileCannotBe, "Het bestand kan niet worden gelezen / the file cannot be read"));
        CleaningBuffer cleaning(in);
        std::istream cleaned(&cleaning);

        const std::string fileName = fFile.filename().string();
        TransactionsSax sax;
        {
            camtrow::TxWriter writer = camtrow::transactionsWriter(db);
            // Captures writer by reference, so the handler must not be called once this block has
            // ended.
            sax.onElement = [&](const json& element) {
                camtrow::TxRow r;
                CAMTMT940::iNTRYcount += 1;
                CAMTMT940::iBANKcurrent += 1;
                r.setNumber(tx("NTRYcount"), CAMTMT940::iNTRYcount.load());
                fillRow(r, element);
                r.set(tx("Details"), "false");
                r.set(tx("FileName"), fileName);
                writer.insert(r);
                // Counted after the insert, so a row whose insert throws is not counted as stored.
                CAMTMT940::iDETAILcount += 1;
            };
            // The result is left unused because sax.problem tells more. The strict flag makes text
            // after the root object a syntax error.
            json::sax_parse(cleaned, &sax, nlohmann::json::input_format_t::json, true);
        }
        // Checked before the parser's verdict: a read error looks like the end of the file to
        // CleaningBuffer and would otherwise be told as invalid JSON.
        if (in.bad())
            throw std::runtime_error(
                tekst(TextId::TheFileCannotBe, "Het bestand kan niet worden gelezen / the file cannot be read"));

        std::string problem;
        switch (sax.problem) {
            case TransactionsSax::Problem::None:
                // An empty list does set sawTransactions, so a file with no transactions in it is
                // no problem.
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
        }
        return outcome;
    });
    return scope.finish();
}
