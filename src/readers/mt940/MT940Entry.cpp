// The MT940/MT942 reader's entry and its row (readers/mt940/MT940Reader.h): the statement line ":61:", its
// supplementary details and information lines, read into the pending row and packed for the
// storing thread.

#include <bit>
#include <string>
#include <string_view>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/SqlNumber.h"
#include "readers/mt940/MT940Reader.h"
#include "readers/shared/PendingRow.h"
#include "store/AccountText.h"

namespace mt940 {

void Reader::entry(std::string_view l) {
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
    // The information text's whole length; only its first bytes are kept (readers/shared/LongValue.h).
    std::uint64_t infoLength = 0, beforeLength = 0;

    // The statement line: value date (YYMMDD), optional entry date (MMDD), debit/credit mark,
    // optional funds code (one letter), amount, transaction type (S, N or F and three characters).
    const std::int64_t lineNo = editorLine(iRegel_);
    const std::size_t s = charAt(l, 5) == ' ' ? 1 : 0;
    // Most entries of a statement have the dates of the entry before: then the texts of the row
    // are those dates already, and what the checks found of them stands (a date that is no
    // calendar date is reported again for this entry).
    const std::string_view booking = mid(l, 5 + s, 6);
    bool bookingOk = true;
    if (bookingSeen_.is(booking)) {
        row_.keep(BookgDt);
        if (!bookingSeen_.calendar) reportNoCalendarDate(lineNo, booking, row_.get(BookgDt));
    } else {
        bookingSeen_.forget();
        valueSeen_.forget();  // made from the booking date
        bookingOk = checkedDate(lineNo, booking, 6);
        if (bookingOk) {
            row_.set(BookgDt, statementDate(booking, ""));
            bookingSeen_.remember(booking, checkCalendarDate(lineNo, booking, row_.get(BookgDt)));
        }
    }
    // The value date, or the booking date again when there is none (then remembered as empty).
    std::size_t p;
    const char second = charAt(l, 11 + s);
    if (second >= '0' && second <= '9') {
        const std::string_view value = mid(l, 11 + s, 4);
        if (valueSeen_.is(value)) {
            row_.keep(ValDt);
            if (!valueSeen_.calendar) reportNoCalendarDate(lineNo, value, row_.get(ValDt));
        } else {
            valueSeen_.forget();
            if (checkedDate(lineNo, value, 4) && bookingOk) {
                row_.set(ValDt, statementDate(value, row_.get(BookgDt)));
                valueSeen_.remember(value, checkCalendarDate(lineNo, value, row_.get(ValDt)));
            }
        }
        p = 15 + s;
    } else {
        if (valueSeen_.is({})) {
            row_.keep(ValDt);
        } else if (bookingOk) {
            row_.set(ValDt, row_.get(BookgDt));
            valueSeen_.remember({}, true);
        }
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
    for (std::size_t k = 0; k < mark.size(); ++k) markText_[k] = mark[k];  // one or two characters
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
        std::uint64_t cents = 0;
        const bool amountOk = plainAmountAt(rest, end, cents) &&
                              (end == rest.size() || isTypeLetter(rest[end]) || trimView(rest.substr(end)).empty());
        if (amountOk) {
            entryAmount_ = ExactAmount::fromUnits(static_cast<ExactAmount::Units>(cents) * kUnitsPerCent);
            // Stored as the number its text gives, without writing the text (a million entries).
            amountNumber_ = sqlNumberOfCents(cents);
            row_.set(Amt, amountNumber_ ? std::string_view() : std::string_view(entryAmount_->text()));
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
                case kIngAltHeader:
                    info_.assign(details);
                    infoLength = details.size() + lines_->droppedOf(iRegel_);
                    break;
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
    bool followingKnown = hasNext();
    if (followingKnown && !endsEntry(following = line(iRegel_ + 1))) {
        bool inInformation = false;
        while (true) {
            ++iRegel_;
            const std::string_view l2 = following;  // line(iRegel_), no other line asked for since
            if (!inInformation && tagIs(l2, ":86:")) inInformation = true;
            std::string& target = inInformation ? info_ : before;
            (inInformation ? infoLength : beforeLength) += separator.size() + l2.size() + lines_->droppedOf(iRegel_);
            if (target.size() <= longvalue::kMaxBytes) {
                if (!separator.empty()) target += separator;
                target += l2;
            }
            // The file may end with the entry's last information line.
            followingKnown = hasNext();
            if (!followingKnown || endsGathering(following = line(iRegel_ + 1))) break;
        }
    }

    // An information text longer than the bound is read and stored as its first bytes, and told.
    const bool infoCut = infoLength > longvalue::kMaxBytes;
    if (infoCut) info_.resize(longvalue::cutAt(info_));
    interpretInfo(iDialect_, info_, mark_, row_);
    // The dialect's interpretation took the separators out of the information text; the lines
    // before it lose theirs too.
    if (!before.empty()) {
        if (!separator.empty()) std::erase(before, separator[0]);
        info_ += before;
    }
    const bool cut = infoCut || info_.size() > longvalue::kMaxBytes;
    if (cut) info_.resize(longvalue::cutAt(info_));
    row_.set(AddtlNtryInf, info_);

    // The entry has ended: at the next entry, the closing line or the next statement, or at the
    // end of the file (a file cut after its last entry; the missing closing line is reported).
    storeEntry();
    if (cut) {
        // Told after its row, named as the row check names it (its number within its statement).
        const rowcheck::EntryName entry{entryNumber_, entryNumber_ - statementFirst_ + 1, row_.get(RefsEndToEndId)};
        cuts_.tell(sStmtId_, sStmtIBAN_, entry, ":86:", infoLength + beforeLength);
        for (std::string& w : cuts_.take()) note(std::move(w));
    }
    // The line after the entry was looked at already (no line has been asked for since).
    if (followingKnown) lookAheadAt(following);
}

// An amount of the format at the start of s: digits with at most one decimal comma and at most
// two decimals (",5" is 0.50), at least one and at most 15 digits; cents is the amount in cents
// (as texttool::readAmount reads those digits under kAmountForm). end is where the digits and the
// comma stop; what may follow is the caller's to judge.
bool Reader::plainAmountAt(std::string_view s, std::size_t& end, std::uint64_t& cents) {
    std::size_t i = 0;
    int digits = 0, decimals = 0;
    bool comma = false;
    std::uint64_t value = 0;  // of at most 15 digits; anything longer is no amount (and may wrap)
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            if (comma) ++decimals;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        } else if (c == ',' && !comma) {
            comma = true;
        } else {
            break;
        }
    }
    end = i;
    cents = decimals == 0 ? value * 100 : decimals == 1 ? value * 10 : value;
    return digits > 0 && digits <= 15 && decimals <= 2;
}

// Packs the entry for the storing thread; columns that were not set stay NULL.
void Reader::storeEntry() {
    // The counterparty's account as stored (store/AccountText.h): only a text beyond ASCII is looked at.
    if (const std::string_view party = row_.get(PartyIBAN); !party.empty() && accounttext::beyondAscii(party)) {
        const std::string written(party);
        const accounttext::Cleaned account = accounttext::clean(written);
        if (account.changed()) {
            row_.set(PartyIBAN, account.text);
            entryWarning(
                TextId::Line1OfFile_2056, "Regel %1 van bestand %2, %3: %4",
                {std::to_string(editorLine(iRegel_)), fileName_, "PartyIBAN", accounttext::note(written, account)});
        }
    }
    Batch& batch = pipe_->filling();
    PackedBytes& out = batch.bytes;
    const std::size_t start = out.size();
    std::int64_t statementFirst = statementFirst_;
    try {
        out.begin();
        out.byte(kTxRecord);
        out.number(editorLine(iRegel_));
        out.number(entryNumber_);
        // A statement's rows are counted from the row whose account or statement number differs
        // from the row stored before.
        const Row::Columns unchanged = row_.sameAsStoredColumns();
        if (row_.setColumns() & ~unchanged & (Row::bit(StmtId) | Row::bit(StmtIBAN))) statementFirst = entryNumber_;
        out.number(statementFirst);
        // The columns set, in the order of their numbers. The storing thread still holds the texts
        // of the row before it in the same batch that have not changed since (never an amount,
        // which it may hold as a number); the first row of a batch has every text of its own, so
        // that a batch stands on its own.
        const Row::Columns same = batch.rows > 0 ? unchanged & ~Row::bit(Amt) : 0;
        const std::optional<double> number = amountNumber_;
        for (Row::Columns set = row_.setColumns() & ~Row::bit(NTRYcount); set != 0; set &= set - 1) {
            const int c = std::countr_zero(set);
            if (same & (set & -set)) {
                out.byte(static_cast<char>(c | kSameMark));
                continue;
            }
            const Col col = static_cast<Col>(c);
            if (col == Amt && number) {
                out.byte(static_cast<char>(c | kNumberMark));
                out.real(*number);
                continue;
            }
            out.byte(static_cast<char>(c));
            out.text(row_.get(col));
        }
        out.byte(static_cast<char>(kRowEnd));
    } catch (...) {
        out.truncate(start);  // no record half written
        throw;
    }
    row_.markStored();
    statementFirst_ = statementFirst;
    countEntry();
    if (++batch.rows >= batchRows_) handOver();
}

void Reader::reportAmount(std::int64_t line, std::string_view amount) {
    entryWarning(TextId::Line1OfFile,
                 "Regel %1 van bestand %2: het bedrag '%3' is geen geldig bedrag en is niet opgeslagen.",
                 {std::to_string(line), fileName_, std::string(trimView(amount).substr(0, 40))});
}

// Whether a date field holds `digits` digits; reported (stored without the date) when it does
// not. Whether the digits make a calendar date is checked once the date is whole.
bool Reader::checkedDate(std::int64_t line, std::string_view raw, std::size_t digits) {
    bool ok = raw.size() == digits;
    for (std::size_t k = 0; ok && k < digits; ++k) ok = raw[k] >= '0' && raw[k] <= '9';
    if (!ok) reportNoDate(line, raw);
    return ok;
}

void Reader::reportNoDate(std::int64_t line, std::string_view raw) {
    entryWarning(TextId::Line1OfFile_503, "Regel %1 van bestand %2: '%3' is geen datum; opgeslagen zonder datum.",
                 {std::to_string(line), fileName_, std::string(raw)});
}

bool Reader::checkCalendarDate(std::int64_t line, std::string_view raw, std::string_view stored) {
    if (pendingrow::isCalendarDate(stored)) return true;
    reportNoCalendarDate(line, raw, stored);
    return false;
}

void Reader::reportNoCalendarDate(std::int64_t line, std::string_view raw, std::string_view stored) {
    entryWarning(TextId::Line1OfFile_504,
                 "Regel %1 van bestand %2: de datum '%3' bestaat niet; opgeslagen zoals geschreven (%4).",
                 {std::to_string(line), fileName_, std::string(raw), stored});
}

// A date of the statement line as stored (sConvDatumMT940), in a buffer of the reader's own: valid
// until the next date is asked for.
std::string_view Reader::statementDate(std::string_view raw, std::string_view reference) {
    if (convDatumInto(raw, reference, date_)) return {date_, sizeof date_};
    dateText_ = sConvDatumMT940(raw, reference);
    return dateText_;
}

}  // namespace mt940
