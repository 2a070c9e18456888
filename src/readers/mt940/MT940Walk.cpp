// The MT940/MT942 reader's statement walk (readers/mt940/MT940Reader.h): the loop over the kept lines with
// its parser phase, from the account line to the closing line, and what a statement that stops
// early is told.

#include <functional>
#include <string>
#include <string_view>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/ReadProgress.h"
#include "core/RunStop.h"
#include "core/Text.h"
#include "readers/mt940/MT940Reader.h"
#include "readers/shared/RowCheck.h"
#include "store/AccountText.h"

namespace mt940 {

// The part of the run between reading the file and committing: the main loop with its failure
// exit. Returns normally in every case but a file that cannot be read to its end (ReadFailure),
// and then only after every row handed over was stored.
//
// This thread parses; the rows are stored in file order by a thread of their own (BatchPipe).
// The warnings, the accounts read and the row count reach the report as that thread passes them,
// so a row that cannot be stored ends the file exactly where storing them one by one would have:
// the rows and warnings before it are kept, the ones after it are not, and the failure names its
// line.
void Reader::run(Db& db, FileLines& lines) {
    lines_ = &lines;
    // The file's lines, once counted (the count may still be running); the window shows the bytes
    // taken in (published below).
    totalKnown_ = lines.countIfKnown() >= 0;
    if (totalKnown_) CAMTMT940::iBANKtotal = lines.count() - 1;
    CAMTMT940::sBANKstatus.set("TRAN");
    const std::size_t builders = buildAheadThreads();
    try {
        store_.prepare(db, builders > 0 ? kPipeBatchesBuiltAhead : 0);
    } catch (const DbError& e) {
        reportStoreFailure(editorLine(iRegel_), e.what());
        return;
    }
    store_.start(db, CAMTMT940::iNTRYcount);
    // The parsing thread is the faster one: it is woken when three batches are free again, not at
    // every batch the storing thread empties.
    const bool ahead = store_.buildsAhead();
    batchRows_ = ahead ? kBatchRowsBuiltAhead : kBatchRows;
    std::function<void(Batch&)> build;
    if (ahead) build = [this](Batch& b) { store_.build(b); };
    pipe_.emplace([this](Batch& b) { store_.write(b); }, [this](Batch& b) { store_.settle(b); },
                  ahead ? kPipeBatchesBuiltAhead : kPipeBatches, kPipeWakeAt, std::move(build), ahead ? builders : 0);
    // The thread ends with this run, whichever way it leaves.
    struct PipeEnd {
        std::optional<readers::BatchPipe<Batch>>& pipe;
        ~PipeEnd() { pipe.reset(); }
    } pipeEnd{pipe_};
    try {
        std::uint32_t iterations = 0;
        for (iRegel_ = 0; lines_->has(iRegel_); ++iRegel_) {
            if (iRegel_ == 0) {
                const std::string_view first = line(0);
                if (!lines_->has(1) && !lines_->lineEndSeen()) {
                    // A file without any line end holds no statement, whatever its size: told as such.
                    note(tekst(TextId::File1HasNo,
                               "Bestand %1 heeft geen regeleinde: de hele inhoud (%2 tekens) staat op één regel, "
                               "terwijl een afschriftbestand (MT940/MT942) elk veld op een eigen regel heeft; er is "
                               "niets ingelezen.",
                               {fileName_, numbertext::shownCount(static_cast<std::int64_t>(first.size() + lines_->droppedOf(0)))}));
                    break;
                }
                iDialect_ = recogniseDialect(first, lines_->has(1) ? line(1) : std::string_view());
            }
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
                        // An information text that no entry comes before: every entry takes the
                        // ":86:" lines after it, so this one belongs to none and is not stored.
                        if (tagIs(l, ":86:"))
                            entryWarning(TextId::Line1OfFile_2207,
                                         "Regel %1 van bestand %2: informatie (:86:) voor de eerste transactie (:61:) "
                                         "van het afschrift (rekening %3, afschrift %4) hoort bij geen transactie en "
                                         "is niet opgeslagen.",
                                         {std::to_string(editorLine(iRegel_)), fileName_, sStmtIBAN_, sStmtId_});
                        // A second opening line among the entries: compared with the first.
                        if (!mt942_ && (tagIs(l, ":60F") || tagIs(l, ":60M")))
                            secondBalance(l, stmtcheck::BalanceKind::Opening);
                        lookAhead();
                    }
                    break;
                case 5: phaseClosing(l); break;
                default: break;
            }
            // A cancelled run stops here; what was read so far is stored and kept.
            if ((++iterations & 0xFFF) == 0) {
                readprogress::publish(lines_->bytesTaken());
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
        if (lines_->has(0) && !sawStatement_ && lines_->lineEndSeen())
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

void Reader::phaseAccount(std::string_view l) {
    if (tagIs(l, ":25:")) {
        setCapped(sStmtIBAN_, trimView(mid(l, 5)), kMaxAccountLength, ":25:");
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
    // A second closing line: compared with the first.
    if (!mt942_ && afterClosing_ && (tagIs(l, ":62F") || tagIs(l, ":62M"))) {
        secondBalance(l, stmtcheck::BalanceKind::Closing);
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
void Reader::beginStatement() {
    endCheck();
    statementBegins();
    closed_ = false;
    iFase_ = 2;
    sawStatement_ = true;
    afterClosing_ = false;
    statementStart_ = editorLine(iRegel_);
    reportedStatement_ = false;
}

void Reader::phaseNumber(std::string_view l) {
    if (tagIs(l, ":28:") || tagIs(l, ":28C")) {
        setCapped(sStmtId_, trimView(tagIs(l, ":28:") ? mid(l, 5) : mid(l, 6)), kMaxStatementIdLength, ":28C:");
        statementNumberRead();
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

void Reader::phaseOpening(std::string_view l) {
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

// The field takes the value in the room it has (no new text each statement).
void Reader::setCapped(std::string& field, std::string_view value, std::size_t max, std::string_view tag) {
    if (value.size() > max) {
        note(tekst(TextId::Line1OfFile_442,
                   "Regel %1 van bestand %2: het veld %3 is langer dan %4 tekens en is ingekort.",
                   {std::to_string(editorLine(iRegel_)), fileName_, tag, std::to_string(max)}));
        value = value.substr(0, max);
    }
    field.assign(value);
}

// A warning about one entry or balance; after kMaxBadEntryReports of them the rest are only
// counted (reportBadEntryCount).
void Reader::entryWarning(TextId id, const char* fallback, std::initializer_list<std::string_view> args) {
    if (++badEntries_ > kMaxBadEntryReports) return;
    note(tekst(id, fallback, args));
}

void Reader::entryWarning(std::string text) {
    if (++badEntries_ > kMaxBadEntryReports) return;
    note(std::move(text));
}

void Reader::registerAccount() {
    // The currency may follow the account after a blank (Rabobank: ":25:NL..IBAN EUR"); the
    // blank goes with it.
    if (!sStmtCcy_.empty()) {
        eraseFirstNoCase(sStmtIBAN_, sStmtCcy_);
        const std::string_view trimmed = trimView(sStmtIBAN_);
        const auto from = static_cast<std::size_t>(trimmed.data() - sStmtIBAN_.data());
        sStmtIBAN_.erase(from + trimmed.size());
        sStmtIBAN_.erase(0, from);
    }
    // The account as stored (store/AccountText.h): only a text beyond ASCII is looked at.
    if (accounttext::beyondAscii(sStmtIBAN_)) {
        const std::string written = sStmtIBAN_;
        accounttext::Cleaned account = accounttext::clean(written);
        if (account.changed()) {
            sStmtIBAN_ = std::move(account.text);
            note(tekst(TextId::Line1OfFile_2056, "Regel %1 van bestand %2, %3: %4",
                       {std::to_string(editorLine(iRegel_)), fileName_, ":25:", accounttext::note(written, account)}));
        }
    }
    note(sStmtIBAN_, true);
    accountRead();
}

// A statement whose number or opening balance is missing is passed over; say so once per statement.
void Reader::reportMissing(bool opening) {
    if (reportedStatement_) return;
    reportedStatement_ = true;
    const std::string from = std::to_string(statementStart_);
    if (!opening) {
        note(tekst(TextId::StatementWithoutAStatement,
                   "Afschrift zonder afschriftnummer (:28: of :28C:) in bestand %1, rekening %2, vanaf regel %3: de "
                   "regels van dit afschrift zijn niet ingelezen.",
                   {fileName_, sStmtIBAN_, from}));
    } else if (!mt942_) {
        note(tekst(TextId::StatementWithoutAnOpening,
                   "Afschrift zonder beginsaldo (:60F: of :60M:) in bestand %1, rekening %2, vanaf regel %3: de regels "
                   "van dit afschrift zijn niet ingelezen.",
                   {fileName_, sStmtIBAN_, from}));
    } else {
        note(tekst(TextId::MessageWithoutA34F,
                   "Bericht zonder :34F:-regel in bestand %1, rekening %2, vanaf regel %3: de regels van dit bericht "
                   "zijn niet ingelezen.",
                   {fileName_, sStmtIBAN_, from}));
    }
}

void Reader::reportBadEntryCount() {
    if (badEntries_ <= kMaxBadEntryReports) return;
    note(tekst(TextId::File12More_505,
               "Bestand %1: nog %2 meldingen over transacties en saldi zijn niet afzonderlijk genoemd.",
               {fileName_, numbertext::shownCount(badEntries_ - kMaxBadEntryReports)}));
}

// At the end of the file: a statement that stopped in its header is reported as well.
void Reader::reportOpenStatement() {
    if (iFase_ == 2)
        reportMissing(false);
    else if (iFase_ == 3)
        reportMissing(true);
    else if (iFase_ == 4 && !mt942_ && !closed_)
        reportMissingClosing();
}

// Moves to the closing phase when the line after the current one opens the closing part.
// At the end of the file nothing is looked at; the open statement is reported when the loop ends.
// The next statement's ":20:" or ":25:" line ends a statement without closing line: it is
// reported and the next statement read from its own header.
void Reader::lookAhead() {
    if (hasNext()) lookAheadAt(line(iRegel_ + 1));
}

// lookAhead with the line after the current one at hand.
void Reader::lookAheadAt(std::string_view next) {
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

void Reader::reportMissingClosing() {
    note(tekst(TextId::StatementWithoutClosingBalance,
               "Afschrift zonder eindsaldo (:62F: of :62M:) in bestand %1, rekening %2, vanaf regel %3: de transacties "
               "zijn ingelezen, het eindsaldo ontbreekt.",
               {fileName_, sStmtIBAN_, std::to_string(statementStart_)}));
}

void Reader::phaseClosing(std::string_view l) {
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
void Reader::creationTime(std::string_view l) {
    const std::string_view v = trimView(mid(l, 6));
    if (v.size() != 15 || (v[10] != '+' && v[10] != '-')) return;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (i != 10 && (v[i] < '0' || v[i] > '9')) return;
    const std::string date = sConvDatumMT940(v.substr(0, 6), "");
    const auto two = [&](std::size_t at) { return (v[at] - '0') * 10 + (v[at + 1] - '0'); };
    if (!rowcheck::isBookingDate(date) || two(6) > 23 || two(8) > 59 || two(11) > 14 || two(13) > 59) {
        // No date and time of the calendar ("25:60"): kept as written, never made into another one.
        entryWarning(TextId::Line1OfFile_2208,
                     "Regel %1 van bestand %2: '%3' in :13D: is geen datum en tijd; opgeslagen zoals geschreven.",
                     {std::to_string(editorLine(iRegel_)), fileName_, v});
        sStmtCreDtTm_ = std::string(v);
        statementColumnsKept_ = false;
        check_.createdAt(sStmtCreDtTm_);
        return;
    }
    sStmtCreDtTm_ = date + 'T' + std::string(v.substr(6, 2)) + ':' + std::string(v.substr(8, 2)) + ":00" +
                    std::string(v.substr(10, 3)) + ':' + std::string(v.substr(13, 2));
    statementColumnsKept_ = false;
    check_.createdAt(sStmtCreDtTm_);
}

std::string Reader::failureText() const {
    std::string t = tekst(TextId::File1CouldNot,
                          "Bestand %1 kon vanaf regel %2 niet verder worden gelezen; het lezen van dit bestand is daar "
                          "gestopt.",
                          {fileName_, std::to_string(editorLine(iRegel_))});
    const std::string date(row_.get(BookgDt));
    if (!date.empty() || entryAmount_)
        t += " " + tekst(TextId::TheTransactionThereDate, "De transactie daar: datum %1, bedrag %2.",
                         {date.empty() ? "-" : date, entryAmount_ ? numbertext::shownAmount(*entryAmount_) : "-"});
    for (const std::string* part : {&stmtLine_, &info_})
        if (!part->empty()) t += "\n\n" + *part;
    return t;
}

}  // namespace mt940
