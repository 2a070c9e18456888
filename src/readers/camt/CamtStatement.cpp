// The CAMT event reader's statement figures (readers/camt/CamtEventReader.h): the statement check
// (readers/shared/StatementCheck.h) is called here and nowhere else. A statement (Stmt, Rpt, Ntfctn) begins
// and ends, each entry counts with what its rows add up to, each balance and each batch of an entry
// goes to the check, and so do the totals of the transactions summary.

#include <expat.h>

#include <cmath>
#include <string>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "readers/camt/CamtElements.h"
#include "readers/camt/CamtRowPipe.h"

using pendingrow::bal;
using pendingrow::tx;
using namespace camtreader;

namespace {

// The whole number a count element begins with (blanks and line ends before it skipped); 0 when it
// begins with none or one too large to count.
std::int64_t leadingCount(const std::string& text) {
    texttool::NumberOptions options;
    options.skipLineEnds = true;
    const texttool::NumberAtStart n = texttool::numberAtStart(text, options);
    if (!n.found || !(std::fabs(n.value) < 9.0e18)) return 0;
    return static_cast<std::int64_t>(n.value);
}

}  // namespace

void Camt053reader::startStatement(Tag element) {
    // The next page of a statement whose page before was not its last goes on with its check.
    continuingPage_ = openPage_.has_value();
    if (!continuingPage_)
        check_.begin(sFileName, "", "");
    else
        check_.nextPage();
    check_.printFormat("CAMT", element != eStmt);
    page_ = {};
    ++statements_;
    entryInStatement_ = 0;
    inEntry_ = false;
    bookStatement_ = element == eStmt;
    closingSeen_ = false;
    statementLine_ = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser_));
    balAmount_.reset();
    netAmount_.reset();
    netIndicator_.clear();
    periodFrom_.clear();
    periodTo_.clear();
    pending_ = {};
    information_ = {};
}

void Camt053reader::endStatement() {
    const std::string& account = DBtransaction.get(tx("StmtIBAN"));
    const std::string& sequence = DBtransaction.get(tx("StmtElctrncSeqNb"));
    const std::string& statement = sequence.empty() ? DBtransaction.get(tx("StmtId")) : sequence;
    for (const auto& [status, unbooked] : {std::pair{"PDNG", &pending_}, std::pair{"INFO", &information_}}) {
        if (unbooked->count == 0) continue;
        statementProblem(
            tekst(TextId::EntriesNotBookedStatement,
                  "Afschrift %2 van rekening %3 in bestand %1: %4 posten met status %5 (samen %6) zijn "
                  "naast de geboekte posten opgeslagen; de saldi van het afschrift tellen ze niet mee.",
                  {sFileName, statement.empty() ? "-" : statement, account.empty() ? "-" : account,
                   numbertext::shownCount(unbooked->count), status, numbertext::shownDifference(unbooked->net)}));
    }
    // A page that is not the last of its statement (StmtPgntn/LastPgInd false) leaves the statement
    // open for its next page; a page of another statement instead tells the page missing.
    const std::string key = pageKey();
    // Every page, for the batch: the next page of one left open at the end of a file may be in another.
    if (!page_.number.empty()) {
        stmtprint::pageRead({key, sFileName, account, statement, page_.number});
        check_.page(key, page_.number, page_.last);
    }
    if (openPage_ && openPage_->key != key) {
        tellMissingPage(*openPage_);
        openPage_.reset();
    }
    openPage_.reset();
    if (!page_.number.empty() && page_.last == false) {
        openPage_ = OpenPage{key, account, statement, page_.number};
        check_.setAccount(account);
        check_.setStatement(statement);
        check_.identity(DBtransaction.get(tx("StmtId")), sequence, DBtransaction.get(tx("StmtCreDtTm")));
        return;
    }
    // A statement (camt.053) closes with its booked balance, as an MT940 statement with its :62F:; a
    // report (camt.052) or a notification (camt.054) need not.
    if (bookStatement_ && !closingSeen_)
        statementProblem(tekst(TextId::Statement2WithoutClosing,
                               "Afschrift %2 zonder eindsaldo (CLBD) in bestand %1, rekening %3, vanaf regel %4: de "
                               "transacties zijn ingelezen, het eindsaldo ontbreekt.",
                               {sFileName, statement.empty() ? "-" : statement, account.empty() ? "-" : account,
                                std::to_string(statementLine_)}));
    // The period the statement covers (FrToDt) runs forwards; one that runs backwards is told, and
    // nothing of it is stored.
    const auto from = pendingrow::readDateTime(periodFrom_), to = pendingrow::readDateTime(periodTo_);
    if (from && to && from->day > to->day)
        statementProblem(tekst(TextId::DatesRunBackwardsIn_2206,
                               "Data lopen terug in afschrift %2 van rekening %3 in bestand %1: de periode (FrToDt) "
                               "begint op %4, na het einde op %5.",
                               {sFileName, statement.empty() ? "-" : statement, account.empty() ? "-" : account,
                                std::string(from->day), std::string(to->day)}));
    check_.setAccount(account);
    check_.setStatement(statement);
    check_.identity(DBtransaction.get(tx("StmtId")), sequence, DBtransaction.get(tx("StmtCreDtTm")));
    check_.entriesCurrency(DBtransaction.get(tx("StmtCcy")));
    if (netAmount_ && (netIndicator_ == "CRDT" || netIndicator_ == "DBIT"))
        check_.expectNetSum(netIndicator_ == "CRDT" ? *netAmount_ : -*netAmount_);
    for (std::string& warning : check_.finish()) statementProblem(std::move(warning));
}

