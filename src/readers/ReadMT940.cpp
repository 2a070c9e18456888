// The MT940/MT942 reader: one statement file into the tables Transactions and Balansen.
//
// The file's kept lines (lines that are not blank, converted to ASCII) are counted first and then
// handed out in order as the reader reaches them (readers/MT940Lines.h). One main loop walks the
// kept lines with a parser phase:
//   1 waits for the account line ":25:", 2 for the statement number ":28:"/":28C:",
//   3 for the opening balance ":60F:"/":60M:" (MT942: the floor limit ":34F:"),
//   4 reads the entries (":61:" with its supplementary line and ":86:" information lines),
//   5 takes the closing line (":62F:"/":62M:"; MT942: ":90D:"/":90C:") and goes back to 1.
// A statement whose account line is missing is opened by its number, opening balance or first entry
// and read without an account; an entry after the closing line belongs to the statement just
// closed. Both are stored and reported. A value that is no value of the format (an amount with a
// third decimal or a letter, a missing debit/credit mark, a date that is not digits) is reported
// with its line as an editor numbers it, and the row stored without it, never with something else.
// An entry may end the file (its information the file's last line): it is stored, and a missing
// closing line reported. When a statement ends, what was stored of it is compared with its totals
// (opening balance plus entries against the closing balance; MT942: the count and sum of each side
// against ":90D:"/":90C:"), and a difference reported (readers/StatementCheck.h). Every balance line
// goes to the same check: its currency against the statement's (":64:"/":65:" after the closing line
// as well), one without a currency reported as unreadable, and a page's opening ":60M:" against the
// closing ":62M:" of the account's page before it. Every row the
// storing thread stores passes the row check (readers/RowCheck.h); what a row lacks is told in its
// place among the warnings, as the notes are.
// The dialect recognition looks at the first two kept lines: a file of one kept line fails with an
// error text naming the line.

#include "readers/ReadMT940.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/RunStop.h"
#include "core/SqlNumber.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "readers/BatchPipe.h"
#include "readers/CamtRow.h"
#include "readers/MT940Families.h"
#include "readers/MT940Lines.h"
#include "readers/MT940Row.h"
#include "readers/RowCheck.h"
#include "readers/StatementCheck.h"
#include "store/DataDb.h"
#include "store/StoredRowFacts.h"

using namespace mt940;

// ------------------------------------------------------------------------------ conversions

namespace {

// The whole number at the start of a text (optional sign), 0 when there is none.
long long leadingNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000000LL) v = v * 10 + (s[i++] - '0');
    return negative ? -v : v;
}

std::string fourDigits(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld", v);
    return buf;
}

}  // namespace

bool convDatumInto(std::string_view date, std::string_view reference, char (&out)[10]) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // "YYYY-MM-DD" from the year's four characters and the four of month and day.
    const auto put = [&out](const char* year, const char* monthDay) {
        std::memcpy(out, year, 4);
        out[4] = '-';
        out[5] = monthDay[0];
        out[6] = monthDay[1];
        out[7] = '-';
        out[8] = monthDay[2];
        out[9] = monthDay[3];
    };
    if (date.size() == 6) {
        const char year[4] = {'2', '0', date[0], date[1]};
        put(year, date.data() + 2);
        return true;
    }
    if (date.size() != 4 || reference.size() < 7 || !digit(reference[0]) || !digit(reference[1]) ||
        !digit(reference[2]) || !digit(reference[3]))
        return false;
    int year = (reference[0] - '0') * 1000 + (reference[1] - '0') * 100 + (reference[2] - '0') * 10 + (reference[3] - '0');
    // Across the turn of the year; a year that would leave four digits takes the general way.
    const auto is = [](std::string_view s, std::size_t at, char tens, char units) {
        return s[at] == tens && s[at + 1] == units;
    };
    if (is(reference, 5, '0', '1') && is(date, 0, '1', '2')) --year;
    if (is(reference, 5, '1', '2') && is(date, 0, '0', '1')) ++year;
    if (year < 0 || year > 9999) return false;
    const char digits[4] = {static_cast<char>('0' + year / 1000), static_cast<char>('0' + year / 100 % 10),
                            static_cast<char>('0' + year / 10 % 10), static_cast<char>('0' + year % 10)};
    put(digits, date.data());
    return true;
}

std::string sConvDatumMT940(std::string_view date, std::string_view reference) {
    char fixed[10];
    if (convDatumInto(date, reference, fixed)) return std::string(fixed, sizeof fixed);
    std::string year(reference.substr(0, 4));
    const std::string_view month = date.substr(0, 2);
    const std::string_view day = date.size() >= 2 ? date.substr(date.size() - 2) : date;
    const std::string_view refMonth = mid(reference, 6, 2);
    if (refMonth == "01" && month == "12") year = fourDigits(leadingNumber(year) - 1);
    if (refMonth == "12" && month == "01") year = fourDigits(leadingNumber(year) + 1);
    std::string out;
    out.reserve(year.size() + 6);
    out += year;
    out += '-';
    out += month;
    out += '-';
    out += day;
    return out;
}

std::string sConvAmntMT940(std::string_view s) {
    // Worked on the digits themselves, so the result is exact and no locale is involved.
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    std::size_t wholeBegin = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    const std::size_t wholeEnd = i;
    // The decimal mark: a point, or the text's first comma (no comma can come before this place).
    std::string_view fraction;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        const std::size_t begin = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        fraction = s.substr(begin, i - begin);
    }
    if (wholeBegin == wholeEnd && fraction.empty()) return "0.00";
    while (wholeBegin < wholeEnd && s[wholeBegin] == '0') ++wholeBegin;

    std::string out;
    out.reserve(wholeEnd - wholeBegin + 5);
    if (negative) out += '-';
    const std::size_t first = out.size();  // the first digit
    if (wholeBegin == wholeEnd)
        out += '0';
    else
        out.append(s.substr(wholeBegin, wholeEnd - wholeBegin));
    out += '.';
    out += fraction.size() > 0 ? fraction[0] : '0';
    out += fraction.size() > 1 ? fraction[1] : '0';
    // Hundredths rounded half away from zero on the third decimal.
    if (fraction.size() > 2 && fraction[2] >= '5') {
        std::size_t k = out.size();
        while (true) {
            if (k == first) {
                out.insert(first, 1, '1');
                break;
            }
            --k;
            if (out[k] == '.') continue;
            if (out[k] != '9') {
                ++out[k];
                break;
            }
            out[k] = '0';
        }
    }
    if (negative && out == "-0.00") return "0.00";  // zero has no sign
    return out;
}

// ------------------------------------------------------------------------------------ reader

namespace {

// Appends an error text of a file to the batch's error text.
void appendError(const std::string& text) {
    std::string all = CAMTMT940::sERROR.get();
    if (!all.empty()) {
        all += "\n\n";
        all.append(87, '-');
        all += "\n\n";
    }
    all += text;
    CAMTMT940::sERROR.set(std::move(all));
}

// Thrown when the thread that stores the rows has failed: ends the file with the text of that failure.
struct StoreFailed {};

// Rows go to the thread that stores them in batches of this many.
constexpr std::size_t kBatchRows = 256;
// The storing thread inserts this many rows with one statement (27 parameters a row; a statement
// takes at most 999).
constexpr std::size_t kGroupRows = 16;

// What the reader hands to the storing thread, in file order: records of one kind byte and their
// fields, numbers in eight bytes and texts as their length and their characters (a length below
// kLongText in one byte, otherwise kLongText and four bytes).
//   kTxRecord:  the editor line, the entry number, then per column with a value its number and its
//               text (an amount that is a number: its number plus kNumberMark, and the number's
//               eight bytes; a text the column had in the row stored before: its number plus
//               kSameMark and nothing else); one byte kRowEnd ends the row.
//   kBalRecord: the editor line, then the nine values of the Balansen insert (an empty amount or
//               mark is stored as NULL).
//   kNoteRecord: the next text of the batch's notes (a warning, or an account read): it reaches the
//               report only when every row before it was stored, as it did when rows were stored at
//               once.
constexpr char kTxRecord = 'T';
constexpr char kBalRecord = 'B';
constexpr char kNoteRecord = 'N';
constexpr unsigned char kRowEnd = 0xFF;
constexpr unsigned char kNumberMark = 0x80;
constexpr unsigned char kSameMark = 0x40;
static_assert(kColCount < kSameMark, "a column number leaves room for its marks");
static_assert(kColCount < 32, "the columns of a row fit one bit each in 32 bits");
constexpr unsigned char kLongText = 0xFF;

struct Note {
    bool account = false;  // an account read (for the batch's account list); otherwise a warning text
    std::string text;
};

struct Batch {
    std::vector<char> bytes;
    std::size_t rows = 0;     // Transactions rows among the records
    // Per balance record, in order, the Transactions rows before it: where a run of rows ends.
    std::vector<std::size_t> balanceAfter;
    std::vector<Note> notes;  // in the order of their records
    // The thread's answer: how far it came, and the warnings of the row check on the rows stored,
    // each with the number of notes before its row.
    std::vector<std::pair<std::size_t, std::string>> rowNotes;
    std::size_t notesReached = 0;
    std::int64_t rowsStored = 0;
    std::int64_t failedLine = 0;  // the editor line of the record that could not be stored; 0: none

    bool empty() const { return bytes.empty(); }
    void clear() {
        bytes.clear();
        rows = 0;
        balanceAfter.clear();
        notes.clear();
        rowNotes.clear();
        notesReached = 0;
        rowsStored = 0;
        failedLine = 0;
    }
};

void putNumber(std::vector<char>& out, std::int64_t v) {
    const std::size_t at = out.size();
    out.resize(at + 8);
    std::memcpy(out.data() + at, &v, 8);
}
void putText(std::vector<char>& out, std::string_view v) {
    const auto n = static_cast<std::uint32_t>(v.size());
    const std::size_t head = n < kLongText ? 1 : 5;
    const std::size_t at = out.size();
    out.resize(at + head + v.size());
    char* p = out.data() + at;
    if (head == 1) {
        *p = static_cast<char>(n);
    } else {
        *p = static_cast<char>(kLongText);
        std::memcpy(p + 1, &n, 4);
    }
    if (!v.empty()) std::memcpy(p + head, v.data(), v.size());
}

// The record of one entry as it is put together, in a buffer used again for every entry and then
// appended to the batch at once (the batch's vector would fill every byte it grows by with zeros
// first). The buffer always has kSpare bytes of room beyond what was asked for last: the bytes of a
// record other than its texts' characters (at most kSpare) are written without a check.
class RecordBuffer {
public:
    static constexpr std::size_t kSpare = 1 + 8 + 8 + kColCount * (1 + 8) + 1;

