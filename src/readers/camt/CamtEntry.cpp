// The CAMT event reader's entries (readers/camt/CamtEventReader.h): an entry (Ntry) and its transaction
// details as rows, its charges, and the one place a row is handed to the writing thread, which
// passes it to the row check (readers/shared/RowCheck.h) before it stores it.

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "readers/camt/CamtElements.h"
#include "readers/camt/CamtRowPipe.h"
#include "readers/shared/RowCheck.h"

using pendingrow::tx;
using namespace camtreader;

void Camt053reader::startEntry() {
    CAMTMT940::iNTRYcount += 1;
    ++entryInStatement_;
    inEntry_ = true;
    DBtransaction.setNumber(tx("NTRYcount"), CAMTMT940::iNTRYcount.load());
    DBtransaction.set(tx("FileName"), sFileName);
    bDetails = false;
    CAMTMT940::iBANKcurrent += 1;
    DBtransaction.unsetAll(kEntryMask);
    ResetDBtransaction();
    DBtransaction.setEmpty(kBatchMask);
    detailCount_ = 0;
    detailsWritten_ = 0;
    firstDetailRowId_ = 0;
    entryDetailAmount_ = false;
    entryAmtSeen_ = false;
    entryIndSeen_ = false;
    entryAmount_.reset();
    entryIndicator_.reset();
    entryStatus_.clear();
    bookedAt_.clear();
    entryAmountToFirst_ = false;
    detailNet_ = {};
    detailsWithoutAmount_ = 0;
    entryCcy_.clear();
    entryInfo_.clear();
    entryCharges_ = {};
    detailCharges_ = {};
    chargesRow_ = {};
    block_ = {};
    waitingBlock_.reset();
    blocksInEntry_ = 0;
    detailsInEntry_ = false;
    sDateType = eOther;
}

void Camt053reader::endEntry() {
    checkEntry();
    if (!bDetails) {
        DBtransaction.set(tx("Details"), "false");
        queueTransaction(DBtransaction);
    } else {
        flushDetails(true);
        if (!chargesRow_.isZero()) queueChargesRow();
    }
    entryToCheck();
    batchesToCheck();
    handOver(false);
    inEntry_ = false;
}

void Camt053reader::checkEntry() {
    for (const auto& [seen, element] : {std::pair{entryAmtSeen_, "Amt"}, std::pair{entryIndSeen_, "CdtDbtInd"}})
        if (!seen)
            problem(TextId::Line1Entry2_538,
                    "Regel %1, post %2: de post heeft geen %4 en is zonder %4 opgeslagen / line %1, entry %2: the "
                    "entry has no %4 and was stored without it",
                    element, "");
    // Details with amounts of their own stand as written, each on its own side, so the totals follow
    // them: say so when they do not add up to the amount booked (a debit entry of 80.00 made of a
    // debit of 100.00 and a credit of 20.00 does).
    if (!bDetails || !entryDetailAmount_ || !entryAmount_) return;
    const texttool::ExactAmount booked = entryCredit() ? *entryAmount_ : -*entryAmount_;
    if (detailNet_ == booked) return;
    // The entry amount holds the charges it includes: those of the entry, or else those of its
    // details; a charge that does not say whether it is included may be either. When they make up
    // the difference, they get a row of their own.
    for (const ChargeTotals* charges : {&entryCharges_, &detailCharges_}) {
        if (!charges->any) continue;
        for (const texttool::ExactAmount included : {charges->included, charges->included + charges->unstated}) {
            if (included.isZero() || !(detailNet_ + included == booked)) continue;
            chargesRow_ = included;
            detailNet_ += included;
            return;
        }
    }
    const texttool::ExactAmount onEntrySide = entryCredit() ? detailNet_ : -detailNet_;
    const std::string sum = numbertext::shownAmount(onEntrySide);
    const std::string entryAmount = numbertext::shownDecimal(DBtransaction.get(tx("Amt")));
    const std::string withoutAmount = numbertext::shownCount(detailsWithoutAmount_);
    if (!entryCharges_.any && !detailCharges_.any) {
        problem(TextId::Line1Entry2_540,
                "Regel %1, post %2: de details tellen op tot %3, het bedrag van de post is %4 (%5 details zonder "
                "bedrag); de totalen volgen de details / line %1, entry %2: the details add up to %3 but the entry "
                "amount is %4 (%5 details without an amount); the totals follow the details",
                entryAmount, sum, withoutAmount);
        return;
    }
    const ChargeTotals& charges = entryCharges_.any ? entryCharges_ : detailCharges_;
    const texttool::ExactAmount all = charges.included + charges.unstated;
    problem(TextId::Line1Entry2_1241,
            "Regel %1, post %2: de details tellen op tot %3 en de kosten van de post tot %6, het bedrag van de post "
            "is %4 (%5 details zonder bedrag); de totalen volgen de details",
            entryAmount, sum, withoutAmount, numbertext::shownAmount(entryCredit() ? all : -all));
}

