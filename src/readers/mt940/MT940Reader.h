#pragma once
// The MT940/MT942 reader's parsing thread: one statement file's kept lines walked into rows and
// balances, packed for the storing thread (readers/mt940/MT940Store.h). The class is one; its parts stand
// in a file each:
//   MT940Walk.cpp     the statement walk: the line loop, its phases, the end of a statement
//   MT940Entry.cpp    the entry and its row: the statement line, its details and information, packed
//   MT940Figures.cpp  the statement's figures: its balances and totals, and the one place the
//                     statement check (readers/shared/StatementCheck.h) is called
//   ReadMT940.cpp     the hand-over to the storing thread, the report of a row that could not be
//                     stored, and the file's frame (open, run, commit)
// The storing thread is the one place the row check (readers/shared/RowCheck.h) is called.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Db.h"
#include "core/Language.h"
#include "core/TextToolkit.h"
#include "readers/mt940/MT940Batch.h"
#include "readers/mt940/MT940Families.h"
#include "readers/mt940/MT940Lines.h"
#include "readers/mt940/MT940Row.h"
#include "readers/mt940/MT940Store.h"
#include "readers/mt940/ReadMT940.h"
#include "readers/shared/BatchPipe.h"
#include "readers/shared/StatementCheck.h"
#include "store/StoredRowFacts.h"

namespace mt940 {

// Appends an error text of a file to the batch's error text.
void appendError(const std::string& text);

// Thrown when the thread that stores the rows has failed: ends the file with the text of that failure.
struct StoreFailed {};

using texttool::ExactAmount;

// An amount of the format: digits with a decimal comma, at most two decimals and 15 digits, no sign
// (the side is the mark's).
inline constexpr texttool::AmountOptions kAmountForm = [] {
    texttool::AmountOptions o;
    o.point = false;
    o.comma = true;
    o.signAllowed = false;
    o.maxDigits = 15;
    o.maxDecimals = 2;
    o.withValue = false;  // the exact amount is what is used
    return o;
}();

// The units of an ExactAmount in a cent (ExactAmount::fromScaled(1, 2), made when compiling).
inline constexpr ExactAmount::Units kUnitsPerCent = [] {
    ExactAmount::Units units = 1;
    for (int k = 2; k < ExactAmount::kDecimals; ++k) units *= 10;
    return units;
}();

class Reader {
public:
    Reader(const std::filesystem::path& file, bool mt942)
        : fileName_(file.filename().string()), mt942_(mt942), store_(mt942, fileName_) {
        cuts_.setFileName(fileName_);
    }

    // The part of the run between reading the file and committing: the main loop with its failure
    // exit. Returns normally in every case but a file that cannot be read to its end (ReadFailure),
    // and then only after every row handed over was stored.
    //
    // This thread parses; the rows are stored in file order by a thread of their own (BatchPipe).
    // The warnings, the accounts read and the row count reach the report as that thread passes them,
    // so a row that cannot be stored ends the file exactly where storing them one by one would have:
    // the rows and warnings before it are kept, the ones after it are not, and the failure names its
    // line.
    void run(Db& db, FileLines& lines);

    std::int64_t stored() const { return stored_; }
    // The tally of the rows stored, when the table was empty before them; after run().
    std::optional<StoredRowFacts::Tally> tally() const { return store_.tally(); }
    // Tells the row that could not be stored, if any: kept true when the file's transaction was
    // committed (the rows before it are in the data set), false when nothing of the file was kept.
    // Answers whether there was one.
    bool reportStoredOrLost(bool kept);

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

