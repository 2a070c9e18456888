/*
 * Shared ground of the bank file exports: it cleans and measures text, checks account and bank
 * codes, formats amounts and dates, reads rows as statements and writes the result file.
 * ExportRun::execute opens the data database read-only, opens an OutputFile, hands itself to the
 * export's body and commits the file once the body returns; an exception discards the file and,
 * except for a cancel, becomes rows in the error report. StatementReader fixes the row order in a
 * temporary table and walks it with two cursors, so nextStatement knows a statement's totals
 * before nextRow delivers its rows. Progress and stop requests go through the CAMTMT940 globals.
 */
#include "writers/ExportKernel.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/RunStop.h"
#include "core/SystemReason.h"
#include "core/TempFiles.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "store/Statements.h"
#include "writers/PaymentText.h"

namespace fs = std::filesystem;

namespace exportkernel {

// ================================================================ text

std::string escapeXMLdata(std::string_view s) {
    // The characters replaced are all ASCII, so the bytes of a multi-byte UTF-8 character pass
    // through the default branch untouched.
    std::string out;
    out.reserve(s.size() + 16);
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&apos;"; break;
            // Line ends become character references because an XML parser normalises raw ones: a
            // bare carriage return would be read back as a line feed, and in an attribute both
            // would become blanks.
            case '\n': out += "&#xA;"; break;
            case '\r': out += "&#xD;"; break;
            // XML 1.0 forbids 0x1A even as a character reference, so it is dropped instead of
            // escaped.
            case '\x1A': break;
            default: out += c;
        }
    }
    return out;
}

// Quotes and line ends stay as they are, so the result suits element content; inside a quoted
// attribute value a quote would end the value early. For that, escapeXMLdata is the one to use.
std::string escapeMarkup(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// The character range of XML 1.0. The three permitted control characters have to be tested first,
// since the next test refuses everything below 0x20. Surrogate halves, 0xFFFE, 0xFFFF and values
// above 0x10FFFF are refused as well.
bool xmlChar(char32_t c) {
    if (c == 0x9 || c == 0xA || c == 0xD) return true;
    if (c < 0x20) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    return c <= 0x10FFFF;
}

}  // namespace

// Works in two passes: the first only decides whether the text is plain ASCII with at most tabs
// and line ends, which is returned as it came; anything else is repaired and then filtered
// character by character. Other functions here rely on the result being valid UTF-8 when they
// count or cut characters.
std::string cleanText(std::string_view s) {
    bool plain = true;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // This test picks the path and removes nothing itself. An accented letter has bytes from
        // 0x80 up and so takes the long path, where xmlChar decides about it.
        if (c >= 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(s);
    // The one UTF-8 repair of the writers, then the characters XML 1.0 does not allow.
    const std::string valid = MakeValidUTF8(s);
    // Filtering can only shorten the repaired text, so this reservation is enough for the whole
    // loop.
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        unsigned cp = static_cast<unsigned char>(valid[i]);
        std::size_t len = 1;
        // A position that does not decode is turned into character 0, which xmlChar refuses, with
        // length 1 so that the loop still moves on.
        if (cp >= 0x80 && !texttool::utf8At(valid, i, cp, len)) cp = 0, len = 1;  // never after the repair
        if (xmlChar(cp)) out.append(valid, i, len);
        i += len;
    }
    return out;
}

// Counts code points by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. An accented
// letter stored in two bytes counts as one; a letter followed by a separate combining accent
// counts as two.
std::size_t charCount(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Cuts just before the first byte of character n + 1, so a multi-byte character is kept whole or
// left out whole. With n = 2 and a text of "a", a two-byte letter and "b", the loop stops at byte
// index 3 and returns three bytes. The result is an unchanged prefix, which lets a caller continue
// at its byte length, as writeStatement does for long remittance texts.
std::string cutChars(std::string_view s, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == n) return std::string(s.substr(0, i));
            ++chars;
        }
    }
    return std::string(s);
}

// Skips total - n characters from the front and returns the rest, starting on a character's first
// byte. For a four-character text and n = 3, skip is 1, so the result starts at the second
// character.
std::string lastChars(std::string_view s, std::size_t n) {
    const std::size_t total = charCount(s);
    if (total <= n) return std::string(s);
    std::size_t skip = total - n;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (skip == 0) return std::string(s.substr(i));
            --skip;
        }
    }
    // Reached when n is 0: every character is then skipped and none is left to start from.
    return {};
}

// The order matters: cleaning first makes the characters countable, cutting next applies the limit
// to the text a reader will see, and escaping comes last. Escaping before the cut would count each
// entity as several characters and could split one in the middle.
std::string xmlData(std::string_view s, std::size_t maxChars) {
    return escapeXMLdata(cutChars(cleanText(s), maxChars));
}

// Takes away the first occurrence and leaves later ones; a text that does not contain it comes
// back unchanged.
std::string removeFirst(std::string_view s, std::string_view what) {
    std::string out(s);
    if (what.empty()) return out;
    if (auto p = out.find(what); p != std::string::npos) out.erase(p, what.size());
    return out;
}

// The leading :: is essential: without it the name would resolve to this function, which would
// call itself without end.
std::string Repeat(std::string_view s, std::int64_t count) { return ::Repeat(s, count); }

// Up to 16 tabs come from one static string; larger counts go to the global function of the same
// name, which again needs the :: to avoid recursion. Zero or a negative count gives an empty text.
std::string sTabs(std::int64_t count) {
    static const std::string tabs(16, '\t');
    if (count <= 0) return {};
    if (count <= 16) return tabs.substr(0, static_cast<std::size_t>(count));
    return ::sTabs(count);
}

// The width counts digits and not the sign: zeroPad(7, 2) gives "07" and zeroPad(-5, 2) gives
// "-05". A number with more digits than the width is written in full, so a fixed-width field needs
// its own check.
std::string zeroPad(std::int64_t n, int width) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return n < 0 ? "-" + digits : digits;
}

// Tests the shape and not the check digits: two capital letters, two digits, then letters or
// digits, 5 to 34 bytes in all. True therefore means the text can stand in an IBAN field, not that
// the account exists.
bool isIbanForm(std::string_view s) {
    if (s.size() < 5 || s.size() > 34) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool upper = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'z';
        // By position: indexes 0 and 1 must be capitals, 2 and 3 digits, the rest letters of
        // either case or digits.
        if (i < 2 ? !upper : i < 4 ? !digit : !(upper || lower || digit)) return false;
    }
    return true;
}

// Blanks are removed before the form is tested, so an IBAN printed in groups of four passes. The
// case is left alone, so a lower-case country code fails. An empty result is the signal for a
// caller such as appendAccount to write the account as something other than an IBAN.
std::string compactIban(std::string_view raw) {
    std::string compact = replaceAll(trim(raw), " ", "");
    return isIbanForm(compact) ? compact : std::string();
}

// Returns the code in capitals, or empty when it cannot be a BIC: 8 or 11 characters, six letters,
// a seventh that is not 0 or 1, an eighth that is not the letter O, then letters or digits.
// "abcdnl2a" comes back as "ABCDNL2A". Whether the bank or country exists is not tested.
std::string validBic(std::string_view raw) {
    const std::string s = toUpperAscii(trim(raw));
    if (s.size() != 8 && s.size() != 11) return {};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool letter = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        bool ok;
        if (i < 6)
            ok = letter;
        else if (i == 6)
            ok = letter || (c >= '2' && c <= '9');
        else if (i == 7)
            ok = (letter && c != 'O') || digit;
        else
            ok = letter || digit;
        if (!ok) return {};
    }
    return s;
}

// ================================================================ numbers

bool amountFits(double value) { return std::isfinite(value) && std::fabs(value) < 9999999999999.995; }

std::string formatAmount(double value, bool withSign) {
    // NaN and the infinities have no digits to write; the exception ends the export through
    // ExportRun::execute.
    if (!std::isfinite(value)) throw FormatFailure("bedrag is geen eindig getal");
    char buf[400];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // which is the decimal number the rounding below needs.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    std::string text = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
    const auto dot = text.find('.');
    std::string whole = dot == std::string::npos ? text : text.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    // The third decimal alone decides; it has to be read before the resize cuts it off. The resize
    // also fills up: "5" becomes "50" and an empty fraction "00".
    const bool up = frac.size() > 2 && frac[2] >= '5';
    frac.resize(2, '0');
    std::string digits = whole + frac;
    // Carries the rounding through the digits without their point. For 9.995 the digits are "999":
    // all three turn to 0, i ends at -1, a 1 is put in front, and "1000" becomes "10.00".
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            digits.insert(0, 1, '1');
        else
            ++digits[static_cast<std::size_t>(i)];
    }
    // The last two digits are the decimals again, also when the carry made the number one digit
    // longer.
    std::string out = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
    // The sign depends on what is left after rounding: -0.001 gives "0.00" and not "-0.00".
    bool zero = true;
    for (char c : digits)
        if (c != '0') zero = false;
    if (withSign && value < 0 && !zero) out.insert(0, 1, '-');
    return out;
}

