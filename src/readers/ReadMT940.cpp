// The MT940/MT942 reader: one statement file into the tables Transactions and Balansen.
//
// The file's kept lines (lines that are not blank, converted to ASCII) are counted first and then
// handed out in order as the reader reaches them (readers/MT940Lines.h). One main loop walks the
// kept lines with a parser phase:
//   1 waits for the account line ":25:", 2 for the statement number ":28:"/":28C:",
//   3 for the opening balance ":60F:"/":60M:" (MT942: the floor limit ":34F:"),
//   4 reads the entries (":61:" with its supplementary line and ":86:" information lines),
//   5 takes the closing line (":62F:"/":62M:"; MT942: ":90D:"/":90C:") and goes back to 1.
// Parts of the reader look ahead at the next kept line; a file that ends where a next line is due
// fails with an error text naming the line, and the rows stored before stay.

#include "readers/ReadMT940.h"

#include <array>
#include <cstdio>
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
#include "readers/CamtRow.h"
#include "readers/MT940Families.h"
#include "readers/MT940Lines.h"
#include "readers/MT940Row.h"
#include "store/DataDb.h"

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

std::string sConvDatumMT940(std::string_view date, std::string_view reference) {
    if (date.size() == 6) {
        const char out[10] = {'2', '0', date[0], date[1], '-', date[2], date[3], '-', date[4], date[5]};
        return std::string(out, sizeof out);
    }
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

// Thrown when a row could not be stored; ends the file like any other failure, with its own text.
struct StoreFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string sqlInsert(std::string_view table, const std::string_view* names, std::size_t count) {
    std::string sql = "INSERT INTO ";
    sql += table;
    sql += " (";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) sql += ", ";
        sql += names[i];
    }
    sql += ") VALUES (";
    for (std::size_t i = 0; i < count; ++i) sql += i ? ", ?" : "?";
    sql += ')';
    return sql;
}

constexpr std::string_view kBalansenNames[9] = {
    "StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId", "StmtElctrncSeqNb", "FileName"};

class Reader {
public:
    Reader(const std::filesystem::path& file, bool mt942) : fileName_(file.filename().string()), mt942_(mt942) {}

    // The part of the run between reading the file and committing: the main loop with its failure
    // exit. Returns normally in every case.
    void run(Db& db, FileLines& lines) {
        lines_ = &lines;
        last_ = lines.count() - 1;
        CAMTMT940::iBANKtotal = last_;
        CAMTMT940::sBANKstatus.set("TRAN");
        try {
            try {
                insertTx_ = db.prepare(sqlInsert("Transactions", kColNames.data(), kColNames.size()));
                insertBal_ = db.prepare(sqlInsert("Balansen", kBalansenNames, 9));
            } catch (const DbError& e) {
                throw StoreFailure(e.what());
            }
            std::uint32_t iterations = 0;
            for (iRegel_ = 0; iRegel_ <= last_; ++iRegel_) {
                if (iRegel_ == 0) iDialect_ = recogniseDialect(line(0), line(1));
                const std::string_view l = line(iRegel_);
                switch (iFase_) {
                    case 1: phaseAccount(l); break;
                    case 2: phaseNumber(l); break;
                    case 3: phaseOpening(l); break;
                    case 4:
                        if (beginsNoCase(l, ":61:"))
                            entry(l);
                        else
                            lookAhead();
                        break;
                    case 5: phaseClosing(l); break;
                    default: break;
                }
                // A cancelled run stops here; what was stored so far is kept.
                if ((++iterations & 0xFFF) == 0 && CAMTMT940::bStopRequested()) return;
            }
            reportOpenStatement();
            reportBadEntryCount();
            if (last_ >= 0 && !sawAccount_)
                appendError(tekst(TextId::NoStatementWasFound,
                                  "In bestand %1 is geen afschrift gevonden (geen :25:-regel).", {fileName_}));
        } catch (const ReadFailure&) {
            throw;  // the caller drops the whole file
        } catch (const StoreFailure& e) {
            appendError(tekst(
                TextId::ErrorWhileStoringFile,
                "Fout bij het opslaan van bestand %1 in de database (regel %2): %3. De eerder ingelezen regels van "
                "dit bestand zijn bewaard.",
                {fileName_, std::to_string(iRegel_), e.what()}));
        } catch (...) {
            appendError(failureText());
        }
    }

