// Belgian CODA 2 import: fixed-width records of 128 characters. Opening (record 1) and closing
// (record 8) balances become Balansen rows; every movement (record 21 with its continuations 22 and 23
// and the information records 31 after it) becomes one Transactions row, or one row per detail when
// it is the global movement of a batch (see CodaReader). A value that cannot be read is reported
// with its line and not stored as something else. The file is read in pieces (readers/shared/LineStream.h),
// twice: the first pass decides its encoding and counts its lines, the second reads its records.
#include "readers/coda/ReadCODA.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/ReadProgress.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "readers/shared/LineStream.h"
#include "readers/shared/LongValue.h"
#include "readers/shared/PendingRow.h"
#include "readers/shared/StatementCheck.h"
#include "store/AccountText.h"

using pendingrow::bal;
using pendingrow::tx;

namespace {

constexpr std::size_t kRecordLength = 128;

// Byte offset of the character at 1-based position pos of a UTF-8 line; the line's size when it
// has fewer characters.
std::size_t byteOfChar(const std::string& line, std::size_t pos) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (++chars == pos) return i;
    }
    return line.size();
}

// Characters at 1-based positions from..to of the line (positions count characters, not bytes);
// shorter when the line ends sooner.
std::string raw(const std::string& line, std::size_t from, std::size_t to) {
    if (from == 0 || to < from) return std::string();
    const std::size_t begin = byteOfChar(line, from);
    if (begin >= line.size()) return std::string();
    const std::size_t end = byteOfChar(line, to + 1);
    return line.substr(begin, end - begin);
}

// A record as UTF-8. Banks deliver CODA either as UTF-8 or in a one-byte code page (Latin-1 or
// Windows-1252, which agree on every letter): a file that is valid UTF-8 as a whole is read as UTF-8,
// any other as Windows-1252, so accented names (é, ü, ß) are kept. Control characters other than TAB
// become blanks, so every field keeps its position.
std::string recordText(const std::string& bytes, bool utf8) {
    std::string line = utf8 ? bytes : texttool::windows1252ToUtf8(bytes);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 32 && c != '\t') c = ' ';
    return line;
}

std::string text(const std::string& line, std::size_t from, std::size_t to) { return trim(raw(line, from, to)); }