// ================================================================ dates

namespace {

// The Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads a real calendar day from the first ten characters. The three outputs mean something only
// when the result is true, since a refused text can leave them unset or holding an impossible day.
bool readDate(std::string_view s, int& y, int& m, int& d) {
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (s[i] < '0' || s[i] > '9') return false;
    // After the day the text may end or go on with a time, marked by "T" or a blank. "2024-03-051"
    // is refused and not read as 5 March.
    if (s.size() > 10 && s[10] != 'T' && s[10] != ' ') return false;
    y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
    m = (s[5] - '0') * 10 + (s[6] - '0');
    d = (s[8] - '0') * 10 + (s[9] - '0');
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table of days; month 0 or 13 would read outside
    // it.
    if (m < 1 || m > 12 || d < 1) return false;
    return d <= days[m - 1] + ((m == 2 && isLeap(y)) ? 1 : 0);
}

}  // namespace

// Yields the ten characters of the day, or empty when the text does not begin with one. Callers
// use the empty result as the test for a missing date, so "2024-02-30" counts as no date.
std::string leadingDate(std::string_view s) {
    int y, m, d;
    if (!readDate(s, y, m, d)) return {};
    return std::string(s.substr(0, 10));
}

// Steps back through a day count, so month and year borders come out right: "2024-03-01" gives
// "2024-02-29" and "2024-01-01" gives "2023-12-31". A text that is no date is returned unchanged,
// and a time after the day is dropped.
std::string sMinusOnedayDATA(const std::string& date) {
    int y, m, d;
    if (!readDate(date, y, m, d)) return date;
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    const std::chrono::year_month_day prev{std::chrono::sys_days{ymd} - std::chrono::days{1}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(prev.year()), static_cast<unsigned>(prev.month()),
                  static_cast<unsigned>(prev.day()));
    return buf;
}

// "2024-03-05" becomes "240305". Only a bare day of exactly ten characters is converted; a date
// with a time, or no date at all, comes back as it was.
std::string sGetMT940date(const std::string& date) {
    int y, m, d;
    if (date.size() != 10 || !readDate(date, y, m, d)) return date;
    return date.substr(2, 2) + date.substr(5, 2) + date.substr(8, 2);
}

// ================================================================ clock

namespace {
// Guards clockOverride, which one thread may replace while another asks for the time.
std::mutex clockMutex;
std::function<CreationInstant()> clockOverride;
}  // namespace

CreationInstant creationInstant() {
    {
        // The override runs while the lock is held, so a clock function must not call
        // creationInstant or setClock itself: the mutex is not recursive and the thread would wait
        // for itself.
        std::lock_guard lock(clockMutex);
        if (clockOverride) return clockOverride();
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0, and gives the offset from UTC in
    // seconds; here they become calendar numbers and minutes.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            static_cast<int>(local.tm_gmtoff / 60)};
}

// The sign is split off before dividing, because the remainder of a negative number is negative
// too. An offset of -90 minutes gives hours 1 and minutes 30, written as "-01:30"; an offset of 0
// is "+00:00".
std::string utcOffsetText(const CreationInstant& t) {
    const int magnitude = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
    return std::string(t.utcOffsetMinutes < 0 ? "-" : "+") + zeroPad(magnitude / 60, 2) + ":" + zeroPad(magnitude % 60, 2);
}

// An empty function puts the system clock back, since creationInstant uses the override only when
// it holds one.
void setClock(std::function<CreationInstant()> clock) {
    std::lock_guard lock(clockMutex);
    clockOverride = std::move(clock);
}

// ================================================================ output

namespace {

// 256 KiB: text is gathered up to this size before it goes to the system, so a file of many short
// lines needs few write calls.
constexpr std::size_t kFlushAt = 1 << 18;

// The system refused the file `target` with the error number `code`.
[[noreturn]] void fail(int code, const fs::path& target) {
    // The failure carries the error number and the path separately from its message, so that
    // failureExplanation can build a sentence for the user from them.
    throw WriteFailure(code, target.string() + ": " + std::generic_category().message(code), target);
}

}  // namespace

// Opens the output at once, so a target that cannot be written is found before rows are read. A
// regular or new target is left alone until commit: what is written goes to a temporary file
// beside it.
OutputFile::OutputFile(const fs::path& target) : target_(target) {
    if (target.empty()) throw WriteFailure(ENOENT, "no target file: " + std::generic_category().message(ENOENT));
    // An error of the status call is not reported here: the status then counts as neither a
    // directory nor an existing file, and creating the temporary file will bring out the real
    // reason.
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    if (fs::is_directory(st)) fail(EISDIR, target);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        // A device or pipe cannot be replaced: write to it directly (never waiting for a reader).
        direct_ = true;
        fd_ = tempfiles::openStreamForWriting(target);
        if (fd_ < 0) fail(errno, target);
    } else {
        // Beside the target under a name that tells this process (core/TempFiles.h), shortened to
        // the folder's name limit; what killed runs left there goes first.
        tempfiles::removeLeftovers(target.parent_path());
        // The system error is translated to WriteFailure, so that execute reports it with the
        // file's name and reason and not as a general failure to read data.
        try {
            temp_ = tempfiles::createBeside(target, &fd_);
        } catch (const std::system_error& e) {
            temp_.clear();
            fd_ = -1;
            fail(e.code().value(), target);
        }
    }
    // The extra room above the flush limit lets the line that crosses the limit fit, as a rule,
    // without the buffer growing.
    buffer_.reserve(kFlushAt + 4096);
}

// After a commit there is nothing left to discard; in any other case this closes and removes the
// temporary file.
OutputFile::~OutputFile() { discard(); }

// Every line ends in CR LF, whatever the platform. A depth of 0 or less writes no tabs.
void OutputFile::line(int depth, std::string_view text) {
    if (depth > 0) buffer_.append(static_cast<std::size_t>(depth), '\t');
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= kFlushAt) flush();
}

// The value is written as it is, so the caller has to escape it first, for example with xmlData.
void OutputFile::element(int depth, std::string_view tag, std::string_view value) {
    if (depth > 0) buffer_.append(static_cast<std::size_t>(depth), '\t');
    buffer_ += '<';
    buffer_.append(tag);
    buffer_ += '>';
    buffer_.append(value);
    buffer_.append("</");
    buffer_.append(tag);
    buffer_.append(">\r\n");
    if (buffer_.size() >= kFlushAt) flush();
}

// Adds no line end and no escaping; the text goes out exactly as given.
void OutputFile::write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushAt) flush();
}

void OutputFile::flush() {
    // After commit or discard there is no open file any more, so further output is an error and is
    // not silently lost.
    if (fd_ < 0) fail(EBADF, target_);
    // The buffer is emptied only when all of it was written; a failure throws before that.
    if (const int error = tempfiles::writeAll(fd_, buffer_.data(), buffer_.size())) fail(error, target_);
    buffer_.clear();
}

// The order makes the replacement all or nothing: write the rest, force it to disk, close, then
// rename over the target. Until the rename succeeds an earlier file at the target is untouched.
void OutputFile::commit() {
    flush();
    // Without this sync a crash shortly after the rename could leave the target's name on a file
    // whose contents never reached the disk. A device or pipe written to directly is not synced.
    if (!direct_ && ::fsync(fd_) != 0) fail(errno, target_);
    const int fd = fd_;
    // The member is cleared before the close, so that when close fails, discard does not close the
    // same descriptor number again; by then it might belong to another file.
    fd_ = -1;
    if (::close(fd) != 0) fail(errno, target_);
    if (!direct_) {
        // The temporary file lies in the same folder, so the rename stays within one file system
        // and replaces the target in one step. If it fails, temp_ is still set and discard removes
        // the file.
        if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno, target_);
        temp_.clear();
    }
}

// May be called repeatedly and after a commit: each part runs only when there is something to
// close or remove. With a direct target, text already flushed has left and cannot be taken back.
void OutputFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
        temp_.clear();
    }
}