std::string Camt053reader::pageKey() const {
    return DBtransaction.get(tx("StmtIBAN")) + '\x1f' + DBtransaction.get(tx("StmtId")) + '\x1f' +
           DBtransaction.get(tx("StmtElctrncSeqNb"));
}

void Camt053reader::tellMissingPage(const OpenPage& page) {
    // In a batch the next page may be in another of its files: the batch's end tells it missing when
    // none holds it.
    if (stmtprint::collectingPages())
        stmtprint::pageLeftOpen({page.key, sFileName, page.account, page.statement, page.number});
    else
        statementProblem(tekst(TextId::Statement2OfAccount_2153,
                               "Afschrift %2 van rekening %3 in bestand %1: pagina %4 is niet de laatste (LastPgInd "
                               "false), maar de volgende pagina ontbreekt; de transacties zijn ingelezen.",
                               {sFileName, page.statement.empty() ? "-" : page.statement,
                                page.account.empty() ? "-" : page.account, page.number}));
    for (std::string& warning : check_.finish()) statementProblem(std::move(warning));
}

void Camt053reader::endOfFile() {
    if (!openPage_) return;
    tellMissingPage(*openPage_);
    openPage_.reset();
}

void Camt053reader::statementProblem(std::string text) {
    // Counted apart from the values of entries, so that many of those never hide a statement that
    // does not add up.
    if (++statementProblemCount_ > kMaxProblems) {
        ++problemsNotListed_;
        return;
    }
    problems_.push_back(std::move(text));
}

void Camt053reader::entryToCheck() {
    // What the entry's rows add up to: its own amount, or (with details) what the details carry.
    if (!check_.begun()) return;
    std::optional<texttool::ExactAmount> net;
    if (entryAmount_ && (!bDetails || entryAmountToFirst_))
        net = entryCredit() ? *entryAmount_ : -*entryAmount_;
    else if (bDetails && entryDetailAmount_)
        net = detailNet_;
    const bool credit = net && !net->isZero() ? !net->negative() : entryCredit();
    const stmtcheck::Side side = credit ? stmtcheck::Side::Credit : stmtcheck::Side::Debit;
    Unbooked* unbooked = textEquals(entryStatus_, "PDNG")   ? &pending_
                         : textEquals(entryStatus_, "INFO") ? &information_
                                                            : nullptr;
    if (!unbooked) {
        check_.stored(side, net);
        check_.bookedOn(bookedAt_, side, net);
        entryDetailToCheck();
        return;
    }
    // Not booked: beside the booked entries, outside the booked balances.
    check_.storedOutsideBalance(side, net);
    entryDetailToCheck();
    ++unbooked->count;
    if (net) unbooked->net += *net;
}