void Camt053reader::endChargeRecord() {
    // One charge, signed: a debit unless it says credit; kept apart by whether the entry amount
    // includes it.
    if (!charge_.amount) return;
    ChargeTotals& totals = chargesOfDetail_ ? detailCharges_ : entryCharges_;
    const texttool::ExactAmount amount = charge_.credit ? *charge_.amount : -*charge_.amount;
    if (!charge_.included)
        totals.unstated += amount;
    else if (*charge_.included)
        totals.included += amount;
    totals.any = true;
    ++chargeRecords_;
    charge_ = {};
}

void Camt053reader::endCharges() {
    // Version 2 gives each charge as a Chrgs of its own, its Amt directly inside; later versions give
    // records (Rcrd). Without any amount of a charge, the total of the charges and taxes stands for
    // them (a debit, included or not: the file does not say).
    endChargeRecord();
    if (chargeRecords_ == 0 && chargeTotal_) {
        ChargeTotals& totals = chargesOfDetail_ ? detailCharges_ : entryCharges_;
        totals.unstated -= *chargeTotal_;
        totals.any = true;
    }
    chargeTotal_.reset();
    chargeRecords_ = 0;
}

void Camt053reader::queueChargesRow() {
    // The charges inside the entry amount, as one more detail row of the entry: its columns, the
    // charges' amount and side, and "Chrgs" as the type of that amount; no batch holds it.
    pendingrow::TxRow row = DBtransaction;
    row.setEmpty(kDetailMask | kBatchMask);
    row.set(tx("Details"), "true");
    row.set(tx("AmtDtlsAmt"), chargesRow_.abs().text());
    row.set(tx("CdtDbtInd"), chargesRow_.negative() ? "DBIT" : "CRDT");
    row.set(tx("PrtryAmtTp"), "Chrgs");
    row.set(tx("AddtlNtryInf"), entryInfo_);
    queueTransaction(row);
}

void Camt053reader::endDetail() {
    // The detail rows are kept in place from entry to entry: copying the pending row into one keeps
    // the storage of its texts.
    if (detailCount_ == details_.size()) details_.emplace_back();
    pendingrow::TxRow& row = details_[detailCount_++];
    row = DBtransaction;
    row.set(tx("Details"), "true");
    // The amount the row carries: the transaction amount, else the detail's own, whichever is in the
    // entry's currency; else its counter value (CntrValAmt) when that names the entry's currency (a
    // detail of a batch paid in another currency: its share of the amount booked). One in another
    // currency is what the entry amount was converted from or to: it is no part of the amount
    // booked, and is kept as the instructed amount when there is none.
    const auto entryCurrency = [&](const std::string& ccy) {
        return ccy.empty() || entryCcy_.empty() || textEquals(ccy, entryCcy_);
    };
    const std::string* text = nullptr;
    const std::optional<texttool::ExactAmount>* amount = nullptr;
    if (!txAmt_.empty() && entryCurrency(txAmtCcy_)) {
        text = &txAmt_;
        amount = &txAmtValue_;
    } else if (!detailAmt_.empty() && entryCurrency(detailAmtCcy_)) {
        text = &detailAmt_;
        amount = &detailAmtValue_;
    } else {
        if (!counterValueText_.empty() && !entryCcy_.empty() && textEquals(counterValueCcy_, entryCcy_)) {
            text = &counterValueText_;
            amount = &counterValue_;
        }
        if (const std::string& foreign = !txAmt_.empty() ? txAmt_ : detailAmt_;
            !foreign.empty() && row.blank(tx("InstdAmt"))) {
            row.set(tx("InstdAmt"), foreign);
            if (row.blank(tx("SrcCcy"))) row.set(tx("SrcCcy"), !txAmt_.empty() ? txAmtCcy_ : detailAmtCcy_);
        }
    }
    ++block_.details;
    if (text) {
        row.set(tx("AmtDtlsAmt"), *text);
        entryDetailAmount_ = true;
        const texttool::ExactAmount signedAmount = row.get(tx("CdtDbtInd")) == "CRDT" ? **amount : -**amount;
        detailNet_ += signedAmount;
        ++block_.withAmount;
        block_.net += signedAmount;
    } else {
        row.set(tx("AmtDtlsAmt"), "");
        ++detailsWithoutAmount_;
    }
    if (detailCount_ >= kMaxBufferedDetails) flushDetails(false);
}