// ================================================================ rows

double rowAmount(double amt, double detailAmt, std::string_view details) {
    // A row marked as a detail counts with its detail amount, and its entry amount is then
    // ignored. rowAmountSql makes the same choice in SQL; the two have to stay alike or the totals
    // of the two ways of counting drift apart.
    return textEquals(details, "true") ? detailAmt : amt;
}

// A negative amount turns the side round. DBIT with 25 is a debit, DBIT with -25 a credit, and
// CRDT with -25 a debit. An indicator that is not DBIT, also an empty one, counts as credit.
bool rowDebit(std::string_view indicator, double amount) { return textEquals(indicator, "DBIT") != (amount < 0); }

namespace {

// The select list of Transactions columns: the column where the table has it, NULL under its name
// where an older data database lacks it.
std::string selectList(Db& db, const std::vector<std::string_view>& wanted) {
    const std::vector<std::string> present = db.columnNames("Transactions");
    // The row id comes first, so the wanted columns start at position 1. A column the table lacks
    // still takes its place as NULL, which keeps positions fixed for code that reads by number.
    std::string list = "t.rowid";
    for (std::string_view name : wanted) {
        bool found = false;
        for (const auto& p : present)
            if (textEquals(p, name)) found = true;
        list += ", ";
        list += found ? "t." : "NULL AS ";
        list += name;
    }
    return list;
}

// Both cursors walk the export's order, kept once as a list of row ids in a temporary table whose
// own row id is the position: only the sort keys are sorted, never whole rows, and each row is then
// fetched by its row id.
constexpr const char* kOrderTable = "temp.kv_export_order";
// The accounts whose rows are in more than one currency.
constexpr const char* kAccountsTable = "temp.kv_export_currencies";

// Both cursors use this same statement with other columns, which is what keeps them row for row in
// step. The order comes from the temporary table's own row id, the position at which each row was
// inserted.
std::string ordered(const std::string& columns) {
    return "SELECT " + columns + " FROM " + kOrderTable + " o JOIN Transactions t ON t.rowid = o.r ORDER BY o.rowid";
}

// Columns of the look-ahead cursor.
enum Ahead { aRowid, aIBAN, aSeq, aCcy, aInd, aDetails, aAmt, aDtlAmt, aBookg, aVal, aMsgId, aStmtId, aFile, aKey };

}  // namespace

namespace {

// SQL: the column when the table has it, else NULL.
std::string columnOrNull(const std::vector<std::string>& present, std::string_view name) {
    // The name is returned without a table prefix. That works in a join with the order table too,
    // since that table's own columns are called r and k.
    for (const auto& p : present)
        if (textEquals(p, name)) return std::string(name);
    return "NULL";
}

// SQL: a row's amount as rowAmount takes it, the detail amount where Details is "true".
std::string rowAmountSql(const std::vector<std::string>& present) {
    // The SQL twin of rowAmount; a change to one needs the same change in the other.
    return "(CASE WHEN lower(" + columnOrNull(present, "Details") + ") = 'true' THEN " +
           columnOrNull(present, "AmtDtlsAmt") + " ELSE " + columnOrNull(present, "Amt") + " END)";
}

// SQL: whether the column begins with a real day "YYYY-MM-DD" (as leadingDate reads it): a day read
// as a Julian day and written back is the same text only when that day exists ("2024-02-30" comes
// back as "2024-03-01").
std::string validDateSql(const std::string& column) {
    // Without the column no row has a valid date in it; the constant 0 lets the condition drop out
    // of an OR.
    if (column == "NULL") return "0";
    // IS compares NULL as a value, so a text that is no date yields 0 and not NULL. The last part
    // demands that after the day the text ends or goes on with "T" or a blank, as readDate does.
    return "(" + column + " IS NOT NULL AND date(julianday(substr(" + column + ", 1, 10))) IS substr(" + column +
           ", 1, 10) AND (length(" + column + ") = 10 OR substr(" + column + ", 11, 1) IN ('T', ' ')))";
}

// The main filter (" WHERE ..." or empty) with one more condition.
std::string withCondition(const std::string& filter, const std::string& condition) {
    // The filter's own condition is put in parentheses, because an OR inside it would otherwise
    // reach past the added AND. " WHERE a = 1 OR b = 2" becomes " WHERE (a = 1 OR b = 2) AND
    // (...)". The filter has to begin with exactly " WHERE ", with both blanks, to be recognised.
    const std::string where = " WHERE ";
    if (filter.compare(0, where.size(), where) == 0)
        return where + "(" + filter.substr(where.size()) + ") AND (" + condition + ")";
    return where + condition;
}

// Rows told one by one in the error report for each kind of problem; the rest are counted and told
// in one closing line.
constexpr int kReportedRows = 10;

// Whether a text is a plain decimal number: blanks around it, a sign, digits with at most one ".",
// an exponent; at least one digit.
bool plainNumber(std::string_view raw) {
    // "-12.50", ".5" and "1e5" pass; "1,5", "." and "1e" do not. reportLeftOut uses it to tell a
    // number that was kept as text from text that is no number.
    const std::string s = trim(raw);
    std::size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++exponent;
        // An "e" without digits after it makes the whole text no number.
        if (exponent == 0) return false;
    }
    // Whatever the scan did not consume, such as a second point or a letter, disqualifies the
    // text.
    return i == s.size();
}

}  // namespace

// " eur " becomes "EUR"; anything that is not three letters gives empty. Only the form is tested,
// so an unused code of three letters passes.
std::string currencyCode(std::string_view raw) {
    const std::string s = toUpperAscii(trim(raw));
    if (s.size() != 3) return {};
    for (char c : s)
        if (c < 'A' || c > 'Z') return {};
    return s;
}

// XXX is the ISO 4217 code for no currency; files that require a code get it when neither the rows
// nor the balances name one.
std::string writtenCurrency(const StatementTotals& t) { return t.currency.empty() ? "XXX" : t.currency; }

// Returns the value unchanged or throws. The exception ends the whole export, since a statement
// without a right balance cannot be written, while a single entry that does not fit is left out
// and reported.
double checkedBalance(double value, const StatementTotals& t) {
    if (!amountFits(value))
        throw FormatFailure("saldo van rekening " + cleanText(t.iban) + ", afschrift " + cleanText(t.number) +
                            " is geen eindig getal of heeft meer dan 15 cijfers");
    return value;
}

// When entries were left out, net lacks them and opening plus net would miss the bank's figure.
// With an opening of 100, a net of 50 and a left-out credit of 25, the held closing of 175 is used
// and not 150. With nothing left out, or no held closing, it is computed.
double closingBalance(double opening, const StatementTotals& t) {
    if (t.leftOut > 0 && t.heldClosing) return *t.heldClosing;
    return opening + t.net;
}

std::string closingDate(const StatementTotals& t) {
    // The same condition as in closingBalance, so that the balance and its date come from the same
    // source. A held closing without a real date falls back to the date of the last entry.
    if (t.leftOut > 0 && t.heldClosing) {
        if (const std::string day = leadingDate(t.heldClosingDate); !day.empty()) return day;
    }
    return t.lastDate;
}

namespace {

// The items of the text that names an entry.
enum class EntryPart { Date, Number, Row, Reference };
// One line per EntryPart, in the order of the enum: its value is used as the line index, so a new
// part has to be added to both at the same place.
constexpr const char* kEntryParts = "datum %1\npost %1\nrij %1\nreferentie %1";

std::string entryPart(EntryPart part, const std::string& value) {
    return tekstRegel(TextId::Date1Entry1, static_cast<std::size_t>(part), kEntryParts, {value});
}

}  // namespace

std::string entryName(const std::string& date, const std::string& entryNumber,
                      std::initializer_list<std::string> references, std::int64_t row) {
    // Builds for example "datum 2024-03-05, post 7, referentie R1" in the default texts. Parts
    // without a value are left out, so the name may be empty when nothing is known.
    std::vector<std::string> parts;
    if (!date.empty()) parts.push_back(entryPart(EntryPart::Date, cleanText(date)));
    const std::string number = trim(cleanText(entryNumber));
    std::string ref;
    // The first usable reference wins. NOTPROVIDED is the usual filler for a missing reference and
    // identifies nothing, so it is cleared and the search goes on.
    for (const std::string& candidate : references) {
        ref = cutChars(trim(cleanText(candidate)), 35);
        if (textEquals(ref, "NOTPROVIDED")) ref.clear();
        if (!ref.empty()) break;
    }
    // The row id is a last resort: it is named only when the entry has neither a number nor a
    // reference, because it means little to the user.
    if (!number.empty())
        parts.push_back(entryPart(EntryPart::Number, number));
    else if (row > 0 && ref.empty())
        parts.push_back(entryPart(EntryPart::Row, std::to_string(row)));
    if (!ref.empty()) parts.push_back(entryPart(EntryPart::Reference, ref));
    return join(parts, ", ");
}