    // Starts the next record.
    void clear() {
        size_ = 0;
        if (capacity_ < kSpare) grow(0);
    }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    void byte(char c) { bytes_[size_++] = c; }
    void number(std::int64_t v) { put(&v, 8); }
    void real(double v) { put(&v, sizeof v); }
    // A text as putText writes it.
    void text(std::string_view v) {
        const auto n = static_cast<std::uint32_t>(v.size());
        if (size_ + 5 + v.size() + kSpare > capacity_) grow(5 + v.size());
        if (n < kLongText) {
            byte(static_cast<char>(n));
        } else {
            byte(static_cast<char>(kLongText));
            put(&n, 4);
        }
        if (!v.empty()) put(v.data(), v.size());
    }

private:
    void put(const void* from, std::size_t n) {
        std::memcpy(bytes_.get() + size_, from, n);
        size_ += n;
    }
    // Room for n more bytes and kSpare beyond them.
    void grow(std::size_t n) {
        const std::size_t capacity = std::max(2 * capacity_, std::max<std::size_t>(size_ + n + kSpare, 1024));
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
        bytes_ = std::move(bigger);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0, capacity_ = 0;
};

std::int64_t takeNumber(const char*& p) {
    std::int64_t v;
    std::memcpy(&v, p, 8);
    p += 8;
    return v;
}
std::string_view takeText(const char*& p) {
    std::uint32_t n = static_cast<unsigned char>(*p++);
    if (n == kLongText) {
        std::memcpy(&n, p, 4);
        p += 4;
    }
    const std::string_view v(p, n);
    p += n;
    return v;
}

// An insert of `rows` rows (parameters row by row).
std::string sqlInsert(std::string_view table, const std::string_view* names, std::size_t count, std::size_t rows = 1) {
    std::string sql = "INSERT INTO ";
    sql += table;
    sql += " (";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) sql += ", ";
        sql += names[i];
    }
    sql += ") VALUES ";
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r ? ", (" : "(";
        for (std::size_t i = 0; i < count; ++i) sql += i ? ", ?" : "?";
        sql += ')';
    }
    return sql;
}

constexpr std::string_view kBalansenNames[9] = {
    "StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId", "StmtElctrncSeqNb", "FileName"};

using texttool::ExactAmount;

// An amount of the format: digits with a decimal comma, at most two decimals and 15 digits, no sign
// (the side is the mark's).
constexpr texttool::AmountOptions kAmountForm = [] {
    texttool::AmountOptions o;
    o.point = false;
    o.comma = true;
    o.signAllowed = false;
    o.maxDigits = 15;
    o.maxDecimals = 2;
    return o;
}();

class Reader {
public:
    Reader(const std::filesystem::path& file, bool mt942)
        : fileName_(file.filename().string()),
          mt942_(mt942),
          rowCheck_(mt942 ? rowcheck::Format::Mt942 : rowcheck::Format::Mt940, fileName_),
          checkedColumns_(checkedColumns(rowCheck_.asked())) {}

    // The part of the run between reading the file and committing: the main loop with its failure
    // exit. Returns normally in every case but a file that cannot be read to its end (ReadFailure),
    // and then only after every row handed over was stored.
    //
    // This thread parses; the rows are stored in file order by a thread of their own (BatchPipe).
    // The warnings, the accounts read and the row count reach the report as that thread passes them,
    // so a row that cannot be stored ends the file exactly where storing them one by one would have:
    // the rows and warnings before it are kept, the ones after it are not, and the failure names its
    // line.
    void run(Db& db, FileLines& lines) {
        lines_ = &lines;
        // The progress total: the file's lines, once counted (the count may still be running).
        totalKnown_ = lines.countIfKnown() >= 0;
        if (totalKnown_) CAMTMT940::iBANKtotal = lines.count() - 1;
        CAMTMT940::sBANKstatus.set("TRAN");
        try {
            insertTx_ = db.prepare(sqlInsert("Transactions", kColNames.data(), kColNames.size()));
            insertBal_ = db.prepare(sqlInsert("Balansen", kBalansenNames, 9));
        } catch (const DbError& e) {
            reportStoreFailure(editorLine(iRegel_), e.what());
            return;
        }
        lastEntry_ = CAMTMT940::iNTRYcount;
        db_ = &db;
        // Rows stored into an empty table are tallied for the facts of the batch
        // (store/StoredRowFacts.h).
        try {
            Statement any = db.prepare("SELECT 1 FROM Transactions LIMIT 1");
            tallying_ = !any.step();
        } catch (const DbError&) {
            tallying_ = false;
        }
        pipe_.emplace([this](Batch& b) { write(b); }, [this](Batch& b) { settle(b); });
        // The thread ends with this run, whichever way it leaves.
        struct PipeEnd {
            std::optional<readers::BatchPipe<Batch>>& pipe;
            ~PipeEnd() { pipe.reset(); }
        } pipeEnd{pipe_};
        try {
            std::uint32_t iterations = 0;
            for (iRegel_ = 0; lines_->has(iRegel_); ++iRegel_) {
                if (iRegel_ == 0) iDialect_ = recogniseDialect(line(0), line(1));
                const std::string_view l = line(iRegel_);
                if (iFase_ != 4) statementColumnsKept_ = false;
                switch (iFase_) {
                    case 1: phaseAccount(l); break;
                    case 2: phaseNumber(l); break;
                    case 3: phaseOpening(l); break;
                    case 4:
                        if (tagIs(l, ":61:")) {
                            entry(l);
                        } else {
                            if (mt942_ && tagIs(l, ":13D")) creationTime(l);
                            lookAhead();
                        }
                        break;
                    case 5: phaseClosing(l); break;
                    default: break;
                }
                // A cancelled run stops here; what was read so far is stored and kept.
                if ((++iterations & 0xFFF) == 0) {
                    if (CAMTMT940::bStopRequested()) {
                        finish();
                        return;
                    }
                    if (!totalKnown_ && lines_->countIfKnown() >= 0) {
                        totalKnown_ = true;
                        CAMTMT940::iBANKtotal = lines_->count() - 1;
                    }
                }
            }
            if (!totalKnown_) CAMTMT940::iBANKtotal = lines_->count() - 1;
            reportOpenStatement();
            endCheck();
            reportBadEntryCount();
            if (lines_->has(0) && !sawStatement_)
                note(tekst(TextId::NoStatementWasFound, "In bestand %1 is geen afschrift gevonden (geen :25:-regel).",
                           {fileName_}));
            finish();
        } catch (const ReadFailure&) {
            // The caller drops the whole file, unless a row could not be stored before: then the file
            // had ended there.
            if (!flush()) {
                reportStoreFailure();
                return;
            }
            throw;
        } catch (const StoreFailed&) {
            finish();
        } catch (...) {
            note(failureText());
            finish();
        }
    }

    std::int64_t stored() const { return stored_; }
    // The tally of the rows stored, when the table was empty before them; after run().
    std::optional<StoredRowFacts::Tally> tally() const {
        if (!tallying_) return std::nullopt;
        return tally_;
    }

private:
    // Kept line i; a line past the last one is a failure of the file.
    std::string_view line(std::int64_t i) const {
        if (!lines_->has(i)) throw MissingPiece();
        return lines_->at(i);
    }
    // The number of kept line i as an editor shows it (blank lines count, the first line is 1).
    std::int64_t editorLine(std::int64_t i) const {
        try {
            return lines_->lineNumber(i);
        } catch (const std::logic_error&) {
            return i + 1;  // a line no longer held; only a failure text can ask for one
        }
    }
    static bool tagIs(std::string_view l, Tag tag) { return beginsWithTag(l, tag); }
    static char charAt(std::string_view s, std::size_t pos1) {
        return pos1 >= 1 && pos1 <= s.size() ? s[pos1 - 1] : '\0';
    }

    // ---------------------------------------------------------------- header phases

    void phaseAccount(std::string_view l) {
        if (tagIs(l, ":25:")) {
            sStmtIBAN_ = capped(trimView(mid(l, 5)), kMaxAccountLength, ":25:");
            if (iDialect_ == kTriodos) eraseFirstNoCase(sStmtIBAN_, "TRIODOSBANK/");
            if (iDialect_ == kIngAltHeader && beginsNoCase(sStmtIBAN_, "FR")) iDialect_ = kIngFrance;
            beginStatement();
            return;
        }
        // A block's end or the next block's start: the message of the last closing line has ended.
        if (isBlockEdge(l)) afterClosing_ = false;
        if (!mayBeTag(l)) return;
        // The second totals line of an MT942 message.
        if (mt942_ && afterClosing_ && (tagIs(l, ":90D") || tagIs(l, ":90C"))) {
            summary(l);
            return;
        }
        // The available balances after the closing line.
        if (!mt942_ && afterClosing_ && (tagIs(l, ":64:") || tagIs(l, ":65:"))) {
            availableBalance(l);
            return;
        }
        // An entry right after a closing line (before the next statement begins) belongs to the
        // statement just closed: it is stored with it and reported, never passed over.
        if (tagIs(l, ":61:") && afterClosing_) {
            entryWarning(TextId::Line1OfFile_501,
                         "Regel %1 van bestand %2: transactie (:61:) na het eindsaldo van het afschrift (rekening %3, "
                         "afschrift %4); de transactie is opgeslagen bij dat afschrift.",
                         {std::to_string(editorLine(iRegel_)), fileName_, sStmtIBAN_, sStmtId_});
            entry(l);
            if (iFase_ != 5) iFase_ = 1;
            return;
        }
        // A statement whose account line is missing: its number, opening balance or first entry opens
        // it without an account; its entries are stored and the missing line is reported.
        const bool number = tagIs(l, ":28:") || tagIs(l, ":28C");
        const bool opening = mt942_ ? tagIs(l, ":34F") : (tagIs(l, ":60F") || tagIs(l, ":60M"));
        const bool entryLine = tagIs(l, ":61:");
        if (number || opening || entryLine) {
            sStmtIBAN_.clear();
            if (!number) sStmtId_.clear();
            beginStatement();
            note(tekst(TextId::Line1OfFile_500,
                       "Regel %1 van bestand %2: afschrift zonder rekeningregel (:25:); de transacties van dit "
                       "afschrift zijn opgeslagen zonder rekening.",
                       {std::to_string(statementStart_), fileName_}));
            if (number) {
                phaseNumber(l);
            } else if (opening) {
                iFase_ = 3;
                phaseOpening(l);
            } else {
                sStmtCcy_.clear();
                registerAccount();
                iFase_ = 4;
                entry(l);
            }
            return;
        }
        if (tagIs(l, ":20:")) afterClosing_ = false;
        if (tagIs(l, ":20:")) {
            if (mt942_) sStmtCreDtTm_.clear();  // each report has its own ":13D:"
            if (iDialect_ == kIng) {
                sStmtCreDtTm_ = sConvDatumMT940(mid(l, 6, 6), "");
            } else if (iDialect_ == kRabobank) {
                sStmtCreDtTm_ = sConvDatumMT940(l.size() > 6 ? l.substr(l.size() - 6) : l, "");
            }
        }
    }