    std::int64_t stored() const { return stored_; }

private:
    // Kept line i; a line past the last one is a failure of the file.
    std::string_view line(std::int64_t i) const {
        if (i < 0 || i > last_) throw MissingPiece();
        return lines_->at(i);
    }
    static bool tagIs(std::string_view l, std::string_view tag) { return beginsNoCase(l, tag); }
    static char charAt(std::string_view s, std::size_t pos1) {
        return pos1 >= 1 && pos1 <= s.size() ? s[pos1 - 1] : '\0';
    }

    // ---------------------------------------------------------------- header phases

    void phaseAccount(std::string_view l) {
        if (tagIs(l, ":25:")) {
            sStmtIBAN_ = capped(trimView(mid(l, 5)), kMaxAccountLength, ":25:");
            if (iDialect_ == kTriodos) eraseFirstNoCase(sStmtIBAN_, "TRIODOSBANK/");
            if (iDialect_ == kIngAltHeader && beginsNoCase(sStmtIBAN_, "FR")) iDialect_ = kIngFrance;
            iFase_ = 2;
            sawAccount_ = true;
            statementStart_ = iRegel_;
            reportedStatement_ = false;
        }
        if (tagIs(l, ":20:")) {
            if (iDialect_ == kIng) {
                sStmtCreDtTm_ = sConvDatumMT940(mid(l, 6, 6), "");
            } else if (iDialect_ == kRabobank) {
                sStmtCreDtTm_ = sConvDatumMT940(l.size() > 6 ? l.substr(l.size() - 6) : l, "");
            }
        }
    }