namespace {

// A stored amount in the user's number form: a decimal text grouped, one in exponent form with the
// user's decimal mark; any other text as it is.
std::string amountShown(const std::string& stored) {
    std::string t = trim(stored);
    // An exponent form such as "1.5e+22" is not grouped: its digits do not stand at their real
    // decimal places, so only the decimal mark is exchanged.
    if (t.find_first_of("eE") == std::string::npos) return numbertext::shownDecimal(t);
    if (const auto dot = t.find('.'); dot != std::string::npos) t.replace(dot, 1, numbertext::interfaceSigns().decimal);
    return t;
}

}  // namespace

// Gives a stored number as text for a message, also when no file could hold it.
std::string storedNumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";  // as the data set writes them
    char buf[400];
    // Below 1e21 the number is written out with two decimals. From there on the shortest form is
    // used, such as "1e+22", because written out it would be a long row of digits nobody can read.
    const bool full = std::fabs(value) < 1e21;
    const auto written = full ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2)
                              : std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, written.ptr);
}

void reportAmountLeftOut(const std::string& file, const std::string& account, const std::string& statement,
                         const std::string& entry, const std::string& amount, bool read) {
    // Two different messages: an amount that could not be read has no figure to show, while one
    // that was read but does not fit is quoted with its value. In both cases the entry is missing
    // from the export, and the row names where to look.
    if (!read) {
        ErrorModule::AddERRORrow(tekst(TextId::AmountNotReadableFile_1290,
                                       "Bedrag ontbreekt: bestand %1, rekening %2, afschrift %3, %4: het bedrag kon "
                                       "bij het inlezen niet worden gelezen; de transactie staat niet in de export.",
                                       {cleanText(file), cleanText(account), cleanText(statement), entry}));
        return;
    }
    ErrorModule::AddERRORrow(
        tekst(TextId::AmountCannotBeWritten_1291,
              "Bedrag niet schrijfbaar: bestand %1, rekening %2, afschrift %3, %4: bedrag '%5' "
              "is geen eindig getal of heeft meer dan 15 cijfers; de transactie staat "
              "niet in de export.",
              {cleanText(file), cleanText(account), cleanText(statement), entry, amountShown(cleanText(amount))}));
}

StatementReader::StatementReader(Db& db, const std::string& filterSql, bool useValDt, bool byAccount)
    : db_(db), filter_(filterSql), useValDt_(useValDt), byAccount_(byAccount) {
    // One read transaction: the order and both cursors see the same rows. Nothing in it is kept:
    // it ends by rolling back, which also takes the order table away.
    read_ = std::make_unique<Transaction>(db_);
    // The columns the table really has: every piece of SQL below uses NULL for one that an older
    // data database lacks.
    const std::vector<std::string> present = db_.columnNames("Transactions");
    const std::string booking = columnOrNull(present, "BookgDt");
    const std::string value = columnOrNull(present, "ValDt");
    const std::string validBooking = validDateSql(booking);
    const std::string validValue = validDateSql(value);
    // A row's date: the kind the export orders by, or the other one where that is no date.
    const std::string dateKey = useValDt_ ? "CASE WHEN " + validValue + " THEN " + value + " ELSE " + booking + " END"
                                          : "CASE WHEN " + validBooking + " THEN " + booking + " ELSE " + value + " END";
    // The amount a row counts with, so that a detail row is judged on its detail amount and not on
    // its entry amount.
    const std::string amount = rowAmountSql(present);
    // An amount that was read is a number; one the reader could not read is stored empty (NULL) or
    // as the text it found, and is never written as 0.00.
    const std::string writable = "(" + validBooking + " OR " + validValue + ") AND typeof(" + amount +
                                 ") IN ('integer', 'real') AND abs(" + amount + ") < " + kAmountLimitSql;
    // An account with statements in several currencies is written as statements of one currency
    // each: its rows are grouped by account, currency and number, never summed across currencies.
    const std::string currency = "upper(trim(ifnull(" + columnOrNull(present, "StmtCcy") + ", '')))";
    {
        // Finds the accounts whose writable rows name at least two currencies. Blank codes become
        // NULL and are ignored by MIN and MAX, so EUR with blank rows stays one currency, while
        // EUR and USD give different ends and match.
        Statement several = db_.prepare("SELECT StmtIBAN FROM Transactions" + withCondition(filter_, writable) +
                                        " GROUP BY StmtIBAN HAVING MIN(NULLIF(" + currency + ", '')) <> MAX(NULLIF(" +
                                        currency + ", ''))");
        while (several.step()) multiCurrency_.insert(several.getText(0));
    }
    db_.exec(std::string("DROP TABLE IF EXISTS ") + kAccountsTable);
    // Temporary tables live in a separate database of the connection, so they can be made even
    // though the data database itself is opened read-only.
    db_.exec(std::string("CREATE TABLE ") + kAccountsTable + " (a TEXT PRIMARY KEY)");
    {
        Statement add = db_.prepare(std::string("INSERT INTO ") + kAccountsTable + " (a) VALUES (?)");
        for (const std::string& account : multiCurrency_) {
            add.bind(1, account);
            add.run();
            add.reset();
        }
    }
    // The extra grouping key: empty for every row when no account has several currencies,
    // otherwise the currency for rows of such accounts and empty for the others. reportLeftOut
    // reuses this expression, so it must be set first.
    currencyKeySql_ = multiCurrency_.empty() ? std::string("''")
                                             : std::string("CASE WHEN StmtIBAN IN (SELECT a FROM ") + kAccountsTable +
                                                   ") THEN " + currency + " ELSE '' END";
    db_.exec(std::string("DROP TABLE IF EXISTS ") + kOrderTable);
    db_.exec(std::string("CREATE TABLE ") + kOrderTable + " (r INTEGER, k TEXT)");
    // The sort happens here once: account, currency key, statement number as a number (so 9 comes
    // before 10), date and row id as the tie-breaker. With one statement per account the number is
    // left out, so the rows run by date across statements. Inserting in this order makes each
    // position the table's row id.
    db_.exec(std::string("INSERT INTO ") + kOrderTable + " (r, k) SELECT rowid, " + currencyKeySql_ +
             " FROM Transactions" + withCondition(filter_, writable) + " ORDER BY StmtIBAN, " + currencyKeySql_ +
             ", " + (byAccount_ ? "" : "CAST(StmtElctrncSeqNb AS INTEGER), ") + dateKey + " ASC, rowid");
    // The order of these two calls matters: the first fills leftOut_, and readHeldClosings looks
    // only for balances of groups found there.
    reportLeftOut(writable, dateKey);
    if (!leftOut_.empty()) readHeldClosings();

    // Currencies of the balances, for statements whose rows name none.
    try {
        Statement balances = db_.prepare(
            "SELECT ifnull(StmtIBAN, ''), ifnull(StmtElctrncSeqNb, ''), Ccy FROM Balansen WHERE Ccy IS NOT NULL "
            "ORDER BY rowid");
        while (balances.step()) {
            const std::string code = currencyCode(balances.getText(2));
            if (code.empty()) continue;
            // emplace keeps the first entry of a key, so with rows in stored order the first
            // balance that names a readable currency decides, both per statement and per account.
            balanceCcy_.emplace(std::make_pair(balances.getText(0), balances.getText(1)), code);
            accountCcy_.emplace(balances.getText(0), code);
        }
    } catch (const DbError&) {
        // An older data database without Balansen: no balance currencies.
    }

    std::vector<std::string_view> all(CAMTMT940::kTransactionColumns.begin(), CAMTMT940::kTransactionColumns.end());
    main_ = db_.prepare(ordered(selectList(db_, all)));
    // The column order must match the Ahead enum: the row id that selectList puts first, these
    // names, and the currency key o.k at the end. Only the columns needed for totals and messages
    // are fetched here; main_ carries them all.
    ahead_ = db_.prepare(ordered(selectList(db_, {"StmtIBAN", "StmtElctrncSeqNb", "StmtCcy", "CdtDbtInd", "Details",
                                                  "Amt", "AmtDtlsAmt", "BookgDt", "ValDt", "MsgId", "StmtId",
                                                  "FileName"}) +
                                 ", o.k"));
}