bool allDigits(const std::string& s, std::size_t count) {
    if (s.size() != count) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Thousandths as an amount with two decimals, rounded half away from zero ("-12.35").
std::string amountText(std::int64_t thousandths) {
    const bool negative = thousandths < 0;
    const std::int64_t cents = ((negative ? -thousandths : thousandths) + 5) / 10;
    std::string frac = std::to_string(cents % 100);
    if (frac.size() < 2) frac = "0" + frac;
    return (negative && cents != 0 ? "-" : "") + std::to_string(cents / 100) + "." + frac;
}

// The amount as the file gives it, to the thousandth, exact and signed: what the statement check
// counts (the store keeps it rounded to cents, as amountText rounds it).
texttool::ExactAmount fileAmount(std::int64_t thousandths) { return texttool::ExactAmount::fromScaled(thousandths, 3); }

// A line of blanks only (such as a blank line at the end of the file) holds no record.
bool isBlankLine(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

std::string removeAll(std::string s, const std::string& what) {
    if (what.empty()) return s;
    return replaceAll(std::move(s), what, "");
}

struct Context {
    std::string creationDate;
    std::string bic;
    std::string statement;
    std::string account;
    std::string currency;
    std::string holder;
};

// One record 21 with what its records 22, 23 and 31 add to it.
struct Movement {
    pendingrow::TxRow row;
    std::size_t line = 0;                // of the record 21, as an editor numbers it
    std::string sequence;                // continuous sequence number, positions 3-6
    std::optional<std::int64_t> amount;  // signed thousandths (credit +); none when unreadable
    // The free communication: one field of 53 + 53 + 43 characters over the records 21, 22 and 23,
    // each part as the record holds it (untrimmed).
    std::string communication, part22, part23;
    std::vector<std::string> information;  // the communications of its records 31

    // Some banks fill the communication straight on, a word running over from one record into the
    // next; others end a record's part at a word and fill the rest of it with blanks. So the parts are
    // joined as they stand, except that the blanks at a boundary (the blank between two words, or a
    // part's filling, also the filling of a record cut short) become one blank: "meel en" + "bloem"
    // stays two words, "meel enbl" + "oem" one.
    std::string ustrd() const {
        std::string u;
        bool blankBefore = false;
        const std::pair<const std::string*, std::size_t> parts[] = {{&communication, 53}, {&part22, 53}, {&part23, 43}};
        for (const auto& [part, width] : parts) {
            const std::string& p = *part;
            const std::size_t first = p.find_first_not_of(' ');
            if (first == std::string::npos) {
                blankBefore = true;  // a part all blank (or missing) ends a word
                continue;
            }
            const std::size_t last = p.find_last_not_of(' ');
            if (!u.empty() && (blankBefore || first > 0)) u += ' ';
            u.append(p, first, last - first + 1);
            blankBefore = last + 1 < p.size() || texttool::charCount(p) < width;
        }
        for (const std::string& i : information) u = trim(u + " " + i);
        return u;
    }
};

// Records are told apart by their type and article: 0 header, 1 old balance, 21 movement with its
// continuations 22 and 23, 31 information (32 and 33 continue it), 4 free message, 8 new balance,
// 9 trailer. A continuation belongs to the last record 21 before it, wherever it stands; a blank
// line between them changes nothing.
//
// Globalisation: a movement whose detail number (positions 7-10) is 0000 is a movement of the
// statement; the records 21 that follow it with the same sequence number and a detail number above
// 0000 are its details (the payments of a batch the movement totals). The statement counts the
// movement once: when the details add up to it they are stored instead of it, one row each, as
// details of one entry (Details "true", the entry's amount in Amt, the detail's own in AmtDtlsAmt);
// when they do not, the movement is stored alone and the mismatch reported.
//
// Every statement checks itself: the old balance (record 1) plus the movements as stored must give
// the new balance (record 8), and the trailer (record 9) must count the records 1, 2x, 3x and 8 read
// and carry the sums of the debit and credit movements stored (a movement of a batch counts once,
// with the amount of its global movement). Amounts are compared as the file gives them, to the
// thousandth, though the store keeps them rounded to cents: a file that adds up is never said not
// to. A statement runs from its record 0 (or its record 1, when no record 0 stands before it) to its
// record 9 or the end of the file. Record 8 names its account and currency, which must be record 1's:
// one of another account or currency is stored as it names them, reported, and not compared. Each
// difference is one warning; a statement without record 1 or
// record 8 is reported as such.
class CodaReader {
public:
    CodaReader(Db& db, std::string fileName)
        : rowCheck_(rowcheck::Format::Coda, fileName),
          txWriter_(pendingrow::transactionsWriter(db, &rowCheck_)),
          balWriter_(pendingrow::balansenWriter(db)),
          fileName_(std::move(fileName)) {}

    // True when the file's last record is a trailer record (9); a file without one was cut short.
    bool sawTrailer() const { return sawTrailer_; }
    // What could not be read as it stands, one line each, then the rows stored without a field a
    // movement carries (readers/shared/RowCheck.h).
    std::vector<std::string> takeProblems() {
        if (problemCount_ > kMaxProblems)
            problems_.push_back(tekst(TextId::File12More_505,
                                      "Bestand %1: nog %2 meldingen over transacties en saldi zijn niet afzonderlijk "
                                      "genoemd.",
                                      {fileName_, numbertext::shownCount(problemCount_ - kMaxProblems)}));
        for (std::string& w : rowCheck_.finish()) problems_.push_back(std::move(w));
        return std::move(problems_);
    }

    // The record on line number (as an editor numbers it); blank lines hold none.
    void record(const std::string& line, std::size_t number) {
        if (isBlankLine(line)) return;
        line_ = number;
        sawTrailer_ = line[0] == '9';  // the trailer must be the file's last record
        const char article = line.size() >= 2 ? line[1] : ' ';
        if (line[0] == '1' || ((line[0] == '2' || line[0] == '3') && article >= '1' && article <= '3') ||
            line[0] == '8') {
            if (!check_.begun()) beginStatement();
            ++records_;
        }
        switch (line[0]) {
            case '0':
                flushGroup();
                endStatement();
                // A new file within the file: nothing of the statement before it carries over.
                ctx_ = Context{};
                lastSeq_.reset();
                ctx_.creationDate = date(line, 6).value_or(std::string());
                ctx_.bic = text(line, 61, 71);
                beginStatement();
                break;
            case '1':
                flushGroup();
                if (sawOpening_) {  // a second statement without a trailer between them
                    endStatement();
                    beginStatement();
                    ++records_;
                }
                openingBalance(line);
                break;
            case '2':
                if (article == '1')
                    movement(line);
                else if (article == '2' || article == '3')
                    continuation(line, article);
                else
                    unknownRecord(line);
                break;
            case '3':
                if (article == '1')
                    information(line);
                else if (article != '2' && article != '3')
                    unknownRecord(line);
                break;
            case '4': break;  // free message: not read
            case '8':
                flushGroup();
                closingBalance(line);
                break;
            case '9':
                flushGroup();
                trailer(line);
                endStatement();
                break;
            default: unknownRecord(line); break;
        }
    }

    // After the file's last record.
    void end() {
        flushGroup();
        endStatement();
    }

private:
    static constexpr std::size_t kMaxProblems = 50;

    void problem(TextId id, const char* fallback, std::initializer_list<std::string_view> args) {
        if (++problemCount_ > kMaxProblems) return;
        problems_.push_back(tekst(id, fallback, args));
    }

    // An account as stored (store/AccountText.h): only a text beyond ASCII is looked at.
    std::string storedAccount(std::string written, const char* field) {
        if (!accounttext::beyondAscii(written)) return written;
        accounttext::Cleaned account = accounttext::clean(written);
        if (account.changed())
            problem(TextId::Line1OfFile_2056, "Regel %1 van bestand %2, %3: %4",
                    {std::to_string(line_), fileName_, field, accounttext::note(written, account)});
        return std::move(account.text);
    }

    void beginStatement() {
        check_.begin(fileName_, ctx_.account, ctx_.statement);
        check_.printFormat("CODA", false);
        records_ = 0;
        movementsInStatement_ = 0;
        sawOpening_ = sawClosing_ = reportedNoOpening_ = false;
    }

    // The end of a statement: what it lacks and what does not add up is reported.
    void endStatement() {
        if (!check_.begun()) return;
        if (sawOpening_ && !sawClosing_)
            problem(TextId::File1Statement2, "Bestand %1: afschrift %2 van rekening %3 heeft geen nieuw saldo (record 8); "
                    "opgeslagen zonder eindsaldo.",
                    {fileName_, ctx_.statement.empty() ? "-" : ctx_.statement, ctx_.account.empty() ? "-" : ctx_.account});
        for (const std::string& w : check_.finish()) {
            if (++problemCount_ > kMaxProblems) continue;
            problems_.push_back(w);
        }
    }

    // Record 9: the number of records and the sums of the debit and credit movements; a field that
    // is blank (or holds no number) is not checked.
    void trailer(const std::string& line) {
        const std::string count = raw(line, 17, 22);
        if (allDigits(count, 6)) check_.expectRecords(std::stoll(count), records_);
        const std::string debit = raw(line, 23, 37);
        if (allDigits(debit, 15))
            check_.expectSum(stmtcheck::Side::Debit, fileAmount(std::stoll(debit)));
        const std::string credit = raw(line, 38, 52);
        if (allDigits(credit, 15))
            check_.expectSum(stmtcheck::Side::Credit, fileAmount(std::stoll(credit)));
    }

    void unknownRecord(const std::string& line) {
        problem(TextId::Line1OfFile_507,
                "Regel %1 van bestand %2: onbekend recordtype '%3'; de regel is niet ingelezen.",
                {std::to_string(line_), fileName_, raw(line, 1, 2)});
    }

    // DDMMYY as "20YY-MM-DD". Six digits that make no calendar date are kept as written and
    // reported; anything else is reported and gives no date.
    std::optional<std::string> date(const std::string& line, std::size_t from) {
        const std::string d = raw(line, from, from + 5);
        if (!allDigits(d, 6)) {
            problem(TextId::Line1OfFile_503, "Regel %1 van bestand %2: '%3' is geen datum; opgeslagen zonder datum.",
                    {std::to_string(line_), fileName_, d});
            return std::nullopt;
        }
        std::string out = "20" + d.substr(4, 2) + "-" + d.substr(2, 2) + "-" + d.substr(0, 2);
        if (!pendingrow::isCalendarDate(out))
            problem(TextId::Line1OfFile_504,
                    "Regel %1 van bestand %2: de datum '%3' bestaat niet; opgeslagen zoals geschreven (%4).",
                    {std::to_string(line_), fileName_, d, out});
        return out;
    }

    // The sign (0 credit, 1 debit) and the fifteen digits of thousandths at the positions: the
    // signed amount, or none (reported) when either cannot be read.
    std::optional<std::int64_t> signedAmount(const std::string& line, std::size_t signPos, std::size_t from) {
        const std::string sign = raw(line, signPos, signPos);
        if (sign != "0" && sign != "1") {
            problem(TextId::Line1OfFile_502,
                    "Regel %1 van bestand %2: de credit/debet-aanduiding ontbreekt of is onbekend ('%3'); "
                    "opgeslagen zonder bedrag en zonder aanduiding.",
                    {std::to_string(line_), fileName_, sign});
            return std::nullopt;
        }
        const std::string digits = raw(line, from, from + 14);
        if (!allDigits(digits, 15)) {
            problem(TextId::Line1OfFile,
                    "Regel %1 van bestand %2: het bedrag '%3' is geen geldig bedrag en is niet opgeslagen.",
                    {std::to_string(line_), fileName_, digits});
            return std::nullopt;
        }
        const std::int64_t v = std::stoll(digits);
        return sign == "0" ? v : -v;
    }

    // The indicator of a readable sign, or nothing.
    static const char* indicatorOf(const std::string& line, std::size_t signPos) {
        const std::string sign = raw(line, signPos, signPos);
        return sign == "0" ? "CRDT" : sign == "1" ? "DBIT" : nullptr;
    }

    // The account and currency of a balance record (record 1: positions 6-42, record 8: 5-41): the
    // currency is the field's last three characters (EUR when they are blank), the account the rest.
    static std::pair<std::string, std::string> accountAndCurrency(const std::string& accountText) {
        std::string ccy = accountText.size() >= 3 ? accountText.substr(accountText.size() - 3) : accountText;
        ccy = trim(ccy);
        if (ccy.empty()) ccy = "EUR";
        return {trim(removeAll(accountText, ccy)), rowcheck::currencyCode(ccy)};
    }

    // A balance record for the statement check: the amount as the check compares it, the account and
    // currency the record names.
    void balanceToCheck(stmtcheck::BalanceKind kind, const std::string& line, std::size_t signPos,
                        const std::optional<texttool::ExactAmount>& amount, const std::string& account,
                        const std::string& currency, const std::optional<std::string>& statement = std::nullopt) {
        stmtcheck::Balance b;
        b.kind = kind;
        b.label = tekstRegel(TextId::Record1Record8, kind == stmtcheck::BalanceKind::Opening ? 0 : 1,
                             "record 1\nrecord 8");
        b.written = text(line, signPos - 37, signPos - 1);  // the account and currency field
        b.amount = amount;
        b.currency = currency;
        b.account = account;
        b.date = balanceDate_;  // as storeBalance stored it
        b.statement = statement;
        check_.balance(b);
    }

    void openingBalance(const std::string& line) {
        ctx_.statement = text(line, 3, 5);
        std::tie(ctx_.account, ctx_.currency) = accountAndCurrency(text(line, 6, 42));
        ctx_.account = storedAccount(std::move(ctx_.account), "1");
        ctx_.holder = text(line, 65, 90);
        pendingrow::addAccount(ctx_.account);
        check_.setAccount(ctx_.account);
        check_.setStatement(ctx_.statement);
        check_.statementCurrency(ctx_.currency);
        sawOpening_ = true;
        const auto amount = storeBalance("PRCD", line, 43, 44, 59, raw(line, 126, 128), ctx_.account, ctx_.currency);
        balanceToCheck(stmtcheck::BalanceKind::Opening, line, 43,
                       amount ? std::optional(fileAmount(*amount)) : std::nullopt, ctx_.account, ctx_.currency);
    }

    void closingBalance(const std::string& line) {
        sawClosing_ = true;
        // The record names its account and currency, which must be the statement's (record 1's).
        // A record whose field is blank names neither: it is the statement's.
        const std::string field = text(line, 5, 41);
        const auto [account, currency] =
            field.empty() ? std::pair(ctx_.account, ctx_.currency) : accountAndCurrency(field);
        const auto amount = storeBalance("CLBD", line, 42, 43, 58, raw(line, 2, 4), account, currency);
        // So does the statement number it names (blank: none named).
        const std::string number = text(line, 2, 4);
        balanceToCheck(stmtcheck::BalanceKind::Closing, line, 42,
                       amount ? std::optional(fileAmount(*amount)) : std::nullopt, account, currency,
                       number.empty() ? std::nullopt : std::optional(number));
    }

    // A balance of the current statement, with the account and currency its record names; its
    // sequence number is the one later movements carry. Without a readable sign it is stored without
    // amount and indicator, without a readable amount without amount. Gives the signed amount in
    // thousandths, when it was readable.
    std::optional<std::int64_t> storeBalance(const char* type, const std::string& line, std::size_t signPos,
                                             std::size_t amountPos, std::size_t datePos, const std::string& sequence,
                                             const std::string& account, const std::string& currency) {
        pendingrow::BalRow b;
        b.set(bal("StmtIBAN"), account);
        b.set(bal("Tp"), type);
        const std::optional<std::int64_t> amount = signedAmount(line, signPos, amountPos);
        if (amount) b.set(bal("Amt"), amountText(*amount < 0 ? -*amount : *amount));
        b.set(bal("Ccy"), currency);
        if (const char* ind = indicatorOf(line, signPos)) b.set(bal("CdtDbtInd"), ind);
        balanceDate_ = date(line, datePos).value_or(std::string());
        if (!balanceDate_.empty()) b.set(bal("Dt"), balanceDate_);
        b.set(bal("StmtId"), ctx_.statement);
        b.set(bal("StmtElctrncSeqNb"), sequence);
        b.set(bal("FileName"), fileName_);
        balWriter_.insert(b);
        lastSeq_ = sequence;
        return amount;
    }

    // A record 21: a movement of the statement, or a detail of the one before it.
    void movement(const std::string& line) {
        Movement m;
        m.line = line_;
        m.sequence = raw(line, 3, 6);
        const std::string detailNumber = raw(line, 7, 10);
        const bool detail = allDigits(detailNumber, 4) && detailNumber != "0000";
        pendingrow::TxRow& r = m.row;
        r.set(tx("StmtId"), ctx_.statement);
        r.set(tx("Nm"), ctx_.holder);
        r.set(tx("StmtElctrncSeqNb"), lastSeq_ ? *lastSeq_ : std::string());
        r.set(tx("StmtIBAN"), ctx_.account);
        r.set(tx("StmtBIC"), ctx_.bic);
        r.set(tx("StmtCcy"), ctx_.currency);
        r.set(tx("StmtCreDtTm"), ctx_.creationDate);
        r.set(tx("FileName"), fileName_);
        r.set(tx("Details"), "false");
        m.amount = signedAmount(line, 32, 33);
        if (const char* ind = indicatorOf(line, 32)) {
            r.set(tx("CdtDbtInd"), ind);
            r.set(tx("PartyType"), std::string_view(ind) == "CRDT" ? "Dbtr" : "Cdtr");
        }
        if (m.amount) r.set(tx("Amt"), amountText(*m.amount < 0 ? -*m.amount : *m.amount));
        const std::optional<std::string> booking = date(line, 116);
        if (booking) r.set(tx("BookgDt"), *booking);
        if (raw(line, 48, 53) == "000000") {
            if (booking) r.set(tx("ValDt"), *booking);
        } else if (const auto value = date(line, 48)) {
            r.set(tx("ValDt"), *value);
        }
        m.communication = raw(line, 63, 115);

        if (detail && group_ && group_->sequence == m.sequence) {
            details_.push_back(std::move(m));
            return;
        }
        flushGroup();
        if (!sawOpening_ && !reportedNoOpening_) {
            reportedNoOpening_ = true;
            problem(TextId::Line1OfFile_980,
                    "Regel %1 van bestand %2: beweging zonder oud saldo (record 1) ervoor; opgeslagen zonder rekening "
                    "en munt, het afschrift kan niet worden gecontroleerd.",
                    {std::to_string(line_), fileName_});
        }
        if (detail)
            problem(TextId::Line1OfFile_509,
                    "Regel %1 van bestand %2: detailbeweging zonder globale beweging ervoor; opgeslagen als gewone "
                    "beweging.",
                    {std::to_string(line_), fileName_});
        group_ = std::move(m);
    }

    // The record 21 that continuation and information records add to: the last one read.
    Movement* current() {
        if (!details_.empty()) return &details_.back();
        return group_ ? &*group_ : nullptr;
    }

    void continuation(const std::string& line, char article) {
        Movement* m = current();
        if (!m) {
            problem(TextId::Line1OfFile_506,
                    "Regel %1 van bestand %2: record %3 zonder beweging (record 21) ervoor; de gegevens ervan zijn "
                    "niet opgeslagen.",
                    {std::to_string(line_), fileName_, article == '2' ? "22" : "23"});
            return;
        }
        if (article == '2') {
            m->part22 = raw(line, 11, 63);
            m->row.set(tx("PartyBIC"), text(line, 99, 109));
        } else {
            m->part23 = raw(line, 83, 125);
            m->row.set(tx("PartyIBAN"), storedAccount(trim(removeAll(raw(line, 11, 47), ctx_.currency)), "2.3"));
            m->row.set(tx("PartyNm"), text(line, 48, 82));
        }
    }

    // A record 31 adds its communication to the movement before it; one without a movement is passed
    // over.
    void information(const std::string& line) {
        Movement* m = current();
        if (!m) return;
        m->information.push_back(raw(line, 40, 40) == "1" ? raw(line, 44, 112) : raw(line, 41, 112));
    }

    void insert(pendingrow::TxRow& row, std::int64_t entry) {
        row.setNumber(tx("NTRYcount"), entry);
        txWriter_.insert(row, movementsInStatement_);
        CAMTMT940::iDETAILcount += 1;
    }

    // Stores the movement read last with its details (see the class comment).
    void flushGroup() {
        if (!group_) return;
        Movement& main = *group_;
        CAMTMT940::iNTRYcount += 1;
        CAMTMT940::iBANKcurrent += 1;
        ++movementsInStatement_;
        const std::int64_t entry = CAMTMT940::iNTRYcount.load();
        main.row.set(tx("Ustrd"), main.ustrd());
        bool addUp = main.amount.has_value();
        std::int64_t sum = 0;
        for (const Movement& d : details_) {
            addUp = addUp && d.amount.has_value();
            if (d.amount) sum += *d.amount;
        }
        addUp = addUp && sum == *main.amount;
        if (details_.empty()) {
            insert(main.row, entry);
        } else if (addUp) {
            const std::string total = main.row.get(tx("Amt"));
            const std::string mainText = main.row.get(tx("Ustrd"));
            for (Movement& d : details_) {
                pendingrow::TxRow& r = d.row;
                r.set(tx("Ustrd"), d.ustrd());
                r.set(tx("Details"), "true");
                r.set(tx("AmtDtlsAmt"), r.get(tx("Amt")));
                r.set(tx("Amt"), total);
                if (!mainText.empty()) r.set(tx("AddtlNtryInf"), mainText);
                insert(r, entry);
            }
        } else {
            problem(TextId::Line1OfFile_508,
                    "Regel %1 van bestand %2: de %3 detailbewegingen tellen niet op tot het bedrag van de globale "
                    "beweging (%4 tegen %5); de globale beweging is opgeslagen, de details niet.",
                    {std::to_string(main.line), fileName_,
                     numbertext::shownCount(static_cast<std::int64_t>(details_.size())),
                     main.amount ? numbertext::shownDecimal(amountText(*main.amount)) : std::string("?"),
                     numbertext::shownDecimal(amountText(sum))});
            insert(main.row, entry);
        }
        // The statement counts the movement once, with its amount to the thousandth.
        if (main.amount)
            check_.storedSigned(fileAmount(*main.amount));
        else
            check_.stored(stmtcheck::Side::Credit, std::nullopt);
        check_.entryDay(main.row.get(tx("BookgDt")));
        check_.entryDetail(main.sequence, main.row.get(tx("PartyIBAN")), main.row.get(tx("PartyNm")));
        group_.reset();
        details_.clear();
    }

    rowcheck::RowCheck rowCheck_;  // before txWriter_, which checks every row with it
    std::int64_t movementsInStatement_ = 0;  // the movements of the statement stored so far
    pendingrow::TxWriter txWriter_;
    pendingrow::BalWriter balWriter_;
    std::string fileName_;
    Context ctx_;
    std::optional<std::string> lastSeq_;
    std::optional<Movement> group_;  // the movement read last (detail number 0000)
    std::vector<Movement> details_;  // its details so far
    std::size_t line_ = 0;           // the record being read, as an editor numbers it
    std::vector<std::string> problems_;
    std::size_t problemCount_ = 0;
    bool sawTrailer_ = false;
    stmtcheck::StatementCheck check_;  // of the statement being read
    std::string balanceDate_;          // of the balance stored last
    std::int64_t records_ = 0;         // its records 1, 2x, 3x and 8
    bool sawOpening_ = false, sawClosing_ = false, reportedNoOpening_ = false;
};

}  // namespace

codareader::Survey codareader::survey(linestream::LineStream& file) {
    Survey survey;
    // Per line: its bytes, its characters if it is UTF-8, and whether it holds more than blanks.
    std::size_t bytes = 0, chars = 0;
    bool blank = true;
    std::size_t shortUtf8 = 0, firstShortUtf8 = 0, shortBytes = 0, firstShortBytes = 0;
    linestream::Part part;
    while (file.next(part)) {
        pendingrow::stopWhenCancelled();
        // Parts never cut a UTF-8 character, so the file is valid UTF-8 when every part is.
        if (survey.utf8 && !texttool::isValidUtf8(part.bytes)) survey.utf8 = false;
        bytes += part.bytes.size();
        for (char c : part.bytes) {
            const auto b = static_cast<unsigned char>(c);
            chars += (b & 0xC0) != 0x80;
            blank = blank && b <= ' ';  // a control character becomes a blank
        }
        if (!part.lineEnds) continue;
        if (!blank) {
            survey.anyRecord = true;
            const auto line = static_cast<std::size_t>(part.line);
            if (chars < kRecordLength && shortUtf8++ == 0) firstShortUtf8 = line;
            // Windows-1252 gives one character per byte.
            if (bytes < kRecordLength && shortBytes++ == 0) firstShortBytes = line;
        }
        bytes = chars = 0;
        blank = true;
    }
    survey.lines = file.lines();
    survey.shortLines = survey.utf8 ? shortUtf8 : shortBytes;
    survey.firstShort = survey.utf8 ? firstShortUtf8 : firstShortBytes;
    return survey;
}

RunReport codareader::read(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase,
                           std::size_t pieceSize) {
    const ReportScope scope;
    pendingrow::readFileInTransaction(fFile, fDatabase, tekst(TextId::ErrorWhileReading, "Fout / error"), [&](Db& db) {
        CAMTMT940::sBANKstatus.set("START");
        // The file is read twice, a piece at a time: once for its encoding, its number of lines and
        // its short lines, once to read its records (its place in the file is the progress shown).
        linestream::LineStream file(pieceSize);
        file.open(fFile);
        const Survey survey = codareader::survey(file);
        CAMTMT940::iBANKtotal = survey.lines - 1;
        CAMTMT940::sBANKstatus.set("TRAN");

        file.rewind();
        CodaReader reader(db, fFile.filename().string());
        std::string bytes;
        std::int64_t number = 0;
        readprogress::Meter progress;
        // A record's fields stand in its first 128 characters: of a longer line only the first bytes
        // up to the bound of a value (readers/shared/LongValue.h) are kept, so no line fills the memory.
        while (file.nextLine(bytes, number, longvalue::kMaxBytes)) {
            pendingrow::stopWhenCancelled();
            progress.at(file.position());
            reader.record(recordText(bytes, survey.utf8), static_cast<std::size_t>(number));
        }
        reader.end();

        pendingrow::FileOutcome outcome;
        if (survey.shortLines > 0)
            outcome.report = {tekst(TextId::Text1LineSShorter,
                                    "%1 regel(s) korter dan 128 tekens, eerste: regel %2 / %1 line(s) "
                                    "shorter than 128 characters, first: line %2",
                                    {numbertext::shownCount(static_cast<std::int64_t>(survey.shortLines)),
                                     std::to_string(survey.firstShort)})};
        for (std::string& problem : reader.takeProblems()) outcome.report.push_back(std::move(problem));
        if (survey.anyRecord && !reader.sawTrailer())
            outcome.report.push_back(tekst(TextId::TheFileHasNo,
                                           "Het bestand heeft geen afsluitend record 9 en is mogelijk "
                                           "afgebroken; de ingelezen regels zijn bewaard / the file has "
                                           "no trailer record 9 and may be cut short; the rows read are "
                                           "kept"));
        return outcome;
    });
    return scope.finish();
}

RunReport ReadCODA(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase) {
    return codareader::read(fFile, fDatabase, linestream::LineStream::kDefaultPiece);
}