    // The account line (or what stands in for a missing one) opens a statement.
    void beginStatement() {
        endCheck();
        check_.begin(fileName_, sStmtIBAN_, "");
        closed_ = false;
        iFase_ = 2;
        sawStatement_ = true;
        afterClosing_ = false;
        statementStart_ = editorLine(iRegel_);
        reportedStatement_ = false;
    }

    void phaseNumber(std::string_view l) {
        if (tagIs(l, ":28:") || tagIs(l, ":28C")) {
            sStmtId_ = capped(trimView(tagIs(l, ":28:") ? mid(l, 5) : mid(l, 6)), kMaxStatementIdLength, ":28C:");
            check_.setStatement(sStmtId_);
            iFase_ = 3;
            return;
        }
        // Statement content before any statement number: the statement cannot be read.
        if (tagIs(l, ":60F") || tagIs(l, ":60M") || tagIs(l, ":61:") || tagIs(l, ":62F") || tagIs(l, ":62M") ||
            tagIs(l, ":34F") || tagIs(l, ":90D") || tagIs(l, ":90C"))
            reportMissing(false);
        // The next statement's account line: the incomplete statement is reported and the new one
        // read with its own account, never under the account of the one before.
        if (tagIs(l, ":25:")) {
            reportMissing(false);
            phaseAccount(l);
        }
    }

    void phaseOpening(std::string_view l) {
        if (!mt942_ && (tagIs(l, ":60F") || tagIs(l, ":60M"))) {
            // A currency that is no currency code is none: the rows are not stored in it. A code written
            // in small letters is the code in capitals.
            const std::string_view currency = mid(l, 13, 3);
            sStmtCcy_ = stmtcheck::isCurrencyCode(currency) ? rowcheck::currencyCode(currency) : std::string();
            registerAccount();
            balance("PRCD", l, stmtcheck::BalanceKind::Opening,
                    tagIs(l, ":60M") ? stmtcheck::Page::ContinuesBefore : stmtcheck::Page::None);
            iFase_ = 4;
            if (hasNext()) lookAhead();
            return;
        }
        if (mt942_ && tagIs(l, ":34F")) {
            sStmtCcy_ = rowcheck::currencyCode(mid(l, 6, 3));
            registerAccount();
            iFase_ = 4;
            if (hasNext()) lookAhead();
            return;
        }
        if (tagIs(l, ":61:") || (!mt942_ && (tagIs(l, ":62F") || tagIs(l, ":62M"))) ||
            (mt942_ && (tagIs(l, ":90D") || tagIs(l, ":90C"))))
            reportMissing(true);
        if (tagIs(l, ":25:")) {
            reportMissing(true);
            phaseAccount(l);
        }
    }

    // A statement field is copied into every row of its statement: one far beyond the length the
    // format allows (35 characters for the account, 5/5 digits for the number) is cut to a sane length
    // and reported, so a small crafted file cannot blow up the data database.
    static constexpr std::size_t kMaxAccountLength = 70;
    static constexpr std::size_t kMaxStatementIdLength = 35;
    std::string capped(std::string_view value, std::size_t max, std::string_view tag) {
        if (value.size() <= max) return std::string(value);
        note(tekst(TextId::Line1OfFile_442,
                   "Regel %1 van bestand %2: het veld %3 is langer dan %4 tekens en is ingekort.",
                   {std::to_string(editorLine(iRegel_)), fileName_, tag, std::to_string(max)}));
        return std::string(value.substr(0, max));
    }

    // A balance line (":60F:C230315EUR100,00"): mark, date, currency, amount. An amount that is no
    // amount of the format, or a mark other than C or D, is reported and the balance stored without
    // amount (and, for the mark, without mark): never as 0.00, never as the other side. A currency that
    // is not three letters makes the balance unreadable (":62F:C020315105000,00" has none): it is
    // stored without amount and currency, and the statement check reports it. A date that is not six
    // digits is stored empty. The statement check gets the balance with its kind and page.
    void balance(std::string_view tp, std::string_view l, stmtcheck::BalanceKind kind, stmtcheck::Page page) {
        const std::int64_t line = editorLine(iRegel_);
        const char mark = upperAscii(charAt(l, 6));
        std::string_view sign = mark == 'C' ? "CRDT" : mark == 'D' ? "DBIT" : "";
        const std::string_view currency = mid(l, 13, 3);
        const bool currencyRead = stmtcheck::isCurrencyCode(currency);
        const std::string_view rawAmount = mid(l, 16);
        const std::optional<texttool::Amount> amount = texttool::readAmount(rawAmount, kAmountForm);
        std::string amt;
        std::optional<ExactAmount> stored;
        if (sign.empty()) {
            entryWarning(TextId::Line1OfFile_502,
                         "Regel %1 van bestand %2: de credit/debet-aanduiding ontbreekt of is onbekend ('%3'); "
                         "opgeslagen zonder bedrag en zonder aanduiding.",
                         {std::to_string(line), fileName_, std::string(trimView(mid(l, 6, 20)))});
        } else if (!currencyRead) {
            // Reported by the statement check below.
        } else if (!amount) {
            reportAmount(line, rawAmount);
        } else {
            amt = amount->exact.text();
            stored = mark == 'D' ? -amount->exact : amount->exact;
        }
        const std::string_view rawDate = mid(l, 7, 6);
        std::string dt;
        if (checkedDate(line, rawDate, 6)) {
            dt = sConvDatumMT940(rawDate, "");
            checkCalendarDate(line, rawDate, dt);
        }
        // The balance's own currency (the statement's, written alike, as the statement writes it).
        const std::string_view ccy = !currencyRead                       ? std::string_view()
                                     : textEquals(currency, sStmtCcy_) ? std::string_view(sStmtCcy_)
                                                                       : currency;
        storeBalance(tp, amt, ccy, sign, dt);
        stmtcheck::Balance b;
        b.kind = kind;
        b.label = l.substr(0, 5);
        b.written = trimView(mid(l, 6));
        b.amount = stored;
        b.currency = currency;
        b.page = page;
        check_.balance(b);
    }

    // An available balance after the closing line (":64:C230315EUR100,00", ":65:..."): not stored;
    // the statement check compares its currency.
    void availableBalance(std::string_view l) {
        const char mark = upperAscii(charAt(l, 5));
        stmtcheck::Balance b;
        b.label = l.substr(0, 4);
        b.written = trimView(mid(l, 5));
        b.currency = mid(l, 12, 3);
        b.hasSide = mark == 'C' || mark == 'D';
        check_.balance(b);
    }

    void reportAmount(std::int64_t line, std::string_view amount) {
        entryWarning(TextId::Line1OfFile,
                     "Regel %1 van bestand %2: het bedrag '%3' is geen geldig bedrag en is niet opgeslagen.",
                     {std::to_string(line), fileName_, std::string(trimView(amount).substr(0, 40))});
    }

    // Whether a date field holds `digits` digits; reported (stored without the date) when it does
    // not. Whether the digits make a calendar date is checked once the date is whole.
    bool checkedDate(std::int64_t line, std::string_view raw, std::size_t digits) {
        bool ok = raw.size() == digits;
        for (std::size_t k = 0; ok && k < digits; ++k) ok = raw[k] >= '0' && raw[k] <= '9';
        if (!ok) reportNoDate(line, raw);
        return ok;
    }
    void reportNoDate(std::int64_t line, std::string_view raw) {
        entryWarning(TextId::Line1OfFile_503, "Regel %1 van bestand %2: '%3' is geen datum; opgeslagen zonder datum.",
                     {std::to_string(line), fileName_, std::string(raw)});
    }
    void checkCalendarDate(std::int64_t line, std::string_view raw, std::string_view stored) {
        if (!camtrow::isCalendarDate(stored)) reportNoCalendarDate(line, raw, stored);
    }
    void reportNoCalendarDate(std::int64_t line, std::string_view raw, std::string_view stored) {
        entryWarning(TextId::Line1OfFile_504,
                     "Regel %1 van bestand %2: de datum '%3' bestaat niet; opgeslagen zoals geschreven (%4).",
                     {std::to_string(line), fileName_, std::string(raw), stored});
    }

    // A date of the statement line as stored (sConvDatumMT940), in a buffer of the reader's own: valid
    // until the next date is asked for.
    std::string_view statementDate(std::string_view raw, std::string_view reference) {
        if (convDatumInto(raw, reference, date_)) return {date_, sizeof date_};
        dateText_ = sConvDatumMT940(raw, reference);
        return dateText_;
    }

    // A warning about one entry or balance; after kMaxBadEntryReports of them the rest are only
    // counted (reportBadEntryCount).
    void entryWarning(TextId id, const char* fallback, std::initializer_list<std::string_view> args) {
        if (++badEntries_ > kMaxBadEntryReports) return;
        note(tekst(id, fallback, args));
    }
    void entryWarning(std::string text) {
        if (++badEntries_ > kMaxBadEntryReports) return;
        note(std::move(text));
    }