    // MT940Walk.cpp: the statement walk.
    void phaseAccount(std::string_view l);
    void beginStatement();
    void phaseNumber(std::string_view l);
    void phaseOpening(std::string_view l);
    void setCapped(std::string& field, std::string_view value, std::size_t max, std::string_view tag);
    void entryWarning(TextId id, const char* fallback, std::initializer_list<std::string_view> args);
    void entryWarning(std::string text);
    void registerAccount();
    void reportMissing(bool opening);
    void reportBadEntryCount();
    void reportOpenStatement();
    void lookAhead();
    void lookAheadAt(std::string_view next);
    void reportMissingClosing();
    void phaseClosing(std::string_view l);
    void creationTime(std::string_view l);
    std::string failureText() const;
    // A statement field is copied into every row of its statement: one far beyond the length the
    // format allows (35 characters for the account, 5/5 digits for the number) is cut to a sane length
    // and reported, so a small crafted file cannot blow up the data database.
    static constexpr std::size_t kMaxAccountLength = 70;
    static constexpr std::size_t kMaxStatementIdLength = 35;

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
    // information of an entry that stands after the closing line; a second opening line among the
    // entries ends it too (it is compared with the first, never kept as text).
    bool closesMt940Message(std::string_view l) const {
        return tagIs(l, ":62F") || tagIs(l, ":62M") || tagIs(l, ":64:") || tagIs(l, ":65:") || isMessageEnd(l) ||
               tagIs(l, ":60F") || tagIs(l, ":60M");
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

    // MT940Entry.cpp: the entry and its row.
    void entry(std::string_view l);
    static bool plainAmountAt(std::string_view s, std::size_t& end, std::uint64_t& cents);
    void storeEntry();
    void reportAmount(std::int64_t line, std::string_view amount);
    bool checkedDate(std::int64_t line, std::string_view raw, std::size_t digits);
    void reportNoDate(std::int64_t line, std::string_view raw);
    // Answers whether the stored date is a calendar date; reports it when not.
    bool checkCalendarDate(std::int64_t line, std::string_view raw, std::string_view stored);
    void reportNoCalendarDate(std::int64_t line, std::string_view raw, std::string_view stored);
    std::string_view statementDate(std::string_view raw, std::string_view reference);
    static bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    static char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
    // The first letter of a transaction type: S (SWIFT), N (not SWIFT) or F (first advice).
    static bool isTypeLetter(char c) {
        c = upperAscii(c);
        return c == 'S' || c == 'N' || c == 'F';
    }

    // MT940Figures.cpp: the statement's balances and totals, and its check.
    void balance(std::string_view tp, std::string_view l, stmtcheck::BalanceKind kind, stmtcheck::Page page);
    void secondBalance(std::string_view l, stmtcheck::BalanceKind kind);
    void balanceLine(std::string_view tp, std::string_view l, stmtcheck::BalanceKind kind, stmtcheck::Page page,
                     bool store);
    void availableBalance(std::string_view l);
    void summary(std::string_view l);
    void endCheck();
    void statementBegins();
    void statementNumberRead();
    void accountRead();
    void countEntry();

    // ReadMT940.cpp: the hand-over to the storing thread.
    void handOver();
    void storeBalance(std::string_view tp, std::string_view amt, std::string_view ccy, std::string_view sign,
                      std::string_view dt);
    void note(std::string text, bool account = false);
    bool flush();
    void finish();
    void drain();
    void reportStoreFailure();
    void reportStoreFailure(std::int64_t line, const std::string& what);

    struct StoreFailure {
        std::int64_t line;
        std::string what;
    };
    std::optional<StoreFailure> storeFailure_;

    const std::string fileName_;
    const bool mt942_;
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
    std::int64_t statementFirst_ = 0;  // the entry number of the first row of the last row's statement
    longvalue::Cuts cuts_;             // the information texts cut to the bound
    std::size_t batchRows_ = kBatchRows;  // rows handed over at a time
    std::string info_, stmtLine_;
    char markText_[2] = {};
    std::string_view mark_;  // the entry's debit/credit mark as written, in markText_
    char date_[10] = {};
    std::string dateText_;
    // A date of the statement line as written, whose conversion the row's column holds (it was
    // set last from it), and whether that is a calendar date. The value date is remembered
    // empty when it was the booking date for want of one; it is forgotten with the booking date.
    struct SeenDate {
        std::uint64_t key = 0;  // packed(): the date as written and its length
        bool known = false;
        bool calendar = false;
        // A date of at most six characters as one number: its bytes, and its length in the top byte.
        static std::uint64_t packed(std::string_view d) {
            std::uint64_t bytes = 0;
            if (d.size() == 6 || d.size() == 4) {
                std::uint32_t first;
                std::memcpy(&first, d.data(), 4);
                std::uint16_t last = 0;
                if (d.size() == 6) std::memcpy(&last, d.data() + 4, 2);
                bytes = first | std::uint64_t{last} << 32;
            } else {
                for (std::size_t k = 0; k < d.size() && k < 6; ++k)
                    bytes |= std::uint64_t{static_cast<unsigned char>(d[k])} << (8 * k);
            }
            return bytes | std::uint64_t{d.size() & 0xFF} << 56;
        }
        bool is(std::string_view d) const { return known && packed(d) == key; }
        void remember(std::string_view d, bool isCalendar) {
            known = d.size() <= 6;
            key = packed(d);
            calendar = isCalendar;
        }
        void forget() { known = false; }
    };
    SeenDate bookingSeen_, valueSeen_;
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

    // The storing thread's side; its thread (pipe_) stops before it goes.
    RowStore store_;
    // Last: its thread stops before the members above go.
    std::optional<readers::BatchPipe<Batch>> pipe_;
};

}  // namespace mt940