// Takes the exact complement of the rows in the order table, notes for each statement how many
// there are and where the last one stands, and tells the first ten by name.
void StatementReader::reportLeftOut(const std::string& writable, const std::string& dateKey) {
    const std::vector<std::string> present = db_.columnNames("Transactions");
    // A missing column gives NULL, a present one an empty text for NULL.
    const auto column = [&](std::string_view name) {
        const std::string c = columnOrNull(present, name);
        return c == "NULL" ? std::string("NULL") : "ifnull(" + c + ", '')";
    };
    const std::string amount = rowAmountSql(present);
    // Positions in the select list below, in the same order; a column added to one has to be added
    // to the other.
    enum { cFile, cIban, cSeq, cBookg, cVal, cAmt, cDtlAmt, cDetails, cType, cKey, cRowid, cNumber, cNtryRef,
           cSvcrRef, cEndToEnd, cCurrency };
    // NOT ifnull(..., 0) counts a condition that comes out as NULL as not writable. Without it
    // such a row would be in neither the export nor the report.
    Statement st = db_.prepare("SELECT " + column("FileName") + ", " + column("StmtIBAN") + ", " +
                               column("StmtElctrncSeqNb") + ", " + column("BookgDt") + ", " + column("ValDt") + ", " +
                               column("Amt") + ", " + column("AmtDtlsAmt") + ", " + column("Details") + ", typeof(" +
                               amount + "), " + dateKey + ", rowid, " + column("NTRYcount") + ", " + column("NtryRef") +
                               ", " + column("RefsAcctSvcrRef") + ", " + column("RefsEndToEndId") + ", " +
                               currencyKeySql_ + " FROM Transactions" +
                               withCondition(filter_, "NOT ifnull(" + writable + ", 0)") + " ORDER BY rowid");
    std::int64_t count = 0;
    while (st.step()) {
        // Where the statement's entries left out stand, for the balances of its file.
        const std::string booking = leadingDate(st.getText(cBookg));
        const std::string value = leadingDate(st.getText(cVal));
        const bool dated = !booking.empty() || !value.empty();
        // The key is made as in nextStatement, so that the totals of a statement find their
        // left-out entries. The first access creates the record with its defaults.
        LeftOut& place = leftOut_[groupKey(st.getText(cIban), byAccount_ ? std::string() : st.getText(cSeq),
                                           st.getText(cCurrency))];
        ++place.count;
        const std::string key = st.getText(cKey);
        const std::int64_t rowid = st.getInt64(cRowid);
        // An entry without any date has no place in the order, which makes placed false for good
        // and keeps balanceFromClosing from giving balances for this statement. For the dated ones
        // the latest position is kept, by date key and then row id, the same order as the
        // export's.
        if (!dated)
            place.placed = false;
        else if (place.count == 1 || key > place.lastKey || (key == place.lastKey && rowid > place.lastRowid)) {
            place.lastKey = key;
            place.lastRowid = rowid;
        }
        // The count and the place above are kept for every row; only the message is limited.
        if (++count > kReportedRows) continue;
        // The entry by its date, entry number and reference, so that two entries left out are told apart.
        const std::string date = useValDt_ ? (value.empty() ? booking : value) : (booking.empty() ? value : booking);
        const std::string entry = entryName(
            date, st.getText(cNumber), {st.getText(cNtryRef), st.getText(cSvcrRef), st.getText(cEndToEnd)}, rowid);
        if (!dated) {
            ErrorModule::AddERRORrow(tekst(TextId::NoValidBookingOr_1292,
                                           "Geen geldige boek- of valutadatum: bestand %1, rekening %2, afschrift %3, "
                                           "%4 (boekdatum '%5', valutadatum '%6'); de transactie staat niet in de "
                                           "export.",
                                           {cleanText(st.getText(cFile)), cleanText(st.getText(cIban)),
                                            cleanText(st.getText(cSeq)), entry, cleanText(st.getText(cBookg)),
                                            cleanText(st.getText(cVal))}));
        } else {
            // An amount was read when it is a number, or a number too long to be stored as one
            // (kept as its text); empty or any other text was not read.
            const bool detail = textEquals(st.getText(cDetails), "true");
            const std::string type = st.getText(cType);
            // SQLite stores the type per value, so a number column can hold text. A text that is a
            // plain number was read but did not fit, which calls for the other message.
            const bool number = type == "integer" || type == "real";
            const std::string stored =
                number ? storedNumberText(st.getDouble(detail ? cDtlAmt : cAmt)) : st.getText(detail ? cDtlAmt : cAmt);
            const bool read = number || (type == "text" && plainNumber(stored));
            reportAmountLeftOut(st.getText(cFile), st.getText(cIban), st.getText(cSeq), entry, stored, read);
        }
    }
    // Tells how many rows came after the listed ones: 14 in all gives 4 here.
    if (count > kReportedRows)
        ErrorModule::AddERRORrow(tekst(TextId::FurtherTransactionsWithThe,
                                       "Nog meer transacties met hetzelfde probleem: %1.",
                                       {numbertext::shownCount(count - kReportedRows)}));
}

// Collects the bank's own closing balances, but only for statements with entries left out, because
// there a computed closing would be wrong by those entries.
void StatementReader::readHeldClosings() {
    try {
        Statement st = db_.prepare(
            "SELECT ifnull(StmtIBAN, ''), ifnull(StmtElctrncSeqNb, ''), Amt, typeof(Amt), ifnull(CdtDbtInd, ''), "
            "ifnull(Dt, ''), ifnull(Ccy, '') FROM Balansen WHERE Tp = 'CLBD' ORDER BY rowid");
        while (st.step()) {
            std::string iban = st.getText(0), number = st.getText(1);
            // Only an account of several currencies has a currency in its key; for any other the
            // key stays empty, as currencyKeySql_ gives it to the rows.
            const std::string key = multiCurrency_.count(iban) ? currencyCode(st.getText(6)) : std::string();
            if (leftOut_.count(groupKey(iban, byAccount_ ? std::string() : number, key)) == 0) continue;
            // A balance that was read: an amount a file can hold, and its side.
            const std::string type = st.getText(3), side = st.getText(4);
            const double amount = st.getDouble(2);
            // A balance with an unreadable amount or an unknown side is passed over; the closing
            // is then computed from the entries.
            if ((type != "integer" && type != "real") || !amountFits(amount) ||
                !(textEquals(side, "CRDT") || textEquals(side, "DBIT")))
                continue;
            Held held{rowDebit(side, amount) ? -std::fabs(amount) : std::fabs(amount), st.getText(5),
                      currencyCode(st.getText(6))};
            // The latest by date; of one date the last stored.
            auto [it, added] = held_.try_emplace(groupKey(iban, number, key), held);
            // The dates are compared as text, which follows the calendar for the form YYYY-MM-DD.
            if (!added && held.date >= it->second.date) it->second = std::move(held);
        }
    } catch (const DbError&) {
        // An older data database without Balansen: no closing balances held.
        return;
    }
    // A statement the main filter cuts (some of its rows outside it) ends in the export elsewhere
    // than the bank's closing balance: its closing stays computed.
    const std::string where = " WHERE ";
    // Without a filter no statement can be cut, so every held balance stays.
    if (held_.empty() || filter_.compare(0, where.size(), where) != 0) return;
    // Finds the statements with at least one row outside the filter; a filter condition that comes
    // out as NULL counts as outside, as it does in a WHERE.
    Statement cut = db_.prepare("SELECT DISTINCT ifnull(StmtIBAN, ''), ifnull(StmtElctrncSeqNb, '') FROM "
                                "Transactions WHERE NOT ifnull((" +
                                filter_.substr(where.size()) + "), 0)");
    while (cut.step()) {
        // Under its number alone, or with a currency after it (an account of several currencies).
        const std::string iban = cut.getText(0), number = cut.getText(1);
        // The map is sorted, so the keys that start with this number follow each other from
        // lower_bound on.
        for (auto it = held_.lower_bound({iban, number}); it != held_.end() && it->first.first == iban &&
                                                           it->first.second.compare(0, number.size(), number) == 0;) {
            const std::string& n = it->first.second;
            // A shared beginning is not enough: for number "1" the keys "1" and "1" followed by
            // the unit separator and "EUR" go, while "10" has to stay. erase returns the next
            // position, so the loop goes on without stepping.
            if (n.size() == number.size() || n[number.size()] == '\x1f')
                it = held_.erase(it);
            else
                ++it;
        }
    }
}