    void registerAccount() {
        // The currency may follow the account after a blank (Rabobank: ":25:NL..IBAN EUR"); the
        // blank goes with it.
        if (!sStmtCcy_.empty()) {
            eraseFirstNoCase(sStmtIBAN_, sStmtCcy_);
            sStmtIBAN_ = std::string(trimView(sStmtIBAN_));
        }
        note(sStmtIBAN_, true);
        check_.setAccount(sStmtIBAN_);
    }

    // A statement whose number or opening balance is missing is passed over; say so once per statement.
    void reportMissing(bool opening) {
        if (reportedStatement_) return;
        reportedStatement_ = true;
        const std::string from = std::to_string(statementStart_);
        if (!opening) {
            note(
                tekst(TextId::StatementWithoutAStatement,
                      "Afschrift zonder afschriftnummer (:28: of :28C:) in bestand %1, rekening %2, vanaf regel %3: de "
                      "regels van dit afschrift zijn niet ingelezen.",
                      {fileName_, sStmtIBAN_, from}));
        } else if (!mt942_) {
            note(tekst(
                TextId::StatementWithoutAnOpening,
                "Afschrift zonder beginsaldo (:60F: of :60M:) in bestand %1, rekening %2, vanaf regel %3: de regels "
                "van dit afschrift zijn niet ingelezen.",
                {fileName_, sStmtIBAN_, from}));
        } else {
            note(tekst(
                TextId::MessageWithoutA34F,
                "Bericht zonder :34F:-regel in bestand %1, rekening %2, vanaf regel %3: de regels van dit bericht "
                "zijn niet ingelezen.",
                {fileName_, sStmtIBAN_, from}));
        }
    }

    void reportBadEntryCount() {
        if (badEntries_ <= kMaxBadEntryReports) return;
        note(tekst(TextId::File12More_505,
                   "Bestand %1: nog %2 meldingen over transacties en saldi zijn niet afzonderlijk genoemd.",
                   {fileName_, std::to_string(badEntries_ - kMaxBadEntryReports)}));
    }

    // At the end of the file: a statement that stopped in its header is reported as well.
    void reportOpenStatement() {
        if (iFase_ == 2)
            reportMissing(false);
        else if (iFase_ == 3)
            reportMissing(true);
        else if (iFase_ == 4 && !mt942_ && !closed_)
            reportMissingClosing();
    }

    // ---------------------------------------------------------------- entries

    void entry(std::string_view l) {
        row_.clear();
        // Only this thread counts while it reads (a window merely looks): plain stores, not locked
        // increments, which would wait for every write of the row before to leave the core.
        entryNumber_ = CAMTMT940::iNTRYcount.load(std::memory_order_relaxed) + 1;
        CAMTMT940::iNTRYcount.store(entryNumber_, std::memory_order_relaxed);
        CAMTMT940::iBANKcurrent.store(CAMTMT940::iBANKcurrent.load(std::memory_order_relaxed) + 1,
                                      std::memory_order_relaxed);
        // The statement's columns are those of the entry before as long as no line outside the
        // entries was read (statementColumnsKept_): they keep their texts, unchanged, unread.
        static constexpr Col kStatementColumns[] = {StmtId,      StmtElctrncSeqNb, StmtIBAN, StmtCcy,
                                                    StmtCreDtTm, Details,          FileName};
        if (statementColumnsKept_) {
            for (const Col c : kStatementColumns) row_.keep(c);
        } else {
            row_.set(StmtId, sStmtId_);
            row_.set(StmtElctrncSeqNb, sStmtId_);
            row_.set(StmtIBAN, sStmtIBAN_);
            row_.set(StmtCcy, sStmtCcy_);
            row_.set(StmtCreDtTm, sStmtCreDtTm_);
            row_.set(Details, "false");
            row_.set(FileName, fileName_);
            statementColumnsKept_ = true;
        }
        stmtLine_.assign(l);
        info_.clear();

        // The statement line: value date (YYMMDD), optional entry date (MMDD), debit/credit mark,
        // optional funds code (one letter), amount, transaction type (S, N or F and three characters).
        const std::int64_t lineNo = editorLine(iRegel_);
        const std::size_t s = charAt(l, 5) == ' ' ? 1 : 0;
        const std::string_view booking = mid(l, 5 + s, 6);
        const bool bookingOk = checkedDate(lineNo, booking, 6);
        if (bookingOk) {
            row_.set(BookgDt, statementDate(booking, ""));
            checkCalendarDate(lineNo, booking, row_.get(BookgDt));
        }
        std::size_t p;
        const char second = charAt(l, 11 + s);
        if (second >= '0' && second <= '9') {
            const std::string_view value = mid(l, 11 + s, 4);
            if (checkedDate(lineNo, value, 4) && bookingOk) {
                row_.set(ValDt, statementDate(value, row_.get(BookgDt)));
                checkCalendarDate(lineNo, value, row_.get(ValDt));
            }
            p = 15 + s;
        } else {
            if (bookingOk) row_.set(ValDt, row_.get(BookgDt));
            p = 11 + s;
        }
        // C and D; RC and RD reverse a credit (a debit) and a debit (a credit); MT942 also has EC
        // and ED for expected entries. Without a mark the format knows, the side is unknown: the
        // amount is not read at all (the digits after a missing mark are no amount of their own).
        const char m1 = upperAscii(charAt(l, p));
        const char m2 = upperAscii(charAt(l, p + 1));
        std::string_view indicator;
        std::size_t markLength = 1;
        if (m1 == 'C' || m1 == 'D') {
            indicator = m1 == 'C' ? "CRDT" : "DBIT";
        } else if ((m1 == 'R' || (mt942_ && m1 == 'E')) && (m2 == 'C' || m2 == 'D')) {
            indicator = (m2 == 'C') == (m1 == 'E') ? "CRDT" : "DBIT";
            markLength = 2;
        } else {
            markLength = 0;
        }
        const std::string_view mark = mid(l, p, markLength);
        std::copy(mark.begin(), mark.end(), markText_);
        mark_ = std::string_view(markText_, mark.size());
        entryCounted_ = markLength != 0;
        entrySide_ = indicator == "CRDT" ? stmtcheck::Side::Credit : stmtcheck::Side::Debit;
        entryAmount_.reset();
        amountNumber_.reset();
        if (markLength == 0) {
            entryWarning(TextId::Line1OfFile_502,
                         "Regel %1 van bestand %2: de credit/debet-aanduiding ontbreekt of is onbekend ('%3'); "
                         "opgeslagen zonder bedrag en zonder aanduiding.",
                         {std::to_string(lineNo), fileName_, mid(l, p, 20)});
        } else {
            row_.set(CdtDbtInd, indicator);
            std::size_t q = p + markLength;
            if (isAsciiLetter(charAt(l, q))) ++q;  // the funds code
            // The amount ends where the transaction type begins; anything else after its digits
            // (a third decimal, an exponent, a point, a letter) makes it no amount of the format.
            const std::string_view rest = mid(l, q);
            std::size_t end = 0;
            const bool amountOk = plainAmountAt(rest, end) &&
                                  (end == rest.size() || isTypeLetter(rest[end]) || trimView(rest.substr(end)).empty());
            const std::optional<texttool::Amount> amount =
                amountOk ? texttool::readAmount(rest.substr(0, end), kAmountForm) : std::nullopt;
            if (amount) {
                entryAmount_ = amount->exact;
                // Stored as the number its text gives, without writing the text (a million entries).
                amountNumber_ = sqlNumberOfAmount(amount->exact);
                row_.set(Amt, amountNumber_ ? std::string_view() : std::string_view(amount->exact.text()));
            } else {
                std::size_t stop = end;
                while (stop < rest.size() && !isTypeLetter(rest[stop])) ++stop;
                reportAmount(lineNo, rest.substr(0, stop));
            }
        }

        // Supplementary details: one line without a tag right after the statement line (never the
        // end of the message's block or the start of the next).
        if (hasNext()) {
            const std::string_view next = line(iRegel_ + 1);
            if ((next.empty() || next[0] != ':') && !isBlockEdge(next)) {
                ++iRegel_;
                const std::string_view details = trimView(next);
                switch (iDialect_) {
                    case kRabobank: row_.set(PartyIBAN, details); break;
                    case kIng:
                    case kIngAltHeader: info_.assign(details); break;
                    case kAsnSns: row_.set(PartyNm, details); break;
                    default: break;
                }
            }
        }
        const std::string_view separator = (iDialect_ == kAsnSns || iDialect_ == kTriodos) ? "|" : "";

        // The information text: the ":86:" line and every line up to the next entry, the closing
        // line or the next statement. Lines that come before the ":86:" field (a bank's own tag such
        // as ":NS:", or a typo) never cost the entry: they are kept after the information text, out
        // of the way of the dialect's interpretation.
        std::string before;
        std::string_view following;  // the line after the one read last, as looked at
        if (hasNext() && !endsEntry(following = line(iRegel_ + 1))) {
            bool inInformation = false;
            while (true) {
                ++iRegel_;
                const std::string_view l2 = following;  // line(iRegel_), no other line asked for since
                if (!inInformation && tagIs(l2, ":86:")) inInformation = true;
                std::string& target = inInformation ? info_ : before;
                if (!separator.empty()) target += separator;
                target += l2;
                // The file may end with the entry's last information line.
                if (!hasNext() || endsGathering(following = line(iRegel_ + 1))) break;
            }
        }

        interpretInfo(iDialect_, info_, mark_, row_);
        // The dialect's interpretation took the separators out of the information text; the lines
        // before it lose theirs too.
        if (!separator.empty()) std::erase(before, separator[0]);
        info_ += before;
        row_.set(AddtlNtryInf, info_);

        // The entry has ended: at the next entry, the closing line or the next statement, or at the
        // end of the file (a file cut after its last entry; the missing closing line is reported).
        storeEntry();
        lookAhead();
    }