// The entry's own references (NtryRef, the servicer's AcctSvcrRef) and its counterparty, for the
// statement's fingerprint: two entries alike but for these are two transactions.
void Camt053reader::entryDetailToCheck() {
    std::string reference = DBtransaction.get(tx("NtryRef"));
    reference += '\x1f';
    reference += DBtransaction.get(tx("RefsAcctSvcrRef"));
    reference += '\x1f';
    reference += DBtransaction.get(tx("RefsEndToEndId"));
    check_.entryDetail(reference, DBtransaction.get(tx("PartyIBAN")), DBtransaction.get(tx("PartyNm")));
}

void Camt053reader::endBalance() {
    const int seq = bal("StmtElctrncSeqNb");
    // Every balance goes to the statement check: the booked opening (OPBD, else PRCD) and closing
    // (CLBD) with the entries, an interim booked one (ITBD) where it stands, each one's currency
    // against the statement's. A balance without side or currency cannot be read: the check reports
    // it, and it is stored without amount, never as a credit or in another currency.
    const std::string& type = DBbalans.get(bal("Tp"));
    const std::string& side = DBbalans.get(bal("CdtDbtInd"));
    if (type == "CLBD") closingSeen_ = true;
    // A balance without its kind is no opening or closing balance: it is stored as written and
    // compared with nothing, which is told (a statement whose OPBD lost its kind would pass unchecked).
    if (!balTyped_ && balAmountSeen_) {
        const std::string& statement = DBtransaction.get(tx("StmtId"));
        const std::string& account = DBtransaction.get(tx("StmtIBAN"));
        statementProblem(tekst(TextId::BalanceWithoutKindIn,
                               "Saldo zonder soort in afschrift %2 van rekening %3 in bestand %1: het saldo (Bal) op "
                               "regel %4, %5, noemt geen soort (Tp/CdOrPrtry/Cd); het is zo opgeslagen en met niets "
                               "vergeleken.",
                               {sFileName, statement.empty() ? "-" : statement, account.empty() ? "-" : account,
                                std::to_string(XML_GetCurrentLineNumber(parser_)),
                                numbertext::shownDecimal(trim(balWritten_))}));
    }
    if (balAmountSeen_ && check_.begun()) {
        stmtcheck::Balance b;
        // The opening of a next page is that page's own: the check compares it with the page before.
        b.kind = type == "OPBD"   ? stmtcheck::BalanceKind::Opening
                 : type == "PRCD" ? stmtcheck::BalanceKind::OpeningFallback
                 : type == "CLBD" ? stmtcheck::BalanceKind::Closing
                 : type == "ITBD" ? stmtcheck::BalanceKind::Interim
                                  : stmtcheck::BalanceKind::Other;
        b.label = type.empty() ? std::string("Bal") : type;
        b.written = balWritten_;
        if (balAmount_ && (side == "CRDT" || side == "DBIT")) b.amount = side == "CRDT" ? *balAmount_ : -*balAmount_;
        b.currency = balCcy_;
        b.hasSide = DBbalans.has(bal("CdtDbtInd"));
        b.date = balDate_;
        if (stmtCcyOwn_) check_.statementCurrency(DBtransaction.get(tx("StmtCcy")));
        check_.balance(b);
        if (!b.hasSide || !stmtcheck::isCurrencyCode(b.currency)) DBbalans.unset(bal("Amt"));
    }
    pendingrow::BalRow& row = pipe_->nextBal();
    row = DBbalans;
    if (row.blank(seq) && row.has(bal("StmtId"))) row.set(seq, row.get(bal("StmtId")));
    row.set(bal("FileName"), sFileName);
}

void Camt053reader::startBatchBlock() {
    // Every NtryDtls of an entry is a block of its own, with its own batch.
    block_ = {};
    ++blocksInEntry_;
}