void Camt053reader::flushDetails(bool entryEnds) {
    // The amounts of an entry's rows add up to the entry. When no detail carries an amount of its
    // own (a lone detail, or a batch whose details name no amounts), the first detail row carries the
    // entry amount and the others none; when some details carry amounts, they stand as written.
    // That first row carries the entry amount on the entry's side, and several details that share
    // it are reported.
    const bool firstStillHere = detailsWritten_ == 0 && detailCount_ > 0;
    const std::int64_t details = detailsWritten_ + static_cast<std::int64_t>(detailCount_);
    const bool entryAmountToFirst = entryEnds && !entryDetailAmount_ && details > 0 && DBtransaction.has(tx("Amt")) &&
                                    !DBtransaction.blank(tx("Amt"));
    if (entryAmountToFirst) {
        entryAmountToFirst_ = true;
        const std::string& amount = DBtransaction.get(tx("Amt"));
        if (details > 1)
            problem(TextId::Line1Entry2_952,
                    "Regel %1, post %2: geen van de %4 details heeft een eigen bedrag; het bedrag van de post (%3) is "
                    "bij het eerste detail opgeslagen, de andere zonder bedrag / line %1, entry %2: none of the %4 "
                    "details has an amount of its own; the entry amount (%3) was stored with the first detail, the "
                    "others without an amount",
                    numbertext::shownCount(details), numbertext::shownDecimal(amount));
        if (firstStillHere) {
            details_[0].set(tx("AmtDtlsAmt"), amount);
            if (entryIndicator_)
                details_[0].set(tx("CdtDbtInd"), *entryIndicator_);
            else
                details_[0].unset(tx("CdtDbtInd"));
        } else {
            waitForRows();
            Statement st = db_.prepare("UPDATE Transactions SET AmtDtlsAmt = ?, CdtDbtInd = ? WHERE rowid = ?");
            st.bind(1, amount);
            if (entryIndicator_)
                st.bind(2, *entryIndicator_);
            else
                st.bindNull(2);
            st.bind(3, firstDetailRowId_);
            st.run();
            pipe_->spoilTally();  // a stored row's amount and side changed
        }
    }
    const bool first = detailsWritten_ == 0 && detailCount_ > 0;
    if (first && !entryEnds) pipe_->filling().markedTx = pipe_->filling().txCount;
    for (std::size_t k = 0; k < detailCount_; ++k) queueTransaction(details_[k]);
    if (!entryEnds && detailCount_ > 0) {
        // Very many details: the ones so far are written now, and the rowid of the entry's first
        // detail row is kept for the updates that its end may need.
        handOver(true);
        std::int64_t rowId = 0;
        std::string message;
        if (!pipe_->waitIdle(message, &rowId)) throw std::runtime_error(message);
        if (first) firstDetailRowId_ = rowId;
    }
    detailsWritten_ += static_cast<std::int64_t>(detailCount_);
    detailCount_ = 0;
    if (entryEnds) {
        detailsWritten_ = 0;
        firstDetailRowId_ = 0;
    }
}

// ---------------------------------------------------------------- row writing

// Rows handed over per batch; a batch is handed over when an entry ends.
constexpr std::size_t kBatchRows = 256;

void Camt053reader::queueTransaction(const pendingrow::TxRow& row) {
    // A statement without its own sequence number uses its id, for its own rows only.
    const int seq = tx("StmtElctrncSeqNb");
    const int id = tx("StmtId");
    // The one place a row is stored: the writing thread passes it to the row check first. An entry
    // that is not booked (yet) need not have a booking date.
    pipe_->startCheck(sFileName);
    const bool booked = !textEquals(entryStatus_, "PDNG") && !textEquals(entryStatus_, "INFO");
    pipe_->pack(row, row.blank(seq) && row.has(id), seq, id, entryInStatement_,
                booked ? rowcheck::Fields{0} : rowcheck::Fields{rowcheck::kBookingDate});
    CAMTMT940::iDETAILcount += 1;
}

void Camt053reader::handOver(bool always) {
    if (!always && pipe_->filling().txCount < kBatchRows) return;
    std::string message;
    if (!pipe_->handOver(message)) fail(message);
}

void Camt053reader::waitForRows() {
    // Only with every handed-over row written may the reader use the connection itself.
    std::string message;
    if (!pipe_->waitIdle(message)) throw std::runtime_error(message);
}