    static bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    static char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
    // The first letter of a transaction type: S (SWIFT), N (not SWIFT) or F (first advice).
    static bool isTypeLetter(char c) {
        c = upperAscii(c);
        return c == 'S' || c == 'N' || c == 'F';
    }

    // An amount of the format at the start of s: digits with at most one decimal comma and at most
    // two decimals (",5" is 0.50), at least one and at most 15 digits. end is where the digits and
    // the comma stop; what may follow is the caller's to judge.
    static bool plainAmountAt(std::string_view s, std::size_t& end) {
        std::size_t i = 0;
        int digits = 0, decimals = 0;
        bool comma = false;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            if (c >= '0' && c <= '9') {
                ++digits;
                if (comma) ++decimals;
            } else if (c == ',' && !comma) {
                comma = true;
            } else {
                break;
            }
        }
        end = i;
        return digits > 0 && digits <= 15 && decimals <= 2;
    }

    bool hasNext() const { return lines_->has(iRegel_ + 1); }

    // MT942 messages may leave out the summary lines ":90D:"/":90C:"; such a message ends at the
    // trailer of its block ("-}", or "-" alone) or at the reference line ":20:" of the next message.
    bool endsMt942Message(std::string_view l) const {
        return tagIs(l, ":90D") || tagIs(l, ":90C") || tagIs(l, ":20:") || isMessageEnd(l);
    }
    // MT940: the account or reference line of the next statement ends a statement whose closing
    // line is missing.
    bool startsNextStatement(std::string_view l) const { return !mt942_ && (tagIs(l, ":20:") || tagIs(l, ":25:")); }
    // Whether the line can begin with one of the tags above: every one starts with ":" or "-".
    static bool mayBeTag(std::string_view l) { return !l.empty() && (l[0] == ':' || l[0] == '-'); }
    // MT940: the lines that follow a closing line (available balances, the end of the block) end the
    // information of an entry that stands after the closing line.
    bool closesMt940Message(std::string_view l) const {
        return tagIs(l, ":62F") || tagIs(l, ":62M") || tagIs(l, ":64:") || tagIs(l, ":65:") || isMessageEnd(l);
    }
    // The end of a message's text: "-}" closing its block, or a "-" on a line of its own, as files
    // without the blocks' braces write it (no line of a field's text begins with "-").
    static bool isMessageEnd(std::string_view l) {
        return tagIs(l, "-}") || (!l.empty() && l[0] == '-' && trimView(l.substr(1)).empty());
    }
    // A line that ends the block of a message or begins the next one ("{1:...").
    static bool isBlockEdge(std::string_view l) { return !l.empty() && (l[0] == '{' || isMessageEnd(l)); }
    bool endsGathering(std::string_view l) const {
        if (isBlockEdge(l)) return true;
        if (!mayBeTag(l)) return false;
        if (tagIs(l, ":61:") || startsNextStatement(l)) return true;
        return mt942_ ? endsMt942Message(l) : closesMt940Message(l);
    }
    bool endsEntry(std::string_view l) const {
        if (isBlockEdge(l)) return true;
        if (!mayBeTag(l)) return false;
        if (tagIs(l, ":61:") || startsNextStatement(l)) return true;
        return mt942_ ? (tagIs(l, ":62F") || endsMt942Message(l)) : closesMt940Message(l);
    }

    // Packs the entry for the storing thread; columns that were not set stay NULL.
    void storeEntry() {
        RecordBuffer& out = record_;
        out.clear();
        out.byte(kTxRecord);
        out.number(editorLine(iRegel_));
        out.number(entryNumber_);
        // The columns set, in the order of their numbers.
        for (Row::Columns set = row_.setColumns() & ~Row::bit(NTRYcount); set != 0; set &= set - 1) {
            const int c = std::countr_zero(set);
            const Col col = static_cast<Col>(c);
            if (col == Amt && amountNumber_) {
                out.byte(static_cast<char>(c | kNumberMark));
                out.real(*amountNumber_);
                continue;
            }
            // The storing thread still holds a text of the row it stored before (never an amount,
            // which it may hold as a number).
            if (col != Amt && row_.sameAsStored(col)) {
                out.byte(static_cast<char>(c | kSameMark));
                continue;
            }
            out.byte(static_cast<char>(c));
            out.text(row_.get(col));
        }
        out.byte(static_cast<char>(kRowEnd));
        Batch& batch = pipe_->filling();
        batch.bytes.insert(batch.bytes.end(), out.data(), out.data() + out.size());
        row_.markStored();
        if (entryCounted_) check_.stored(entrySide_, entryAmount_);
        if (++batch.rows >= kBatchRows) handOver();
    }

    // Hands the batch being filled to the storing thread; a failure of that thread ends the file.
    void handOver() {
        std::string message;
        const bool ok = pipe_->handOver(message);
        drain();
        if (!ok) throw StoreFailed{};
    }

    // ---------------------------------------------------------------- statement end

    // Moves to the closing phase when the line after the current one opens the closing part.
    // At the end of the file nothing is looked at; the open statement is reported when the loop ends.
    // The next statement's ":20:" or ":25:" line ends a statement without closing line: it is
    // reported and the next statement read from its own header.
    void lookAhead() {
        if (!hasNext()) return;
        const std::string_view next = line(iRegel_ + 1);
        if (!mayBeTag(next)) return;
        if (mt942_ ? endsMt942Message(next) : (tagIs(next, ":62F") || tagIs(next, ":62M"))) {
            iFase_ = 5;
        } else if (startsNextStatement(next)) {
            // An entry after the closing line is followed by the next statement: the statement has
            // its closing balance.
            if (!closed_) reportMissingClosing();
            iFase_ = 1;
        }
    }

    void reportMissingClosing() {
        note(tekst(
            TextId::StatementWithoutClosingBalance,
            "Afschrift zonder eindsaldo (:62F: of :62M:) in bestand %1, rekening %2, vanaf regel %3: de transacties "
            "zijn ingelezen, het eindsaldo ontbreekt.",
            {fileName_, sStmtIBAN_, std::to_string(statementStart_)}));
    }

    void phaseClosing(std::string_view l) {
        if (!mt942_ && (tagIs(l, ":62F") || tagIs(l, ":62M"))) {
            balance("CLBD", l, stmtcheck::BalanceKind::Closing,
                    tagIs(l, ":62M") ? stmtcheck::Page::ContinuedAfter : stmtcheck::Page::None);
            closed_ = true;
            iFase_ = 1;
            afterClosing_ = true;
        } else if (mt942_ && (tagIs(l, ":90D") || tagIs(l, ":90C"))) {
            summary(l);
            iFase_ = 1;
            afterClosing_ = true;
        } else if (mt942_ && isMessageEnd(l)) {
            iFase_ = 1;
        } else if (mt942_ && tagIs(l, ":20:")) {
            iFase_ = 1;
            phaseAccount(l);  // the next message's reference line
        }
    }

    // An MT942's date-time indication (":13D:2310101200+0200", YYMMDDHHMM and the offset from UTC) is
    // the report's creation time: stored with its entries as "2023-10-10T12:00:00+02:00", so that two
    // reports of one number made at different times stay two. A line not of that form changes nothing.
    void creationTime(std::string_view l) {
        const std::string_view v = trimView(mid(l, 6));
        if (v.size() != 15 || (v[10] != '+' && v[10] != '-')) return;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (i != 10 && (v[i] < '0' || v[i] > '9')) return;
        const std::string date = sConvDatumMT940(v.substr(0, 6), "");
        sStmtCreDtTm_ = date + 'T' + std::string(v.substr(6, 2)) + ':' + std::string(v.substr(8, 2)) + ":00" +
                        std::string(v.substr(10, 3)) + ':' + std::string(v.substr(13, 2));
        statementColumnsKept_ = false;
    }

    // An MT942 totals line (":90D:2EUR6,25"): the number and the sum of the message's debit (D) or
    // credit (C) entries, which the entries stored must match. One that cannot be read is reported.
    void summary(std::string_view l) {
        const std::string_view rest = mid(l, 6);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        const std::string_view currency = rest.substr(digits, 3);
        const bool currencyOk =
            currency.size() == 3 && isAsciiLetter(currency[0]) && isAsciiLetter(currency[1]) && isAsciiLetter(currency[2]);
        const std::optional<texttool::Amount> sum =
            currencyOk ? texttool::readAmount(rest.substr(digits + 3), kAmountForm) : std::nullopt;
        if (digits == 0 || digits > 15 || !sum) {
            entryWarning(TextId::Line1OfFile_922,
                         "Regel %1 van bestand %2: de totaalregel '%3' is niet te lezen; aantal en som van de posten "
                         "aan die kant zijn niet gecontroleerd.",
                         {std::to_string(editorLine(iRegel_)), fileName_, trimView(l).substr(0, 40)});
            return;
        }
        const auto side = upperAscii(charAt(l, 4)) == 'C' ? stmtcheck::Side::Credit : stmtcheck::Side::Debit;
        std::int64_t count = 0;
        for (std::size_t k = 0; k < digits; ++k) count = count * 10 + (rest[k] - '0');
        check_.expectCount(side, count);
        check_.expectSum(side, sum->exact);
    }

    // The statement being read has ended (the next one begins, or the file ends): what was stored of
    // it is compared with its totals, a difference reported.
    void endCheck() {
        if (!check_.begun()) return;
        for (std::string& warning : check_.finish()) entryWarning(std::move(warning));
    }

    void storeBalance(std::string_view tp, std::string_view amt, std::string_view ccy, std::string_view sign,
                      std::string_view dt) {
        Batch& batch = pipe_->filling();
        batch.balanceAfter.push_back(batch.rows);
        std::vector<char>& out = batch.bytes;
        out.push_back(kBalRecord);
        putNumber(out, editorLine(iRegel_));
        for (const std::string_view v :
             {std::string_view(sStmtIBAN_), tp, amt, ccy, sign, dt, std::string_view(sStmtId_),
              std::string_view(sStmtId_), std::string_view(fileName_)})
            putText(out, v);
    }

    // A warning, or an account read, in its place among the rows.
    void note(std::string text, bool account = false) {
        Batch& batch = pipe_->filling();
        batch.bytes.push_back(kNoteRecord);
        batch.notes.push_back(Note{account, std::move(text)});
    }

    // Hands the last rows to the storing thread and waits until they are stored; false when a row
    // could not be stored (what came before it has then reached the report).
    bool flush() {
        std::string message;
        const bool ok = pipe_->handOver(message) && pipe_->waitIdle(message);
        drain();
        if (!ok) storeMessage_ = message;
        return ok;
    }
    // flush(), reporting a row that could not be stored; then the rows the row check did not tell one
    // by one.
    void finish() {
        if (!flush()) reportStoreFailure();
        std::string message;
        pipe_->waitIdle(message);  // the storing thread has let go of the row check
        for (std::string& w : rowCheck_.finish()) appendError(w);
    }

    // Takes what the storing thread passed on: the notes of the rows stored, in order, and their count.
    void drain() {
        std::vector<Note> notes;
        std::int64_t stored = 0;
        pipe_->locked([&] {
            notes.swap(passedNotes_);
            stored = passedRows_;
            passedRows_ = 0;
            if (failedLine_ != 0) {
                storeLine_ = failedLine_;
                storeEntryNumber_ = failedEntry_;
            }
        });
        CAMTMT940::iDETAILcount += stored;
        stored_ += stored;
        for (Note& n : notes) {
            if (n.account)
                CAMTMT940::sIBANread.addUnique(n.text);
            else
                appendError(n.text);
        }
    }

    void reportStoreFailure() {
        // The entries read after the one that could not be stored were never part of the file's rows.
        if (storeEntryNumber_ < CAMTMT940::iNTRYcount) {
            const std::int64_t unread = CAMTMT940::iNTRYcount - storeEntryNumber_;
            CAMTMT940::iNTRYcount -= unread;
            CAMTMT940::iBANKcurrent -= unread;
        }
        reportStoreFailure(storeLine_, storeMessage_);
    }
    // A row that could not be stored is told once the file's transaction has ended: whether the
    // rows before it were kept depends on its commit (a full disk takes the whole file back).
    void reportStoreFailure(std::int64_t line, const std::string& what) {
        if (!storeFailure_) storeFailure_ = StoreFailure{line, what};
    }