void Camt053reader::endBatchBlock() {
    // A batch is compared with its details when its block ends. What depends on the whole entry
    // waits for its end: a block without details (the entry itself when it is its only block), and
    // the first block with details when none of them has an amount (they may share the entry's).
    const DetailBlock& b = block_;
    const bool firstWithDetails = b.details > 0 && !detailsInEntry_;
    if (b.details > 0) detailsInEntry_ = true;
    if (b.batch && (b.count || b.total)) {
        if (b.withAmount > 0)
            compareBatch(b, b.net);
        else if ((b.details == 0 && blocksInEntry_ == 1) || firstWithDetails)
            waitingBlock_ = b;
        else
            compareBatch(b, std::nullopt);
    }
    block_ = {};
}

void Camt053reader::compareBatch(const DetailBlock& b, const std::optional<texttool::ExactAmount>& net) {
    // The number of its details (when it has any), and what they add up to on the batch's side.
    if (!check_.begun()) return;
    const bool credit = b.side == "CRDT" || (b.side != "DBIT" && entryCredit());
    const std::string& ref = DBtransaction.get(tx("NtryRef"));
    const std::string name = !b.name.empty() ? b.name
                             : !ref.empty()  ? ref
                                             : std::to_string(CAMTMT940::iNTRYcount.load());
    check_.batch(name, b.details > 0 ? b.count : std::nullopt, b.details, net ? b.total : std::nullopt,
                 net ? (credit ? *net : -*net) : texttool::ExactAmount{});
}

void Camt053reader::batchesToCheck() {
    // The block that waited for the entry's end: a batch without details is the entry itself when it
    // is the entry's only block; details that share the entry amount hold it in their first row.
    if (!waitingBlock_) return;
    const DetailBlock& b = *waitingBlock_;
    std::optional<texttool::ExactAmount> net;
    if (entryAmount_ && (b.details == 0 ? blocksInEntry_ == 1 : entryAmountToFirst_))
        net = entryCredit() ? *entryAmount_ : -*entryAmount_;
    compareBatch(b, net);
    waitingBlock_.reset();
}

// A value of the transactions summary (TxsSummry): the totals the statement check compares the
// statement's entries with. False for an element it does not take.
bool Camt053reader::summaryValue(std::int64_t phase, Tag tag, Tag p, const std::string& value) {
    bool stored = true;
    switch (phase) {
        case kTotalEntries:
            if (tag == eNbOfNtries) {
                CAMTMT940::iBANKtotal += leadingCount(value);
                if (p == eTtlNtries)
                    if (const auto n = summaryCount(value, "TtlNtries/NbOfNtries")) check_.expectEntryCount(*n);
            } else if (tag == eSum && p == eTtlNtries) {
                if (const auto sum = validAmount(value, "TtlNtries/Sum", true)) check_.expectEntrySum(sum->exact);
            } else if ((tag == eTtlNetNtryAmt && p == eTtlNtries) || (tag == eAmt && p == eTtlNetNtry)) {
                // Up to version 3 TtlNetNtryAmt and CdtDbtInd, later TtlNetNtry/Amt and CdtDbtInd.
                netAmount_.reset();
                if (const auto net = validAmount(value, elementName(p) + "/" + elementName(tag), true))
                    netAmount_ = net->exact;
            } else if (tag == eCdtDbtInd && (p == eTtlNtries || p == eTtlNetNtry)) {
                netIndicator_ = checkedIndicator(value, elementName(p) + "/CdtDbtInd");
            } else {
                stored = false;
            }
            break;
        case kTotalCredit:
        case kTotalDebit: {
            const stmtcheck::Side side = phase == kTotalCredit ? stmtcheck::Side::Credit : stmtcheck::Side::Debit;
            const Tag own = phase == kTotalCredit ? eTtlCdtNtries : eTtlDbtNtries;
            if (tag == eNbOfNtries && p == own) {
                if (const auto n = summaryCount(
                        value, phase == kTotalCredit ? "TtlCdtNtries/NbOfNtries" : "TtlDbtNtries/NbOfNtries"))
                    check_.expectCount(side, *n);
            } else if (tag == eSum && p == own) {
                if (const auto sum = validAmount(value, elementName(own) + "/Sum", true))
                    check_.expectSum(side, sum->exact);
            } else {
                stored = false;
            }
            break;
        }
        default: stored = false; break;
    }
    return stored;
}