// The order matters: the cursors are closed first, as an open one would keep the order table in
// use; then the read transaction rolls back. The drops after it are for tables that are still
// there, and their failure does not matter.
StatementReader::~StatementReader() {
    main_ = Statement();
    ahead_ = Statement();
    read_.reset();
    db_.execIgnore(std::string("DROP TABLE IF EXISTS ") + kOrderTable);
    db_.execIgnore(std::string("DROP TABLE IF EXISTS ") + kAccountsTable);
}

// Counts the rows that will be written; those left out are not in the order table.
std::int64_t StatementReader::totalRows() {
    Statement st = db_.prepare(std::string("SELECT COUNT(*) FROM ") + kOrderTable);
    return st.step() ? st.getInt64(0) : 0;
}

// The totals over the whole export in one query, without moving the cursors. Only the counts and
// sums are filled in; account, number, currency and dates keep their defaults.
StatementTotals StatementReader::writtenTotals() {
    const std::vector<std::string> present = db_.columnNames("Transactions");
    const std::string amount = rowAmountSql(present);
    // A debit when marked DBIT, turned round by a negative amount (rowDebit).
    const std::string debit =
        "((lower(ifnull(" + columnOrNull(present, "CdtDbtInd") + ", '')) = 'dbit') <> (" + amount + " < 0))";
    Statement st = db_.prepare("SELECT COUNT(*), total(CASE WHEN " + debit + " THEN 1 ELSE 0 END), total(CASE WHEN " +
                               debit + " THEN abs(" + amount + ") ELSE 0 END), total(CASE WHEN " + debit +
                               " THEN 0 ELSE abs(" + amount + ") END) FROM " + kOrderTable +
                               " o JOIN Transactions t ON t.rowid = o.r");
    StatementTotals all;
    if (st.step()) {
        all.rows = st.getInt64(0);
        // total() gives a floating-point number, and 0.0 rather than NULL when there are no rows,
        // hence the conversion for a count.
        all.debitCount = static_cast<std::int64_t>(st.getDouble(1));
        all.creditCount = all.rows - all.debitCount;
        all.debitSum = st.getDouble(2);
        all.creditSum = st.getDouble(3);
        all.net = all.creditSum - all.debitSum;
    }
    return all;
}

std::int64_t StatementReader::statementCount() {
    // The groups nextStatement makes: a change of account (as text), of currency (an account of
    // several), or of statement number.
    Statement st = db_.prepare(std::string("SELECT ifnull(t.StmtIBAN, ''), ") +
                               (byAccount_ ? "''" : "ifnull(t.StmtElctrncSeqNb, '')") + ", o.k FROM " + kOrderTable +
                               " o JOIN Transactions t ON t.rowid = o.r ORDER BY o.rowid");
    std::int64_t count = 0;
    std::string iban, number, key;
    // The first row has to count by itself: its account, number and key may all be empty and would
    // then equal the starting values.
    bool first = true;
    while (st.step()) {
        std::string i = st.getText(0), n = st.getText(1), k = st.getText(2);
        if (first || i != iban || n != number || k != key) ++count;
        first = false;
        iban = std::move(i);
        number = std::move(n);
        key = std::move(k);
    }
    return count;
}

// Statement 12 in USD of an account with several currencies gets the second part "12", the
// separator and "USD"; in any other account it is just "12". leftOut_ and held_ share this form,
// but with one statement per account leftOut_ is keyed with an empty number and held_ with the
// real one.
std::pair<std::string, std::string> StatementReader::groupKey(const std::string& iban, const std::string& number,
                                                              const std::string& currencyKey) {
    // A number never holds the unit separator: an account of several currencies keeps its
    // statements of each currency apart under the same number.
    return {iban, currencyKey.empty() ? number : number + '\x1f' + currencyKey};
}

// Goes from near to far: the statement's own balance, then any balance of the account. With one
// statement per account the number says nothing about the whole, so the first step is skipped.
std::string StatementReader::groupCurrency(const std::string& iban, const std::string& number) const {
    if (!byAccount_)
        if (auto it = balanceCcy_.find({iban, number}); it != balanceCcy_.end()) return it->second;
    if (auto it = accountCcy_.find(iban); it != accountCcy_.end()) return it->second;
    return {};
}

bool StatementReader::stepAhead() {
    // The stop request is looked at for each row read ahead, so a cancel also works inside a very
    // long statement. Cancelled ends the run without an error report.
    if (CAMTMT940::bStopRequested()) throw Cancelled();
    return ahead_.step();
}

// Reads the whole next statement with the look-ahead cursor to fill totals_, while main_ stays
// before its first row. The caller then fetches the rows with nextRow. Returns false when there
// are no more statements, and goes on doing so.
bool StatementReader::nextStatement() {
    // Rows the caller did not fetch are stepped over, because main_ has to stand at the end of the
    // previous statement before the next begins.
    while (remaining_ > 0) {
        main_.step();
        --remaining_;
    }
    // If aheadOnRow_ is set, the cursor already stands on the first row of this statement, where
    // the previous call stopped; otherwise this is the first call or the end.
    if (!aheadOnRow_) {
        if (aheadDone_ || !stepAhead()) {
            aheadDone_ = true;
            return false;
        }
    }
    totals_ = StatementTotals{};
    totals_.iban = ahead_.getText(aIBAN);
    totals_.number = ahead_.getText(aSeq);
    totals_.msgId = ahead_.getText(aMsgId);
    totals_.stmtId = ahead_.getText(aStmtId);
    totals_.currencyKey = ahead_.getText(aKey);
    std::string lastNumber;  // the statement number of the last row (one statement per account)
    for (;;) {
        if (byAccount_) lastNumber = ahead_.getText(aSeq);
        // The first row with a readable code gives the currency; rows before it without one do not
        // matter.
        if (totals_.currency.empty()) totals_.currency = currencyCode(ahead_.getText(aCcy));
        const std::string booking = leadingDate(ahead_.getText(aBookg));
        const std::string value = leadingDate(ahead_.getText(aVal));
        std::string date = useValDt_ ? (value.empty() ? booking : value) : (booking.empty() ? value : booking);
        // The counter goes up only for a replaced date, as the other tests come first, and runs on
        // over all statements. Rows without either date do not get here, so the value date is
        // there.
        if (!useValDt_ && booking.empty() && ++substituted_ <= kReportedRows)
            ErrorModule::AddERRORrow(tekst(TextId::BookingDateReplacedBy,
                                           "Boekdatum vervangen door valutadatum: bestand %1, rekening %2, afschrift "
                                           "%3, boekdatum '%4' is geen datum; de valutadatum %5 is als boekdatum "
                                           "geschreven.",
                                           {cleanText(ahead_.getText(aFile)), cleanText(totals_.iban),
                                            cleanText(ahead_.getText(aSeq)), cleanText(ahead_.getText(aBookg)), value}));
        const std::string details = ahead_.getText(aDetails);
        const double signedAmt = rowAmount(ahead_.getDouble(aAmt), ahead_.getDouble(aDtlAmt), details);
        const double magnitude = std::fabs(signedAmt);
        // net is credits minus debits: a credit of 75 and a debit of 25 leave 50.
        if (rowDebit(ahead_.getText(aInd), signedAmt)) {
            ++totals_.debitCount;
            totals_.debitSum += magnitude;
            totals_.net -= magnitude;
        } else {
            ++totals_.creditCount;
            totals_.creditSum += magnitude;
            totals_.net += magnitude;
        }
        // The rows come sorted by date within the statement, so the first and last row give its
        // range.
        if (totals_.rows == 0) totals_.firstDate = date;
        totals_.lastDate = std::move(date);
        ++totals_.rows;
        if (!stepAhead()) {
            aheadOnRow_ = false;
            aheadDone_ = true;
            break;
        }
        // A change of account, currency key or number ends the statement. The row just read
        // belongs to the next one and is kept for the next call.
        if (ahead_.getText(aIBAN) != totals_.iban || ahead_.getText(aKey) != totals_.currencyKey ||
            (!byAccount_ && ahead_.getText(aSeq) != totals_.number)) {
            aheadOnRow_ = true;
            break;
        }
    }
    // Once the look-ahead cursor is at its end, all replaced dates are known and the remainder can
    // be told, a single time.
    if (!aheadOnRow_ && substituted_ > kReportedRows)
        ErrorModule::AddERRORrow(tekst(TextId::FurtherTransactionsWithThe,
                                       "Nog meer transacties met hetzelfde probleem: %1.",
                                       {numbertext::shownCount(substituted_ - kReportedRows)}));
    if (totals_.currency.empty()) totals_.currency = groupCurrency(totals_.iban, totals_.number);
    // In an account of several currencies the group's own key goes before the code found in rows
    // or balances.
    if (const std::string own = currencyCode(totals_.currencyKey); !own.empty()) totals_.currency = own;
    // Entries left out, and then the closing balance the data set holds for the statement.
    current_ = nullptr;
    // nextRow adds to this what the delivered rows move, so it starts at zero for each statement.
    moved_ = 0;
    if (auto out = leftOut_.find(groupKey(totals_.iban, byAccount_ ? std::string() : totals_.number, totals_.currencyKey));
        out != leftOut_.end()) {
        current_ = &out->second;
        totals_.leftOut = out->second.count;
        // With one statement per account, the account closes with the closing of its last
        // statement, hence the number of the last row.
        const auto held = held_.find(groupKey(totals_.iban, byAccount_ ? lastNumber : totals_.number, totals_.currencyKey));
        // A held closing in another currency than the statement's is not used; a missing code on
        // either side is no contradiction.
        if (held != held_.end() &&
            (held->second.currency.empty() || totals_.currency.empty() || held->second.currency == totals_.currency)) {
            totals_.heldClosing = held->second.amount;
            totals_.heldClosingDate = held->second.date;
        }
    }
    // From here nextRow may deliver exactly this many rows of main_.
    remaining_ = totals_.rows;
    return true;
}