public:
    // Tells the row that could not be stored, if any: kept true when the file's transaction was
    // committed (the rows before it are in the data set), false when nothing of the file was kept.
    // Answers whether there was one.
    bool reportStoredOrLost(bool kept) {
        if (!storeFailure_) return false;
        if (kept)
            appendError(tekst(TextId::ErrorWhileStoringFile,
                              "Fout bij het opslaan van bestand %1 in de database (regel %2): %3. De eerder ingelezen "
                              "regels van dit bestand zijn bewaard.",
                              {fileName_, std::to_string(storeFailure_->line), storeFailure_->what}));
        else
            appendError(tekst(TextId::StoringFile1Failed,
                              "Fout bij het opslaan van bestand %1 in de database: %2. Van dit bestand is niets "
                              "bewaard; de geopende gegevens zijn ongewijzigd.",
                              {fileName_, storeFailure_->what}));
        storeFailure_.reset();
        return true;
    }

private:
    struct StoreFailure {
        std::int64_t line;
        std::string what;
    };
    std::optional<StoreFailure> storeFailure_;

    // ---------------------------------------------------------------- the storing thread

    // Stores the batch's records in order; at the first that cannot be stored, notes its line and throws.
    //
    // Transactions rows are stored kGroupRows at a time by one statement of that many rows (a
    // statement run costs SQLite far more than binding a row), as long as that many follow before the
    // next balance (stored in its place) or the batch's end; the others go one by one. A group that
    // cannot be stored is taken back whole by SQLite and taken again row by row, so that the row
    // refused is found and ends the file exactly where it would have one by one.
    void write(Batch& b) {
        const char* p = b.bytes.data();
        const char* const end = p + b.bytes.size();
        failingLine_ = 0;
        std::size_t rowsTaken = 0;  // Transactions rows
        std::size_t balances = 0;   // balance records
        try {
            while (p < end) {
                const char kind = *p++;
                if (kind == kNoteRecord) {
                    // A note is reached once every row before it is stored.
                    if (grouped_ == 0)
                        ++b.notesReached;
                    else
                        ++group_[grouped_ - 1].notesAfter;
                    continue;
                }
                const std::int64_t line = takeNumber(p);
                if (kind == kTxRecord) {
                    ++rowsTaken;
                    if (grouped_ == 0) {
                        const std::size_t runEnd = balances < b.balanceAfter.size() ? b.balanceAfter[balances] : b.rows;
                        if (runEnd + 1 - rowsTaken < kGroupRows || !groupReady()) {
                            storeRow(b, p, line);
                            continue;
                        }
                        groupText_ = text_;
                        groupKind_ = lastKind_;
                        groupFit_ = fit_;
                    }
                    PendingRow& row = group_[grouped_];
                    row.line = line;
                    row.at = p;
                    row.notesAfter = 0;
                    try {
                        takeRow<true>(p, insertGroup_, groupBound_[grouped_],
                                      static_cast<int>(grouped_) * groupWidth_ + 1, row);
                    } catch (...) {
                        // Texts the batch does not hold, or a text SQLite does not take: the rows
                        // before are stored first, as they were read first.
                        groupBound_[grouped_].fill(Binding{});
                        storeOneByOne(b, grouped_ + 1, 0);
                        throw;
                    }
                    if (widen_ != 0) {
                        // A column the group's statement leaves out: the group so far goes one by
                        // one, the next ones have the column as well.
                        storeOneByOne(b, grouped_ + 1, 0);
                        groupColumns_ |= widen_;
                        widen_ = 0;
                        insertGroup_ = Statement();
                        for (RowBindings& bound : groupBound_) bound.fill(Binding{});
                        continue;
                    }
                    if (++grouped_ == kGroupRows) storeGroup(b);
                } else {
                    ++balances;
                    storeOneByOne(b, grouped_, 0);
                    failingLine_ = line;
                    writeBalance(p);
                }
            }
            storeOneByOne(b, grouped_, 0);
            // Texts are bound in place in the batch's bytes; before the batch goes back to the
            // reader, the ones the next rows may repeat are copied out.
            keepBoundTexts();
        } catch (...) {
            b.failedLine = failingLine_ > 0 ? failingLine_ : 1;
            grouped_ = 0;
            forgetBatchTexts();
            throw;
        }
    }

    // A row taken from a batch and not yet stored: where it lies, and what the tally needs of it.
    struct PendingRow {
        std::int64_t line = 0;
        std::int64_t entry = 0;
        const char* at = nullptr;    // its entry number in the batch's bytes
        std::size_t notesAfter = 0;  // the notes between this row and the next
        std::optional<std::string_view> side, details, booked, currency;
        std::optional<double> amount;
        bool amountText = false;
        std::string lacks;  // the row check's warning; empty when the row holds every field asked
    };

    // What a parameter of an insert is bound to. A text is bound where it lies (in the batch's bytes
    // or in held_, which stay while the batch is stored), so the same place and length are the same
    // text and need no new binding; a place since reused holds the row's text as well, and it is read
    // only when the statement runs. A text bound while this batch is stored (the same `batch`) still
    // lies where it was bound, and may be compared with the row's.
    enum class BoundAs : unsigned char { Other, Null, Text };  // Other: a number, or nothing known
    struct Binding {
        BoundAs as = BoundAs::Other;
        std::uint32_t batch = 0;
        const char* data = nullptr;
        std::size_t size = 0;
    };
    using RowBindings = std::array<Binding, kColCount>;

    // Rows of a group compare texts as well: a slot is bound again only when its row's text differs
    // from what it held (the one-row insert follows text_, which changes only with the text).
    template <bool Group>
    void bindText(Statement& insert, Binding& bound, int index, std::string_view v) const {
        if (bound.as == BoundAs::Text && bound.size == v.size() &&
            (bound.data == v.data() || v.empty() ||
             (Group && bound.batch == batchNumber_ && std::memcmp(bound.data, v.data(), v.size()) == 0)))
            return;
        bound.as = BoundAs::Other;
        insert.bindStatic(index, v);
        bound = Binding{BoundAs::Text, batchNumber_, v.data(), v.size()};
    }

    // Takes the next row from the batch and binds it to the parameters of insert from `first` on.
    // Rows stored one by one in a row need not look at the texts they repeat: the one-row insert is
    // bound to them already (rowFollows_).
    template <bool Group>
    void takeRow(const char*& p, Statement& insert, RowBindings& bound, int first, PendingRow& row) {
        const bool careful = Group || !rowFollows_;
        if (Group) rowFollows_ = false;
        // The parameter of column c; false for a column the group's statement leaves out.
        const auto at = [&](int c, int& index) {
            if (!Group) {
                index = first + c;
                return true;
            }
            if ((groupColumns_ & (1u << c)) == 0) {
                widen_ |= 1u << c;
                return false;
            }
            index = first + groupPos_[c];
            return true;
        };
        int index = 0;
        row.entry = takeNumber(p);
        lastEntry_ = row.entry;
        failingLine_ = row.line;
        insert.bind(first + NTRYcount, row.entry);
        std::uint32_t set = 1u << NTRYcount;  // the columns with a value, one bit each
        row.amount.reset();
        row.amountText = false;
        for (;;) {
            const auto c = static_cast<unsigned char>(*p++);
            if (c == kRowEnd) break;
            if (c & kNumberMark) {
                const int column = c & ~kNumberMark;
                double number;
                std::memcpy(&number, p, sizeof(double));
                p += sizeof(double);
                set |= 1u << column;
                bound[column].as = BoundAs::Other;
                if (at(column, index)) insert.bind(index, number);
                lastKind_[column] = Last::Other;
                if (column == Amt) {
                    row.amount = number;
                    fit_ |= 1u << Amt;  // a number of at most 15 digits: held to the cent
                }
                continue;
            }
            if (c & kSameMark) {
                // Most texts are those of the row before (the statement's, often the date): such a
                // text is not sent again but taken from where this thread holds it.
                const int column = c & ~kSameMark;
                if (lastKind_[column] != Last::Held) throw std::logic_error("a repeated text that is not held");
                set |= 1u << column;
                if (careful && at(column, index)) bindText<Group>(insert, bound[column], index, text_[column]);
                continue;
            }
            const std::string_view v = takeText(p);
            set |= 1u << c;
            if (c == Amt) row.amountText = true;
            const bool changed = lastKind_[c] != Last::Held || text_[c] != v;
            if (changed) {
                text_[c] = v;
                inBatch_[c] = true;
                lastKind_[c] = Last::Held;
                if (checkedColumns_ & (1u << c)) judge(c);
            }
            if ((careful || changed) && at(c, index)) bindText<Group>(insert, bound[c], index, text_[c]);
        }
        for (std::uint32_t unset = ~set & ((1u << kColCount) - 1); unset != 0; unset &= unset - 1) {
            const int c = std::countr_zero(unset);
            lastKind_[c] = Last::Null;
            if (bound[c].as == BoundAs::Null) continue;
            if (Group && (groupColumns_ & (1u << c)) == 0) continue;
            bound[c].as = BoundAs::Other;
            insert.bindNull(Group ? first + groupPos_[c] : first + c);
            bound[c].as = BoundAs::Null;
        }
        if (tallying_) {
            auto text = [&](Col c) -> std::optional<std::string_view> {
                if ((set & (1u << c)) == 0) return std::nullopt;
                return text_[c];
            };
            row.side = text(CdtDbtInd);
            row.details = text(Details);
            row.booked = text(BookgDt);
            row.currency = text(StmtCcy);
        }
        // The row check: a column it asks for that is NULL or holds no value of its field.
        if (const std::uint32_t lacking = checkedColumns_ & ~(set & fit_); lacking != 0)
            row.lacks = lacksText(set, row.entry);
        else if (!row.lacks.empty())
            row.lacks.clear();
        if (!Group) rowFollows_ = true;
        lastColumns_ = set;
    }

    // The columns of the fields the row check asks for.
    static std::uint32_t checkedColumns(rowcheck::Fields asked) {
        std::uint32_t columns = 0;
        if (asked & rowcheck::kBookingDate) columns |= 1u << BookgDt;
        if (asked & rowcheck::kAmount) columns |= 1u << Amt;
        if (asked & rowcheck::kSide) columns |= 1u << CdtDbtInd;
        if (asked & rowcheck::kAccount) columns |= 1u << StmtIBAN;
        if (asked & rowcheck::kCurrency) columns |= 1u << StmtCcy;
        return columns;
    }

    // Whether the text column c now holds (text_) is a value of its field; judged when it changes.
    void judge(int c) {
        const std::string_view v = text_[c];
        bool ok = false;
        switch (c) {
            case BookgDt: ok = rowcheck::isBookingDate(v); break;
            case CdtDbtInd: ok = rowcheck::isSide(v); break;
            case StmtIBAN: ok = rowcheck::isAccount(v); break;
            case StmtCcy: ok = rowcheck::isCurrency(v); break;
            case Amt: {
                const std::optional<texttool::Amount> amount = texttool::readAmount(v);
                ok = amount && rowcheck::heldToCent(amount->exact);
                break;
            }
            default: ok = true; break;
        }
        fit_ = ok ? fit_ | (1u << c) : fit_ & ~(1u << c);
    }

    // The warning of the row just taken, whose columns with a value are `set` (seldom asked for).
    [[gnu::cold, gnu::noinline]] std::string lacksText(std::uint32_t set, std::int64_t entry) const {
        const auto value = [&](Col c) -> std::optional<std::string_view> {
            if ((set & (1u << c)) == 0 || lastKind_[c] != Last::Held) return std::nullopt;
            return text_[c];
        };
        rowcheck::Values v;
        v.bookingDate = value(BookgDt);
        v.amountText = value(Amt);
        v.amountNumber = (set & (1u << Amt)) != 0 && lastKind_[Amt] != Last::Held;
        v.side = value(CdtDbtInd);
        v.account = value(StmtIBAN);
        v.currency = value(StmtCcy);
        return rowCheck_.warning(v, value(StmtId).value_or(std::string_view()), entry);
    }

    // Whether the statement of kGroupRows rows is there, prepared the first time a group is stored.
    // Without it (it cannot be prepared) every row is stored one by one.
    // It names the columns the rows had so far (the first group those of the row before): a column
    // that is NULL in every row is left to its default, NULL, and costs nothing. A table whose
    // columns have other defaults gets every column named.
    bool groupReady() {
        if (insertGroup_.valid()) return true;
        if (groupUnavailable_ || lastColumns_ == 0) return false;
        groupColumns_ |= lastColumns_;
        if (!defaultsChecked_) {
            defaultsChecked_ = true;
            try {
                Statement columns = db_->prepare("PRAGMA table_info(Transactions)");
                while (columns.step())
                    if (!columns.isNull(4)) groupColumns_ = (1u << kColCount) - 1;
            } catch (const DbError&) {
                groupColumns_ = (1u << kColCount) - 1;
            }
        }
        std::vector<std::string_view> names;
        for (int c = 0; c < kColCount; ++c) {
            if ((groupColumns_ & (1u << c)) == 0) continue;
            groupPos_[c] = static_cast<int>(names.size());
            names.push_back(kColNames[c]);
        }
        groupWidth_ = static_cast<int>(names.size());
        try {
            insertGroup_ = db_->prepare(sqlInsert("Transactions", names.data(), names.size(), kGroupRows));
        } catch (const DbError&) {
            groupUnavailable_ = true;
        }
        return insertGroup_.valid();
    }

    // Stores one row through the one-row insert as it is taken.
    void storeRow(Batch& b, const char*& p, std::int64_t line) {
        PendingRow& row = single_;
        row.line = line;
        row.at = p;
        row.notesAfter = 0;
        storeThroughOneRow(b, row, p, false);
    }

    // Binds the row at p to the one-row insert and stores it, unless it is in the table already.
    void storeThroughOneRow(Batch& b, PendingRow& row, const char*& p, bool inTable) {
        try {
            takeRow<false>(p, insertTx_, rowBound_, 1, row);
            if (!inTable) insertTx_.step();
        } catch (...) {
            rowBound_.fill(Binding{});  // what is bound is no longer known for certain
            rowFollows_ = false;
            throw;
        }
        if (!inTable) insertTx_.reset();
        rowStored(b, row);
    }

    // The group is full: stored by one statement, or, when that fails, row by row.
    void storeGroup(Batch& b) {
        try {
            insertGroup_.step();
            insertGroup_.reset();
        } catch (...) {
            storeGroupAgain(b, std::current_exception());
            return;
        }
        for (std::size_t k = 0; k < kGroupRows; ++k) rowStored(b, group_[k]);
        grouped_ = 0;
    }

    // The group's statement failed. SQLite took back its rows (a trigger's RAISE(FAIL) keeps the
    // ones before the refused row: those count as stored), and the rest are stored one by one, up
    // to the one refused. When SQLite took back the whole transaction (RAISE(ROLLBACK), some full
    // disks), the rows are tried again in a transaction of their own that is taken back as well:
    // nothing of the file is kept, as before, and the report still tells the row refused.
    void storeGroupAgain(Batch& b, std::exception_ptr failure) {
        for (RowBindings& bound : groupBound_) bound.fill(Binding{});
        if (db_->inTransaction()) {
            const std::size_t kept = std::min(static_cast<std::size_t>(std::max(db_->changes(), 0)), kGroupRows);
            storeOneByOne(b, kGroupRows, kept);
            return;
        }
        db_->exec("BEGIN");
        try {
            storeOneByOne(b, kGroupRows, 0);
        } catch (...) {
            if (db_->inTransaction()) db_->execIgnore("ROLLBACK");
            throw;
        }
        // Every row went in this time: the group's failure is told at its first row.
        db_->execIgnore("ROLLBACK");
        failingLine_ = group_[0].line;
        std::rethrow_exception(failure);
    }

    // Stores the first `count` rows of the group through the one-row insert, taking them from the
    // batch again; the first `kept` of them are in the table already. At the first row that cannot
    // be stored, notes its line and throws.
    void storeOneByOne(Batch& b, std::size_t count, std::size_t kept) {
        grouped_ = 0;
        if (count == 0) return;
        text_ = groupText_;
        lastKind_ = groupKind_;
        fit_ = groupFit_;
        rowFollows_ = false;
        for (std::size_t k = 0; k < count; ++k) {
            PendingRow& row = group_[k];
            const char* p = row.at;
            storeThroughOneRow(b, row, p, k < kept);
        }
    }

    void rowStored(Batch& b, PendingRow& row) {
        ++b.rowsStored;
        if (!row.lacks.empty() && rowCheck_.tell(row.entry)) b.rowNotes.emplace_back(b.notesReached, std::move(row.lacks));
        b.notesReached += row.notesAfter;
        if (!tallying_) return;
        // An amount stored as text is not followed (the table's REAL column would make a number of some).
        if (row.amountText)
            tally_.spoil();
        else
            tally_.add(row.side, row.details, row.amount, std::nullopt, row.booked, row.currency);
    }

    // The texts the next rows may repeat that lie in the batch's bytes are copied into held_, so
    // that they stay while the batch's bytes are filled anew. A text is thus copied once per batch,
    // not once per row that changes it.
    void keepBoundTexts() {
        ++batchNumber_;
        rowFollows_ = false;  // texts move to held_
        for (int c = 0; c < kColCount; ++c) {
            if (!inBatch_[c]) continue;
            inBatch_[c] = false;
            if (lastKind_[c] != Last::Held) continue;
            held_[c].assign(text_[c].data(), text_[c].size());
            text_[c] = held_[c];
        }
    }

    // After a failure: no text in the batch's bytes is used again; the next row binds anew.
    void forgetBatchTexts() {
        ++batchNumber_;
        for (int c = 0; c < kColCount; ++c) {
            if (!inBatch_[c]) continue;
            inBatch_[c] = false;
            lastKind_[c] = Last::Other;
            text_[c] = {};
        }
        rowBound_.fill(Binding{});
        rowFollows_ = false;
        for (RowBindings& bound : groupBound_) bound.fill(Binding{});
    }

    void writeBalance(const char*& p) {
        std::string_view v[9];
        for (auto& field : v) field = takeText(p);
        insertBal_.bind(1, v[0]);
        insertBal_.bind(2, v[1]);
        if (v[2].empty())
            insertBal_.bindNull(3);
        else if (const auto number = sqlNumberOfText(v[2]))
            insertBal_.bind(3, *number);
        else
            insertBal_.bind(3, v[2]);
        insertBal_.bind(4, v[3]);
        if (v[4].empty())
            insertBal_.bindNull(5);
        else
            insertBal_.bind(5, v[4]);
        insertBal_.bind(6, v[5]);
        insertBal_.bind(7, v[6]);
        insertBal_.bind(8, v[7]);
        insertBal_.bind(9, v[8]);
        insertBal_.step();
        insertBal_.reset();
    }

    // Runs on the storing thread under the pipe's lock after every batch: passes on the notes whose
    // place was reached, the rows stored and a failure.
    void settle(Batch& b) {
        // The row check's warnings stand before the notes that came after their rows.
        std::size_t k = 0;
        for (std::size_t i = 0; i < b.notesReached && i < b.notes.size(); ++i) {
            for (; k < b.rowNotes.size() && b.rowNotes[k].first <= i; ++k)
                passedNotes_.push_back(Note{false, std::move(b.rowNotes[k].second)});
            passedNotes_.push_back(std::move(b.notes[i]));
        }
        for (; k < b.rowNotes.size(); ++k) passedNotes_.push_back(Note{false, std::move(b.rowNotes[k].second)});
        passedRows_ += b.rowsStored;
        if (b.failedLine != 0) {
            failedLine_ = b.failedLine;
            failedEntry_ = lastEntry_;
        }
    }

    // ---------------------------------------------------------------- failure text

    // The number of the file's last kept line (0-based), -1 when it could not be counted.
    std::int64_t lastLine() const {
        try {
            return lines_->count() - 1;
        } catch (const std::exception&) {
            return -1;
        }
    }

    std::string failureText() const {
        std::string t = "Er is een fout opgetreden bij regel ";
        t += std::to_string(iRegel_);
        t += " van totaal ";
        t += std::to_string(lastLine());
        t += " regels. Dit betreft transactie met datum : ";
        t += row_.get(BookgDt);
        t += " en met bedrag : ";
        if (entryAmount_) t += entryAmount_->text();
        t += " en in bestand: ";
        t += fileName_;
        t += "\n\n";
        t += stmtLine_;
        t += "\n\n";
        t += info_;
        return t;
    }

    const std::string fileName_;
    const bool mt942_;
    // Every row stored passes it, on the storing thread; the parsing thread asks for its end once that
    // thread is idle.
    rowcheck::RowCheck rowCheck_;
    const std::uint32_t checkedColumns_;  // the columns of the fields it asks for
    std::string storeMessage_;           // why a row could not be stored
    std::int64_t storeLine_ = 0;         // and its editor line
    std::int64_t storeEntryNumber_ = 0;  // and the last entry number reached
    FileLines* lines_ = nullptr;
    bool totalKnown_ = false;  // iBANKtotal holds the file's line count
    std::int64_t iRegel_ = 0;
    int iFase_ = 1;
    int iDialect_ = kGeneric;
    std::string sStmtIBAN_, sStmtCcy_, sStmtId_, sStmtCreDtTm_;
    Row row_;
    std::int64_t entryNumber_ = 0;
    std::string info_, stmtLine_;
    char markText_[2] = {};
    std::string_view mark_;  // the entry's debit/credit mark as written, in markText_
    RecordBuffer record_;  // the entry being packed
    char date_[10] = {};
    std::string dateText_;
    // The statement's columns of row_ hold the texts of the statement being read: no line outside
    // the entries has been read since they were set.
    bool statementColumnsKept_ = false;
    std::int64_t stored_ = 0;
    static constexpr int kMaxBadEntryReports = 20;
    int badEntries_ = 0;
    std::int64_t statementStart_ = 0;
    bool reportedStatement_ = false;
    bool sawStatement_ = false;
    bool afterClosing_ = false;  // a closing line was read and no next statement has begun
    bool closed_ = false;        // the statement being read has had its closing line
    // The statement being read against its totals; the side and amount of the entry being read.
    stmtcheck::StatementCheck check_;
    bool entryCounted_ = false;  // the entry has a side (a mark the format knows)
    stmtcheck::Side entrySide_ = stmtcheck::Side::Credit;
    std::optional<ExactAmount> entryAmount_;
    std::optional<double> amountNumber_;  // what is stored for it (sqlNumberOfAmount)

    // The storing thread's.
    Db* db_ = nullptr;
    Statement insertTx_;                     // one row
    Statement insertGroup_;                  // kGroupRows rows of the columns groupColumns_; prepared when first needed
    std::uint32_t groupColumns_ = 0;         // one bit per column
    std::array<int, kColCount> groupPos_{};  // a column's place among them
    int groupWidth_ = 0;                     // their number
    std::uint32_t widen_ = 0;                // columns a row of the group had that insertGroup_ leaves out
    std::uint32_t lastColumns_ = 0;          // the columns of the last row taken
    bool defaultsChecked_ = false;           // whether a column of the table has a default other than NULL
    Statement insertBal_;
    RowBindings rowBound_{};  // what the parameters of insertTx_ hold
    // Whether insertTx_ holds the texts of text_ (the last row taken went through it, in this batch).
    bool rowFollows_ = false;
    std::array<RowBindings, kGroupRows> groupBound_{};  // and those of insertGroup_, row by row
    std::array<PendingRow, kGroupRows> group_;          // the rows bound to insertGroup_
    PendingRow single_;                                 // a row stored on its own
    bool groupUnavailable_ = false;                     // insertGroup_ could not be prepared
    std::size_t grouped_ = 0;
    std::uint32_t batchNumber_ = 1;  // counts the batches stored (see Binding)
    std::int64_t failingLine_ = 0;   // the editor line of the record being stored
    // What each column of the last row taken held: NULL, the text in text_, or something else (a
    // number, or nothing known). A held text lies in the bytes of the batch being stored (inBatch_)
    // or in held_.
    enum class Last : unsigned char { Other, Null, Held };
    std::array<Last, kColCount> lastKind_{};
    std::array<std::string_view, kColCount> text_{};
    std::array<bool, kColCount> inBatch_{};
    std::array<std::string, kColCount> held_;
    // text_ and lastKind_ as they were before the group's first row: the group is taken again from there.
    std::array<std::string_view, kColCount> groupText_{};
    std::array<Last, kColCount> groupKind_{};
    // Of the columns the row check asks for, those whose value in the last row taken is one of their
    // field (a text judged when it changed; an amount stored as a number); and as it was before the
    // group's first row.
    std::uint32_t fit_ = 0;
    std::uint32_t groupFit_ = 0;
    std::int64_t lastEntry_ = 0;  // the entry number of the last row reached
    bool tallying_ = false;       // set before the thread starts
    StoredRowFacts::Tally tally_;
    // Passed on by the storing thread, under the pipe's lock.
    std::vector<Note> passedNotes_;
    std::int64_t passedRows_ = 0;
    std::int64_t failedLine_ = 0;
    std::int64_t failedEntry_ = 0;
    // Last: its thread stops before the members above go.
    std::optional<readers::BatchPipe<Batch>> pipe_;
};