    void phaseNumber(std::string_view l) {
        if (tagIs(l, ":28:") || tagIs(l, ":28C")) {
            sStmtId_ = capped(trimView(tagIs(l, ":28:") ? mid(l, 5) : mid(l, 6)), kMaxStatementIdLength, ":28C:");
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
            const std::string dt = sConvDatumMT940(mid(l, 7, 6), "");
            sStmtCcy_ = mid(l, 13, 3);
            registerAccount();
            const std::string amt = balanceAmount(mid(l, 16));
            storeBalance("PRCD", amt, equalsNoCase(mid(l, 6, 1), "C") ? "CRDT" : "DBIT", dt);
            iFase_ = 4;
            if (iRegel_ < last_) lookAhead();
            return;
        }
        if (mt942_ && tagIs(l, ":34F")) {
            sStmtCcy_ = mid(l, 6, 3);
            registerAccount();
            iFase_ = 4;
            if (iRegel_ < last_) lookAhead();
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
        appendError(tekst(TextId::Line1OfFile_442,
                          "Regel %1 van bestand %2: het veld %3 is langer dan %4 tekens en is ingekort.",
                          {std::to_string(iRegel_), fileName_, tag, std::to_string(max)}));
        return std::string(value.substr(0, max));
    }

    // The amount of a balance line; empty (stored as NULL) and reported when it is no amount of
    // the format (more than 15 digits), so it never reaches the database as an infinite number.
    std::string balanceAmount(std::string_view amount) {
        if (amountFits(amount)) return sConvAmntMT940(amount);
        appendError(tekst(TextId::Line1OfFile,
                          "Regel %1 van bestand %2: het bedrag '%3' is geen geldig bedrag en is niet opgeslagen.",
                          {std::to_string(iRegel_), fileName_, std::string(trimView(amount).substr(0, 40))}));
        return {};
    }

    void registerAccount() {
        // The currency may follow the account after a blank (Rabobank: ":25:NL..IBAN EUR"); the
        // blank goes with it.
        if (!sStmtCcy_.empty()) {
            eraseFirstNoCase(sStmtIBAN_, sStmtCcy_);
            sStmtIBAN_ = std::string(trimView(sStmtIBAN_));
        }
        CAMTMT940::sIBANread.addUnique(sStmtIBAN_);
    }

    // A statement whose number or opening balance is missing is passed over; say so once per statement.
    void reportMissing(bool opening) {
        if (reportedStatement_) return;
        reportedStatement_ = true;
        const std::string from = std::to_string(statementStart_);
        if (!opening) {
            appendError(
                tekst(TextId::StatementWithoutAStatement,
                      "Afschrift zonder afschriftnummer (:28: of :28C:) in bestand %1, rekening %2, vanaf regel %3: de "
                      "regels van dit afschrift zijn niet ingelezen.",
                      {fileName_, sStmtIBAN_, from}));
        } else if (!mt942_) {
            appendError(tekst(
                TextId::StatementWithoutAnOpening,
                "Afschrift zonder beginsaldo (:60F: of :60M:) in bestand %1, rekening %2, vanaf regel %3: de regels "
                "van dit afschrift zijn niet ingelezen.",
                {fileName_, sStmtIBAN_, from}));
        } else {
            appendError(tekst(
                TextId::MessageWithoutA34F,
                "Bericht zonder :34F:-regel in bestand %1, rekening %2, vanaf regel %3: de regels van dit bericht "
                "zijn niet ingelezen.",
                {fileName_, sStmtIBAN_, from}));
        }
    }

    void reportBadEntryCount() {
        if (badEntries_ <= kMaxBadEntryReports) return;
        appendError(tekst(TextId::File12More,
                          "Bestand %1: nog %2 regels met een ongeldige datum of een ongeldig bedrag.",
                          {fileName_, std::to_string(badEntries_ - kMaxBadEntryReports)}));
    }

    // At the end of the file: a statement that stopped in its header is reported as well.
    void reportOpenStatement() {
        if (iFase_ == 2)
            reportMissing(false);
        else if (iFase_ == 3)
            reportMissing(true);
        else if (iFase_ == 4 && !mt942_)
            reportMissingClosing();
    }

    // ---------------------------------------------------------------- entries

    void entry(std::string_view l) {
        row_.clear();
        entryNumber_ = ++CAMTMT940::iNTRYcount;
        ++CAMTMT940::iBANKcurrent;
        row_.set(StmtId, sStmtId_);
        row_.set(StmtElctrncSeqNb, sStmtId_);
        row_.set(StmtIBAN, sStmtIBAN_);
        row_.set(StmtCcy, sStmtCcy_);
        row_.set(StmtCreDtTm, sStmtCreDtTm_);
        row_.set(Details, "false");
        row_.set(FileName, fileName_);
        stmtLine_.assign(l);
        info_.clear();

        const std::size_t s = charAt(l, 5) == ' ' ? 1 : 0;
        row_.set(BookgDt, sConvDatumMT940(mid(l, 5 + s, 6), ""));
        std::size_t p;
        const char second = charAt(l, 11 + s);
        if (second >= '0' && second <= '9') {
            row_.set(ValDt, sConvDatumMT940(mid(l, 11 + s, 4), row_.get(BookgDt)));
            p = 15 + s;
        } else {
            row_.set(ValDt, row_.get(BookgDt));
            p = 11 + s;
        }
        std::size_t q;
        if (charAt(l, p) == 'R' || charAt(l, p) == 'r') {
            mark_.assign(mid(l, p, 2));
            q = p + 2;
        } else {
            mark_.assign(mid(l, p, 1));
            q = p + 1;
        }
        row_.set(CdtDbtInd, (equalsNoCase(mark_, "C") || equalsNoCase(mark_, "RD")) ? "CRDT" : "DBIT");
        const char funds = charAt(l, q);
        if (!(funds >= '0' && funds <= '9')) ++q;
        // The amount ends where the transaction type begins: its first letter, whatever it is
        // ("N" and "F" as well as the "S" of SWIFT types).
        std::string_view amount = mid(l, q);
        std::size_t stop = 0;
        while (stop < amount.size() && !isAsciiLetter(amount[stop])) ++stop;
        amount = amount.substr(0, stop);
        if (amountFits(amount)) row_.set(Amt, sConvAmntMT940(amount));
        checkEntry(amount);

        // Supplementary details: one line without a tag right after the statement line.
        if (hasNext()) {
            const std::string_view next = line(iRegel_ + 1);
            if (next.empty() || next[0] != ':') {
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
        if (hasNext() && !endsEntry(line(iRegel_ + 1))) {
            bool inInformation = false;
            while (true) {
                ++iRegel_;
                const std::string_view l2 = line(iRegel_);
                if (!inInformation && tagIs(l2, ":86:")) inInformation = true;
                std::string& target = inInformation ? info_ : before;
                target += separator;
                target += l2;
                if (endsGathering(line(iRegel_ + 1))) break;
            }
        }

        interpretInfo(iDialect_, info_, mark_, row_);
        info_ += before;
        row_.set(AddtlNtryInf, info_);

        // The entry has ended: at the next entry, the closing line or the next statement, or at the
        // end of the file (a file cut after its last entry; the missing closing line is reported).
        storeEntry();
        lookAhead();
    }

    static bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    // An amount of the format has at most 15 digits; longer ones are not stored as a number.
    static bool amountFits(std::string_view amount) {
        int digits = 0;
        for (char c : amount)
            if (c >= '0' && c <= '9') ++digits;
        return digits <= 15;
    }

    bool hasNext() const { return iRegel_ < last_; }

    // The entry is stored as the file has it; a date that is no calendar date or an amount that is no
    // number is reported, so it does not pass unnoticed into the analyses.
    void checkEntry(std::string_view amount) {
        const bool datesOk = camtrow::isCalendarDate(row_.get(BookgDt)) && camtrow::isCalendarDate(row_.get(ValDt));
        const std::string_view a = trimView(amount);
        bool amountOk = !a.empty() && a[0] >= '0' && a[0] <= '9';
        int commas = 0;
        for (char c : a) {
            if (c == ',')
                ++commas;
            else if (c < '0' || c > '9')
                amountOk = false;
        }
        if (commas > 1 || !amountFits(a)) amountOk = false;
        if (datesOk && amountOk) return;
        if (++badEntries_ > kMaxBadEntryReports) return;
        std::string what = datesOk ? std::string() : row_.get(BookgDt) + " / " + row_.get(ValDt);
        if (!amountOk) {
            if (!what.empty()) what += ", ";
            what += "'" + std::string(a.substr(0, 40)) + "'";
        }
        appendError(tekst(TextId::Line1OfFile_491,
                          "Regel %1 van bestand %2 heeft een ongeldige datum of een ongeldig bedrag (%3); de "
                          "transactie is ingelezen zoals ze in het bestand staat.",
                          {std::to_string(iRegel_), fileName_, what}));
    }

    // MT942 messages may leave out the summary lines ":90D:"/":90C:"; such a message ends at the
    // trailer of its block ("-}") or at the reference line ":20:" of the next message.
    bool endsMt942Message(std::string_view l) const {
        return tagIs(l, ":90D") || tagIs(l, ":90C") || tagIs(l, ":20:") || tagIs(l, "-}");
    }
    // MT940: the account or reference line of the next statement ends a statement whose closing
    // line is missing.
    bool startsNextStatement(std::string_view l) const { return !mt942_ && (tagIs(l, ":20:") || tagIs(l, ":25:")); }
    // Whether the line can begin with one of the tags above: every one starts with ":" or "-".
    static bool mayBeTag(std::string_view l) { return !l.empty() && (l[0] == ':' || l[0] == '-'); }
    bool endsGathering(std::string_view l) const {
        if (!mayBeTag(l)) return false;
        if (tagIs(l, ":61:") || startsNextStatement(l)) return true;
        return mt942_ ? endsMt942Message(l) : (tagIs(l, ":62F") || tagIs(l, ":62M"));
    }
    bool endsEntry(std::string_view l) const {
        if (!mayBeTag(l)) return false;
        if (tagIs(l, ":61:") || tagIs(l, ":62F") || startsNextStatement(l)) return true;
        return mt942_ ? endsMt942Message(l) : tagIs(l, ":62M");
    }

    void storeEntry() {
        if (trimView(row_.get(ValDt)).empty()) row_.set(ValDt, row_.get(BookgDt));
        try {
            // Columns that were not set stay NULL, as if they had been left out of the insert. The
            // texts are bound in place: the row keeps them unchanged until the insert has run. A
            // statement keeps its parameters from one row to the next, so a parameter is bound
            // again only when its value changed (most columns of a statement's entries do not).
            for (int c = 0; c < kColCount; ++c) {
                const Col col = static_cast<Col>(c);
                if (col == NTRYcount) {
                    insertTx_.bind(c + 1, entryNumber_);
                } else if (!row_.has(col)) {
                    if (bound_[c] != Bound::Null) insertTx_.bindNull(c + 1);
                    bound_[c] = Bound::Null;
                } else if (const auto number = col == Amt ? sqlNumberOfText(row_.get(col)) : std::nullopt) {
                    insertTx_.bind(c + 1, *number);
                    bound_[c] = Bound::Other;
                } else {
                    if (bound_[c] != Bound::Text || row_.changed(col)) insertTx_.bindStatic(c + 1, row_.get(col));
                    row_.bound(col);
                    bound_[c] = Bound::Text;
                }
            }
            insertTx_.step();
            insertTx_.reset();
        } catch (const DbError& e) {
            // What is bound is no longer known for certain: everything is bound anew.
            bound_.fill(Bound::Other);
            throw StoreFailure(e.what());
        }
        ++CAMTMT940::iDETAILcount;
        ++stored_;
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
            reportMissingClosing();
            iFase_ = 1;
        }
    }

    void reportMissingClosing() {
        appendError(tekst(
            TextId::StatementWithoutClosingBalance,
            "Afschrift zonder eindsaldo (:62F: of :62M:) in bestand %1, rekening %2, vanaf regel %3: de transacties "
            "zijn ingelezen, het eindsaldo ontbreekt.",
            {fileName_, sStmtIBAN_, std::to_string(statementStart_)}));
    }

    void phaseClosing(std::string_view l) {
        if (!mt942_ && (tagIs(l, ":62F") || tagIs(l, ":62M"))) {
            storeBalance("CLBD", balanceAmount(mid(l, 16)), equalsNoCase(mid(l, 6, 1), "C") ? "CRDT" : "DBIT",
                         sConvDatumMT940(mid(l, 7, 6), ""));
            iFase_ = 1;
        } else if (mt942_ && (tagIs(l, ":90D") || tagIs(l, ":90C") || tagIs(l, "-}"))) {
            iFase_ = 1;
        } else if (mt942_ && tagIs(l, ":20:")) {
            iFase_ = 1;
            phaseAccount(l);  // the next message's reference line
        }
    }

    void storeBalance(std::string_view tp, std::string_view amt, std::string_view sign, std::string_view dt) {
        try {
            insertBal_.bind(1, std::string_view(sStmtIBAN_));
            insertBal_.bind(2, tp);
            if (amt.empty())
                insertBal_.bindNull(3);
            else if (const auto number = sqlNumberOfText(amt))
                insertBal_.bind(3, *number);
            else
                insertBal_.bind(3, amt);
            insertBal_.bind(4, std::string_view(sStmtCcy_));
            insertBal_.bind(5, sign);
            insertBal_.bind(6, dt);
            insertBal_.bind(7, std::string_view(sStmtId_));
            insertBal_.bind(8, std::string_view(sStmtId_));
            insertBal_.bind(9, std::string_view(fileName_));
            insertBal_.step();
            insertBal_.reset();
        } catch (const DbError& e) {
            throw StoreFailure(e.what());
        }
    }

    // ---------------------------------------------------------------- failure text

    std::string failureText() const {
        std::string t = "Er is een fout opgetreden bij regel ";
        t += std::to_string(iRegel_);
        t += " van totaal ";
        t += std::to_string(last_);
        t += " regels. Dit betreft transactie met datum : ";
        t += row_.get(BookgDt);
        t += " en met bedrag : ";
        t += row_.get(Amt);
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
    Statement insertTx_;
    Statement insertBal_;
    FileLines* lines_ = nullptr;
    std::int64_t last_ = -1;
    std::int64_t iRegel_ = 0;
    int iFase_ = 1;
    int iDialect_ = kGeneric;
    std::string sStmtIBAN_, sStmtCcy_, sStmtId_, sStmtCreDtTm_;
    Row row_;
    // What each parameter of insertTx_ holds: NULL, the column's text in row_ (bound in place), or
    // something else (a number, or nothing yet).
    enum class Bound : unsigned char { Other, Null, Text };
    std::array<Bound, kColCount> bound_{};
    std::int64_t entryNumber_ = 0;
    std::string mark_, info_, stmtLine_;
    std::int64_t stored_ = 0;
    static constexpr int kMaxBadEntryReports = 20;
    int badEntries_ = 0;
    std::int64_t statementStart_ = 0;
    bool reportedStatement_ = false;
    bool sawAccount_ = false;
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
        readOk = lines.open(fFile, reason);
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
    } catch (const std::exception& e) {
        transaction.reset();  // rolls back
        CAMTMT940::iDETAILcount -= reader.stored();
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