// The listed currencies are written without decimals. Every other code, also an empty or unknown
// one, gives 2, and the callers here take no more than 2 in any case.
int currencyDecimals(std::string_view currency) {
    static constexpr std::string_view kWhole[] = {"BIF", "CLP", "DJF", "GNF", "ISK", "JPY", "KMF", "KRW", "PYG",
                                                  "RWF", "UGX", "UYI", "VND", "VUV", "XAF", "XOF", "XPF"};
    for (std::string_view code : kWhole)
        if (textEquals(trim(currency), code)) return 0;
    return 2;
}

// Counts the decimals of the shortest text that reads back as the same number: 12.5 has 1 and 100
// has 0, but a sum such as 0.1 + 0.2 has 17. Stored amounts therefore have to come straight from
// their text and not from arithmetic.
int decimalsOf(double value) {
    if (!std::isfinite(value)) return 0;
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    if (res.ec != std::errc()) return 0;
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto dot = text.find('.');
    return dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

void reportRoundedAmount(const std::string& file, const std::string& account, const std::string& statement,
                         const std::string& entry, const std::string& currency, double stored,
                         const std::string& written) {
    char buf[400];
    // Here the amount is shown with all its decimals, next to the rounded text the file got, so
    // the user sees the difference.
    const auto res = std::to_chars(buf, buf + sizeof buf, stored, std::chars_format::fixed);
    const std::string exact = res.ec == std::errc() ? std::string(buf, res.ptr) : storedNumberText(stored);
    ErrorModule::AddERRORrow(tekst(TextId::AmountWithMoreDecimals,
                                   "Bedrag met meer decimalen dan het bestand of de munt neemt: bestand %1, rekening "
                                   "%2, afschrift %3, %4: bedrag %5 %6 is geschreven als %7.",
                                   {cleanText(file), cleanText(account), cleanText(statement), entry,
                                    currency.empty() ? "-" : currency, numbertext::shownDecimal(exact),
                                    numbertext::shownDecimal(written)}));
}

void StatementReader::checkDecimals() {
    const double magnitude = amount();
    // The smaller of what the file takes and what the currency takes: 100.5 in JPY is told because
    // JPY takes none, 100.505 in EUR because two is the limit.
    const int takes = std::min(2, currencyDecimals(totals_.currency));
    if (!std::isfinite(magnitude) || decimalsOf(magnitude) <= takes) return;
    // Rows past the limit are still counted, for the closing line in nextRow.
    if (++roundedRows_ > kReportedRows) return;
    const std::string entry =
        entryName(rowDate(), text(col("NTRYcount")),
                  {text(col("NtryRef")), text(col("RefsAcctSvcrRef")), text(col("RefsEndToEndId"))}, rowid());
    reportRoundedAmount(text(col("FileName")), totals_.iban, text(col("StmtElctrncSeqNb")), entry, totals_.currency,
                        debit() ? -magnitude : magnitude, formatAmount(debit() ? -magnitude : magnitude, true));
}

// Delivers the next row of the statement that nextStatement opened and returns false after its
// last one; without a call to nextStatement there is nothing to deliver.
bool StatementReader::nextRow() {
    if (remaining_ <= 0) return false;
    // The look-ahead cursor counted this row, so its absence means the two cursors no longer see
    // the same data. Going on would write entries that do not match the totals.
    if (!main_.step()) throw DbError("de rijen van de export veranderden tijdens het lezen", 0);
    --remaining_;
    if (checkDecimals_) checkDecimals();
    // After the statement's last row: how many more rows were told than listed.
    if (remaining_ == 0 && aheadDone_ && roundedRows_ > kReportedRows) {
        ErrorModule::AddERRORrow(tekst(TextId::FurtherTransactionsWithThe,
                                       "Nog meer transacties met hetzelfde probleem: %1.",
                                       {numbertext::shownCount(roundedRows_ - kReportedRows)}));
        // Back to the limit, so that the remainder is not told a second time.
        roundedRows_ = kReportedRows;
    }
    // Summed only where balanceFromClosing can use it, with debits as negative amounts.
    if (current_ && totals_.heldClosing) moved_ += debit() ? -amount() : amount();
    return true;
}

// The balance after the current row, worked out backwards from the bank's closing. With a held
// closing of 175, a net of 50 and 30 moved so far, 20 is still to come, so the balance is 155.
// There is no result when a left-out entry may still follow this row.
std::optional<double> StatementReader::balanceFromClosing() const {
    if (!current_ || !totals_.heldClosing || !current_->placed) return std::nullopt;
    // The row's place in the export's order: its date key (the date column the export orders by, or
    // the other where that is no date) and its row id.
    const std::string booking = main_.getText(col("BookgDt")), value = main_.getText(col("ValDt"));
    // The whole stored text and not just the day, because lastKey holds the text as the SQL date
    // key gave it.
    const std::string& key = useValDt_ ? (leadingDate(value).empty() ? booking : value)
                                       : (leadingDate(booking).empty() ? value : booking);
    // Before the last entry left out, the amounts still to come are not all in net, so counting
    // back would give a wrong balance.
    if (key < current_->lastKey || (key == current_->lastKey && rowid() < current_->lastRowid)) return std::nullopt;
    // What the entries after this row move, to a millionth: no rounding noise of the sums in a cell.
    const double after = std::round((totals_.net - moved_) * 1e6) / 1e6;
    return *totals_.heldClosing - after;
}

// The size without a sign; debit() gives the direction. Taken together they equal what
// nextStatement added to the totals for the same row.
double StatementReader::amount() const {
    return std::fabs(
        rowAmount(main_.getDouble(col("Amt")), main_.getDouble(col("AmtDtlsAmt")), main_.getText(col("Details"))));
}

bool StatementReader::debit() const {
    return rowDebit(
        main_.getText(col("CdtDbtInd")),
        rowAmount(main_.getDouble(col("Amt")), main_.getDouble(col("AmtDtlsAmt")), main_.getText(col("Details"))));
}

// Falls back to the value date only when the export orders by booking date. When it orders by
// value date, a missing booking date stays empty and the caller has to expect that.
std::string StatementReader::bookingDate() const {
    std::string booking = leadingDate(main_.getText(col("BookgDt")));
    if (booking.empty() && !useValDt_) return leadingDate(main_.getText(col("ValDt")));
    return booking;
}

// Here the fallback applies in both orders, so a delivered row has a value date: the order table
// takes only rows with at least one real date.
std::string StatementReader::valueDate() const {
    std::string value = leadingDate(main_.getText(col("ValDt")));
    return value.empty() ? leadingDate(main_.getText(col("BookgDt"))) : value;
}

// The date the row was sorted by, cut to its day; the same choice nextStatement makes for
// firstDate and lastDate.
std::string StatementReader::rowDate() const { return useValDt_ ? valueDate() : bookingDate(); }

ExportData exportData(const std::filesystem::path& dataDb, const std::string& filterSql) {
    std::error_code ec;
    // An existing path that is not a regular file, such as a folder, counts as no data too.
    if (dataDb.empty() || !fs::is_regular_file(dataDb, ec)) return ExportData::None;
    try {
        Db db(dataDb.string(), std::string(), OpenMode::ReadOnly);
        Statement any = db.prepare("SELECT EXISTS (SELECT 1 FROM Transactions)");
        // The two questions are asked apart, so that a caller can tell an empty data set from a
        // filter that lets nothing through.
        if (!any.step() || any.getInt64(0) == 0) return ExportData::None;
        Statement kept = db.prepare("SELECT EXISTS (SELECT 1 FROM Transactions" + filterSql + ")");
        return kept.step() && kept.getInt64(0) != 0 ? ExportData::Rows : ExportData::AllFiltered;
    } catch (const DbError&) {
        // A database that cannot be opened or has no Transactions table gives no error here, just
        // the answer that there is nothing to export.
        return ExportData::None;
    }
}

// ================================================================ run frame

ExportRun::ExportRun(std::string typeCode, bool writesTarget)
    : typeCode_(std::move(typeCode)), writesTarget_(writesTarget), instant_(creationInstant()) {}

ExportRun::~ExportRun() = default;

const CAMTMT940::SaldoIndex& ExportRun::saldo() {
    // Built at first use and kept until execute ends, so an export that does not ask for it does
    // not pay for it. The date setting is read at that moment and holds for the rest of the run.
    if (!saldo_)
        saldo_ = std::make_unique<CAMTMT940::SaldoIndex>(CAMTMT940::dataDbPath(), DECLenFUNCT::bUSEvalDT.load());
    return *saldo_;
}

// Sets the progress counters before the test for rows, so that a report about an empty export
// shows row 0 and not the count of an earlier run.
void ExportRun::begin(std::int64_t totalRows) {
    CAMTMT940::sBANKstatus.set("TRAN");
    CAMTMT940::iBANKtotal = totalRows;
    CAMTMT940::iBANKcurrent = 0;
    // Caught in execute, which throws away the started file and tells the user that there was
    // nothing to write.
    if (totalRows == 0) throw NoRows();
}

void ExportRun::checkCancel() const {
    if (CAMTMT940::bStopRequested()) throw Cancelled();
}

void ExportRun::entry() {
    // A cancel is noticed before the row is counted. The counter is also the row number that
    // report writes, so it has to go up before the entry is worked on.
    checkCancel();
    ++CAMTMT940::iBANKcurrent;
}

namespace {
// These texts are written by report and recognised again by isFailureFrameRow and
// failureSentences, which compare them character by character. A change here changes both sides
// together.
constexpr std::string_view kFrameHeading = "WRITE, BANKTYPE : ";
constexpr std::string_view kFrameCode = "Foutcode / naam        : ";
constexpr std::string_view kFrameRow = "Regel / row                   : ";
}  // namespace

bool isFailureFrameRow(std::string_view row) {
    return row.starts_with(kFrameHeading) || row.starts_with(kFrameCode) || row.starts_with(kFrameRow);
}

std::string writeFailureText() { return tekst(TextId::AnErrorOccurredWhile, kWriteFailureText); }

std::string fileFailureText(const fs::path& file, int systemError) {
    return fileFailureText(file, sysreason::fromErrno(systemError));
}

std::string fileFailureText(const fs::path& file, const std::string& reason) {
    return tekst(TextId::TheFile1Could,
                 "Het bestand %1 kon niet worden geschreven: %2. Er is niets geschreven; een bestand dat er al "
                 "stond, is ongewijzigd.",
                 {file.string(), reason});
}

// From specific to general: a failure that brings its own explanation is shown as it is, one that
// knows its file gets a sentence with the system's reason, and anything else the general text.
std::string failureExplanation(const WriteFailure& failure) {
    if (failure.explained()) return failure.what();
    if (!failure.file().empty()) return fileFailureText(failure.file(), failure.code());
    return writeFailureText();
}

// Picks the explanations back out of the error report. A heading row opens a block, a row of
// dashes closes it, and in between every row that is neither frame nor blank is a sentence.
std::vector<std::string> failureSentences(const std::vector<std::string>& rows) {
    std::vector<std::string> sentences;
    bool inBlock = false;
    for (const std::string& raw : rows) {
        const std::string_view row = raw;
        if (row.starts_with(kFrameHeading)) {
            inBlock = true;
            continue;
        }
        if (!inBlock || isFailureFrameRow(row)) continue;
        const std::size_t text = row.find_first_not_of(" \t");
        // This test has to come before the one for dashes: an empty row contains nothing but
        // dashes either, and would close the block before its explanation is reached.
        if (text == std::string_view::npos) continue;  // a blank row inside the block
        if (row.find_first_not_of('-') == std::string_view::npos) {
            inBlock = false;  // the rule that closes the block
            continue;
        }
        sentences.emplace_back(row.substr(text));
    }
    return sentences;
}

// Writes one block in the form failureSentences reads: heading, code, row, explanation, closing
// rule. The rule must consist of dashes alone, as that is how the end is found.
void ExportRun::report(const std::string& code, const std::string& message, const std::string& explanation) {
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow(std::string(kFrameHeading) + typeCode_);
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow(std::string(kFrameCode) + code + "  --->  " + cleanText(message));
    ErrorModule::AddERRORrow(std::string(kFrameRow) + std::to_string(CAMTMT940::iBANKcurrent.load()));
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow(explanation);
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow(std::string(78, '-'));
}

void ExportRun::execute(const std::function<void(ExportRun&)>& body) {
    try {
        const fs::path data = CAMTMT940::dataDbPath();
        std::error_code ec;
        if (DECLenFUNCT::fappDATA.empty() || !fs::exists(data, ec)) {
            report(
                "0", data.string(),
                tekst(TextId::ThereIsNoData,
                      "Er is geen data database (%1) om te exporteren. Lees eerst bankbestanden in.", {data.string()}));
        } else if (CAMTMT940::fBankFiles.empty()) {
            report("0", "geen doelbestand gekozen", writeFailureText());
        } else {
            // The database is opened before the output, so that one that cannot be opened leaves
            // no trace beside the target.
            db_ = std::make_unique<Db>(data.string(), std::string(), OpenMode::ReadOnly);
            if (writesTarget_) out_ = std::make_unique<OutputFile>(CAMTMT940::fBankFiles[0]);
            body(*this);
            // Reached only when the body came back without an exception; every catch below
            // discards instead, so a half-written file does not replace the target.
            if (out_) out_->commit();
        }
    } catch (const Cancelled&) {
        // A cancel is the user's own choice, so nothing goes into the error report.
        if (out_) out_->discard();
    } catch (const WriteFailure& e) {
        // In each of these cases the file is given up before the failure is reported. The specific
        // types stand before std::exception, because the first handler that matches is taken.
        if (out_) out_->discard();
        report(std::to_string(e.code()), e.what(), failureExplanation(e));
    } catch (const NoRows& e) {
        if (out_) out_->discard();
        report("0", e.what(),
               tekst(TextId::ThereAreNoTransactions,
                     "Er zijn geen transacties om te exporteren (geen gegevens of het filter laat niets "
                     "door); er is geen bestand geschreven."));
    } catch (const FormatFailure& e) {
        if (out_) out_->discard();
        report("0", e.what(),
               tekst(TextId::AValueDoesNot, "Een waarde past niet in het bestandsformaat; de export is gestopt."));
    } catch (const DbError& e) {
        if (out_) out_->discard();
        report(std::to_string(e.code()), e.what(),
               tekst(TextId::TheDataCouldNot,
                     "De gegevens konden niet uit de data database worden gelezen; de export is gestopt."));
    } catch (const std::exception& e) {
        if (out_) out_->discard();
        report("0", e.what(),
               tekst(TextId::TheDataCouldNot,
                     "De gegevens konden niet uit de data database worden gelezen; de export is gestopt."));
    } catch (...) {
        if (out_) out_->discard();
        report("0", "onbekende fout",
               tekst(TextId::TheDataCouldNot,
                     "De gegevens konden niet uit de data database worden gelezen; de export is gestopt."));
    }
    // Reached on every path, since the handlers above cover every exception. File, balance index
    // and database are released before the flag below says that the run is over, so whoever waits
    // for it finds them closed.
    out_.reset();
    saldo_.reset();
    db_.reset();
    CAMTMT940::bBANKklaar = true;
}

}  // namespace exportkernel