// One file, start to commit. The done flag is set by the caller.
void readMt940File(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase, bool bMT942) {
    const std::string fileName = fFile.filename().string();
    Db db;
    std::optional<Transaction> transaction;
    try {
        db = Db(fDatabase.string(), "", OpenMode::ReadWrite);
        CAMTMT940::prepareImportConnection(db);
        transaction.emplace(db);
    } catch (const std::exception& e) {
        appendError(tekst(TextId::TheDatabase1Cannot, "De database %1 kan niet worden geopend voor bestand %2: %3",
                          {fDatabase.string(), fileName, e.what()}));
        return;
    }

    FileLines lines;
    std::string reason;
    bool readOk = false;
    try {
        // The lines are counted while the reader already reads them.
        readOk = lines.open(fFile, reason, FileLines::Counting::Alongside);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!readOk) {
        appendError(
            tekst(TextId::TheFile1Cannot, "Het bestand %1 kan niet worden geopend of gelezen: %2", {fileName, reason}));
        return;  // the transaction rolls back
    }
    CAMTMT940::sBANKstatus.set("START");

    Reader reader(fFile, bMT942);
    try {
        reader.run(db, lines);
    } catch (const ReadFailure& e) {
        // The file could not be read to its end: nothing of it is kept.
        transaction.reset();  // rolls back
        CAMTMT940::iDETAILcount -= reader.stored();
        appendError(tekst(TextId::TheFile1Cannot, "Het bestand %1 kan niet worden geopend of gelezen: %2",
                          {fileName, e.what()}));
        return;
    }

    try {
        transaction->commit();
        if (const auto tally = reader.tally())
            StoredRowFacts::publish(fDatabase, *tally);
        else
            StoredRowFacts::forget();
        reader.reportStoredOrLost(true);
    } catch (const std::exception& e) {
        // Nothing of the file is kept (a full disk may already have taken the transaction back): a
        // row that could not be stored is the one reason told.
        StoredRowFacts::forget();
        transaction.reset();  // rolls back
        CAMTMT940::iDETAILcount -= reader.stored();
        if (!reader.reportStoredOrLost(false))
            appendError(tekst(TextId::TheTransactionsOfFile,
                              "De transacties van bestand %1 konden niet worden opgeslagen: %2", {fileName, e.what()}));
    }
}

}  // namespace

RunReport ReadMT940(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase, bool bMT942) {
    const ReportScope scope;
    try {
        readMt940File(fFile, fDatabase, bMT942);
    } catch (const std::exception& e) {
        // Out of memory or the like: the open transaction is rolled back when its connection closes.
        try {
            appendError(tekst(TextId::TheFile1Cannot, "Het bestand %1 kan niet worden geopend of gelezen: %2",
                              {fFile.filename().string(), e.what()}));
        } catch (...) {
            Platform::logUnexpectedError("ReadMT940", e.what());
        }
    } catch (...) {
        Platform::logUnexpectedError("ReadMT940", "unknown error");
    }
    CAMTMT940::bBANKklaar = true;
    return scope.finish();
}
