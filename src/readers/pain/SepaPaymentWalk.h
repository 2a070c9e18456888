#pragma once
// The one walk of the two payment-initiation readers. A credit-transfer file (pain.001) and a
// direct-debit file (pain.008) have the same shape: a group header, payment blocks that name the
// account of the initiating party, and payments that name the counterparty. They differ in which
// side is the debtor: in pain.001 the block's party is the debtor (Dbtr) and each payment's the
// creditor (Cdtr); in pain.008 the other way round. So the states below are named by role
// (Account: the block's party and account; Party: the payment's counterparty), each reader's
// grammar table maps its element names to them, and a PaymentFormat says where a role's values go
// in its record types. What only pain.008 has (batch booking, local instrument, sequence type,
// creditor scheme, mandate) goes through the format's `extra` handler.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "readers/pain/SepaPainWalk.h"
#include "readers/shared/LongValue.h"
#include "readers/shared/PendingRow.h"
#include "readers/shared/RowCheck.h"
#include "readers/shared/StatementCheck.h"

namespace sepapain {

// Where the walk stands in a payment-initiation document.
enum PaymentState : int {
    Initn = kFirstState,
    Hdr,
    HdrMsgId,
    HdrCreDtTm,
    HdrNbOfTxs,
    HdrCtrlSum,
    HdrInitgPty,
    HdrInitgPtyNm,
    Pmt,
    PmtInfId,
    PmtMtd,
    PmtBtchBookg,
    PmtNbOfTxs,
    PmtCtrlSum,
    PmtReqdDt,
    PmtChrgBr,
    PmtTpInf,
    PmtSvcLvl,
    PmtSvcLvlCd,
    PmtLclInstrm,
    PmtLclInstrmCd,
    PmtSeqTp,
    // The block's party and account (pain.001: Dbtr, pain.008: Cdtr).
    Acct,
    AcctNm,
    AcctPstlAdr,
    AcctAdrLine,
    AcctCtryOfRes,
    AcctAcct,
    AcctAcctId,
    AcctIBAN,
    AcctAgt,
    AcctFinInstnId,
    AcctBIC,
    SchmeId,
    SchmeIdId,
    SchmePrvtId,
    SchmeOthr,
    SchmeOthrId,
    Tx,
    TxPmtId,
    TxEndToEndId,
    TxAmt,
    TxInstdAmt,
    TxEqvtAmt,     // the amount as an equivalent in another currency (pain.001)
    TxEqvtAmtAmt,
    TxCcyOfTrf,
    TxDrctDbtTx,
    TxMndtRltdInf,
    TxMndtId,
    TxDtOfSgntr,
    // The payment's counterparty (pain.001: Cdtr, pain.008: Dbtr).
    PartyAgt,
    PartyFinInstnId,
    PartyBIC,
    Party,
    PartyNm,
    PartyCtryOfRes,
    PartyPstlAdr,
    PartyAdrLine,
    PartyCtry,
    PartyAcct,
    PartyAcctId,
    PartyIBAN,
    RmtInf,
    RmtUstrd,
};

inline constexpr bool kValue = true;
inline constexpr bool kContainer = false;

// The steps whose element names both documents share: the group header, the payment block's own
// values, and under the role elements (named by each reader's grammar) the party's name, address,
// account and agent, and the payment's id and remittance text.
inline constexpr Step kSharedSteps[] = {
    {Initn, "GrpHdr", Hdr, kContainer},
    {Initn, "PmtInf", Pmt, kContainer},
    // Group header.
    {Hdr, "MsgId", HdrMsgId, kValue},
    {Hdr, "CreDtTm", HdrCreDtTm, kValue},
    {Hdr, "NbOfTxs", HdrNbOfTxs, kValue},
    {Hdr, "CtrlSum", HdrCtrlSum, kValue},
    {Hdr, "InitgPty", HdrInitgPty, kContainer},
    {HdrInitgPty, "Nm", HdrInitgPtyNm, kValue},
    // Payment block.
    {Pmt, "PmtInfId", PmtInfId, kValue},
    {Pmt, "PmtMtd", PmtMtd, kValue},
    {Pmt, "NbOfTxs", PmtNbOfTxs, kValue},
    {Pmt, "CtrlSum", PmtCtrlSum, kValue},
    {Pmt, "PmtTpInf", PmtTpInf, kContainer},
    {PmtTpInf, "SvcLvl", PmtSvcLvl, kContainer},
    {PmtSvcLvl, "Cd", PmtSvcLvlCd, kValue},
    {Pmt, "ChrgBr", PmtChrgBr, kValue},
    // The block's party, its account and its agent.
    {Acct, "Nm", AcctNm, kValue},
    {Acct, "PstlAdr", AcctPstlAdr, kContainer},
    {AcctPstlAdr, "AdrLine", AcctAdrLine, kValue},
    {Acct, "CtryOfRes", AcctCtryOfRes, kValue},
    {AcctAcct, "Id", AcctAcctId, kContainer},
    {AcctAcctId, "IBAN", AcctIBAN, kValue},
    {AcctAgt, "FinInstnId", AcctFinInstnId, kContainer},
    {AcctFinInstnId, "BIC", AcctBIC, kValue},
    // Payment.
    {Tx, "PmtId", TxPmtId, kContainer},
    {TxPmtId, "EndToEndId", TxEndToEndId, kValue},
    {Tx, "RmtInf", RmtInf, kContainer},
    {RmtInf, "Ustrd", RmtUstrd, kValue},
    // The payment's counterparty, its agent and its account.
    {PartyAgt, "FinInstnId", PartyFinInstnId, kContainer},
    {PartyFinInstnId, "BIC", PartyBIC, kValue},
    {Party, "Nm", PartyNm, kValue},
    {Party, "CtryOfRes", PartyCtryOfRes, kValue},
    {Party, "PstlAdr", PartyPstlAdr, kContainer},
    {PartyPstlAdr, "AdrLine", PartyAdrLine, kValue},
    {PartyAcct, "Id", PartyAcctId, kContainer},
    {PartyAcctId, "IBAN", PartyIBAN, kValue},
};

// A reader's whole grammar: its own steps (the document element, the role elements, what only its
// kind has) followed by the shared ones. A child is looked up by its parent and name, so the order
// of the steps does not matter.
template <std::size_t N>
constexpr std::array<Step, N + std::size(kSharedSteps)> paymentGrammar(const Step (&own)[N]) {
    std::array<Step, N + std::size(kSharedSteps)> all{};
    std::size_t i = 0;
    for (const Step& s : own) all[i++] = s;
    for (const Step& s : kSharedSteps) all[i++] = s;
    return all;
}

// Where one file kind keeps the values of the two roles, and how its rows are booked.
template <class Batch, class Payment>
struct PaymentFormat {
    std::string Batch::*requestedDate;  // ReqdExctnDt or ReqdColltnDt
    std::string Batch::*accountName;
    std::vector<std::string> Batch::*accountAddress;
    std::string Batch::*accountCountry;
    std::string Batch::*accountIban;
    std::string Batch::*accountBic;
    std::string Payment::*partyName;
    std::vector<std::string> Payment::*partyAddress;
    std::string Payment::*partyCountry;
    std::string Payment::*partyIban;
    std::string Payment::*partyBic;
    const char* creditDebit;  // of the account's row: "DBIT" (pays) or "CRDT" (collects)
    const char* partyType;    // "Cdtr" or "Dbtr"
    // The values of the states only this kind has; nullptr: none.
    void (*extra)(int state, std::string_view text, Batch& block, Payment& payment);
    const char* initiation;  // the element of the payment initiation: CstmrCdtTrfInitn or CstmrDrctDbtInitn
    const char* payment;     // the element of one payment: CdtTrfTxInf or DrctDbtTxInf
    rowcheck::Format rows;   // what the row check asks of its rows
};

// Walks one file into rows. File is the reader object (header fields HEADid, HEADcrtdateTime,
// TRANitotalitems, TRANctrlSUM, HEADinitpartyNM and the list BATCHES, which numbers the blocks).
template <class File, class Batch, class Payment>
class PaymentWalk : public Events {
public:
    using Format = PaymentFormat<Batch, Payment>;
    using Callback = std::function<void(const Batch&, const Payment&)>;

    PaymentWalk(File& file, Db& db, const Format& format, const Callback& onPayment)
        : file_(file),
          format_(format),
          onPayment_(onPayment),
          rowCheck_(format.rows, file.fSEPAfile.filename().string()),
          rows_(db, rowCheck_),
          fileName_(file.fSEPAfile.filename().string()) {
        cuts_.setFileName(fileName_);
    }

    // What was found wrong in the file, one line each (reported with the file when it is kept).
    const std::vector<std::string>& problems() const { return problems_; }
    // The rows stored without a field a payment carries (readers/shared/RowCheck.h); after the walk.
    std::vector<std::string> rowWarnings() { return rowCheck_.finish(); }
    // The values longer than the bound, cut to it (readers/shared/LongValue.h); after the walk.
    std::vector<std::string> valueCuts() { return cuts_.finish(); }
    // The payment initiation element was met.
    bool sawInitiation() const { return sawInitiation_; }

    void enter(int state, const char** attributes) override {
        switch (state) {
            case Initn:
                sawInitiation_ = true;
                fileCheck_.begin(fileName_, "", "");
                // Its blocks are the file's statements; the file is not one more.
                fileCheck_.leaveNoPrint();
                break;
            case Pmt:
                block_ = Batch{};
                paymentsInBlock_ = 0;
                blockCount_ = 0;
                blockSum_ = 0;
                blockCheck_.begin(fileName_, "", "");
                blockCheck_.printFormat("pain", false);
                break;
            case Tx:
                inPayment_ = true;
                payment_ = Payment{};
                payment_.BATCHnr = static_cast<std::int64_t>(file_.BATCHES.size()) + 1;
                amount_.reset();
                exactAmount_.reset();
                amountWritten_ = false;
                transferCurrency_.reset();
                break;
            case TxInstdAmt:
            case TxEqvtAmtAmt: currency_ = rowcheck::currencyCode(attribute(attributes, "Ccy")); break;
            default: break;
        }
    }

    void value(int state, std::string_view text) override {
        switch (state) {
            case HdrMsgId:
                file_.HEADid = text;
                fileCheck_.setStatement(std::string(text));
                break;
            case HdrCreDtTm: file_.HEADcrtdateTime = text; break;
            case HdrNbOfTxs: {
                const auto n = count(text, "GrpHdr/NbOfTxs");
                file_.TRANitotalitems = n.value_or(0);
                if (n) fileCheck_.expectEntryCount(*n);
                break;
            }
            case HdrCtrlSum: {
                const auto sum = amount(text, "GrpHdr/CtrlSum");
                file_.TRANctrlSUM = sum ? sum->value : 0;
                if (sum) fileCheck_.expectEntrySum(sum->exact);
                break;
            }
            case HdrInitgPtyNm: file_.HEADinitpartyNM = text; break;
            case PmtInfId:
                block_.BATCHid = text;
                blockCheck_.setStatement(std::string(text));
                break;
            case PmtMtd: block_.BATCHmethod = text; break;
            case PmtNbOfTxs:
                blockCount_ = count(text, "PmtInf/NbOfTxs");
                block_.BATCHtotalitems = blockCount_.value_or(0);
                if (blockCount_) blockCheck_.expectEntryCount(*blockCount_);
                break;
            case PmtCtrlSum: {
                const auto sum = amount(text, "PmtInf/CtrlSum");
                blockSum_ = sum ? std::optional<double>(sum->value) : std::nullopt;
                block_.BATCHctrlSUM = blockSum_.value_or(0);
                if (sum) blockCheck_.expectEntrySum(sum->exact);
                break;
            }
            case PmtReqdDt: {
                // Kept as written; a text that is no date is told (a date in a child element, as
                // later versions write it, leaves only blanks here).
                block_.*format_.requestedDate = text;
                const std::string written = trim(text);
                if (!written.empty() && !rowcheck::isBookingDate(written))
                    problem(tekst(TextId::Line12In_2209,
                                  "Regel %1: '%2' in %3 is geen datum; opgeslagen zoals geschreven / line %1: '%2' in "
                                  "%3 is no date; stored as written",
                                  {std::to_string(line), written.substr(0, 40),
                                   std::string_view(format_.initiation) == "CstmrCdtTrfInitn" ? "ReqdExctnDt"
                                                                                              : "ReqdColltnDt"}));
                break;
            }
            case PmtSvcLvlCd: block_.BATCHservice = text; break;
            case PmtChrgBr: block_.BATCHChrgBr = text; break;
            case AcctNm: block_.*format_.accountName = text; break;
            case AcctAdrLine: (block_.*format_.accountAddress).emplace_back(text); break;
            case AcctCtryOfRes: block_.*format_.accountCountry = text; break;
            case AcctIBAN:
                block_.*format_.accountIban = text;
                blockCheck_.setAccount(std::string(text));
                break;
            case AcctBIC: block_.*format_.accountBic = text; break;
            case TxEndToEndId: payment_.TRANSEndToEndId = text; break;
            case TxCcyOfTrf: transferCurrency_ = std::string(trim(text)).substr(0, 40); break;
            case TxInstdAmt:
            case TxEqvtAmtAmt: {
                amountWritten_ = true;
                const auto read = amount(text, state == TxInstdAmt ? "InstdAmt" : "EqvtAmt/Amt");
                amount_ = read ? std::optional<double>(read->value) : std::nullopt;
                exactAmount_ = read ? std::optional<texttool::ExactAmount>(read->exact) : std::nullopt;
                payment_.TRANSamount = amount_.value_or(0);
                payment_.TRANScurrency = currency_;
                break;
            }
            case PartyBIC: payment_.*format_.partyBic = text; break;
            case PartyNm: payment_.*format_.partyName = text; break;
            case PartyCtryOfRes:
            case PartyCtry: payment_.*format_.partyCountry = text; break;
            case PartyAdrLine: (payment_.*format_.partyAddress).emplace_back(text); break;
            case PartyIBAN: payment_.*format_.partyIban = text; break;
            case RmtUstrd: payment_.TRANSdescription = text; break;
            default:
                if (format_.extra) format_.extra(state, text, block_, payment_);
                break;
        }
    }

    void passedOver(std::string_view localName) override {
        // A payment the walk cannot place in a block would be lost without a word.
        if (localName == format_.payment)
            problem(tekst(TextId::Line12Outside,
                          "Regel %1: %2 buiten een betalingsblok (PmtInf) is niet ingelezen / line %1: %2 outside a "
                          "payment block (PmtInf) was not read",
                          {std::to_string(line), std::string(localName)}));
    }

    void valueCut(int, std::string_view localName, std::uint64_t length) override {
        // Named as the row check names a payment: its block, the block's account, its number there.
        rowcheck::EntryName entry;
        if (inPayment_) {
            entry.number = paymentsInBlock_ + 1;
            entry.reference = payment_.TRANSEndToEndId;
        }
        cuts_.tell(block_.BATCHid, block_.*format_.accountIban, entry, localName, length);
    }

    void leave(int state) override {
        // A block and the whole file against the number of payments and the control sum they state.
        if (state == Pmt || state == Initn) {
            for (std::string& w : (state == Pmt ? blockCheck_ : fileCheck_).finish()) problem(std::move(w));
            return;
        }
        if (state != Tx) return;
        inPayment_ = false;
        if (!amountWritten_)
            problem(tekst(TextId::Line1Payment2,
                          "Regel %1: betaling '%2' heeft geen bedrag en is zonder bedrag opgeslagen / line %1: payment "
                          "'%2' has no amount and was stored without one",
                          {std::to_string(line), payment_.TRANSEndToEndId.substr(0, 40)}));
        payment_.TRANSamountRead = amountWritten_ && amount_.has_value();
        // An amount given as its equivalent (EqvtAmt) is stored in the currency it is written in; the
        // currency the transfer is made in is noted.
        if (transferCurrency_)
            problem(tekst(TextId::Line1Payment2_2210,
                          "Regel %1: betaling '%2' geeft haar bedrag als tegenwaarde (EqvtAmt) %3 %4, over te maken in "
                          "%5; opgeslagen als %3 %4 / line %1: payment '%2' gives its amount as an equivalent "
                          "(EqvtAmt) %3 %4, to be transferred in %5; stored as %3 %4",
                          {std::to_string(line), payment_.TRANSEndToEndId.substr(0, 40), currency_,
                           exactAmount_ ? numbertext::shownAmount(*exactAmount_) : std::string("-"),
                           *transferCurrency_}));
        if (onPayment_) onPayment_(block_, payment_);
        PaymentRow row;
        row.msgId = file_.HEADid;
        row.creDtTm = file_.HEADcrtdateTime;
        row.initiatingParty = file_.HEADinitpartyNM;
        row.blockCount = blockCount_;
        row.blockSum = blockSum_;
        row.blockId = block_.BATCHid;
        row.accountIban = block_.*format_.accountIban;
        row.accountBic = block_.*format_.accountBic;
        row.currency = payment_.TRANScurrency;
        row.amount = amount_;
        row.exactAmount = exactAmount_;
        row.number = ++payments_;
        row.numberInBlock = ++paymentsInBlock_;
        row.creditDebit = format_.creditDebit;
        row.endToEndId = payment_.TRANSEndToEndId;
        row.partyType = format_.partyType;
        row.partyName = payment_.*format_.partyName;
        row.partyIban = payment_.*format_.partyIban;
        row.partyBic = payment_.*format_.partyBic;
        row.partyCountry = payment_.*format_.partyCountry;
        row.partyAddress = &(payment_.*format_.partyAddress);
        row.remittance = payment_.TRANSdescription;
        row.fileName = fileName_;
        rows_.insert(row);
        const stmtcheck::Side side = std::string_view(format_.creditDebit) == "CRDT" ? stmtcheck::Side::Credit
                                                                                     : stmtcheck::Side::Debit;
        blockCheck_.stored(side, exactAmount_);
        blockCheck_.entryDay(block_.*format_.requestedDate);
        blockCheck_.entryDetail(payment_.TRANSEndToEndId, payment_.*format_.partyIban, payment_.*format_.partyName);
        blockCheck_.entriesCurrency(currency_);
        fileCheck_.stored(side, exactAmount_);
    }

private:
    static constexpr std::size_t kMaxProblems = 50;

    void problem(std::string message) {
        if (problems_.size() < kMaxProblems) problems_.push_back(std::move(message));
    }
    // An amount or a count as the format writes it; any other text is reported and gives none.
    std::optional<texttool::Amount> amount(std::string_view text, const char* element) {
        std::optional<texttool::Amount> v = decimalAmount(text);
        if (!v)
            problem(tekst(TextId::Line12In,
                          "Regel %1: '%2' in %3 is geen decimaal getal en is niet opgeslagen / line %1: '%2' in %3 is "
                          "not a decimal number and was not stored",
                          {std::to_string(line), std::string(text.substr(0, 40)), element}));
        return v;
    }
    std::optional<std::int64_t> count(std::string_view text, const char* element) {
        std::optional<std::int64_t> v = wholeCount(text);
        if (!v)
            problem(tekst(TextId::Line12In_532,
                          "Regel %1: '%2' in %3 is geen geheel getal en is niet opgeslagen / line %1: '%2' in %3 is "
                          "not a whole number and was not stored",
                          {std::to_string(line), std::string(text.substr(0, 40)), element}));
        return v;
    }

    File& file_;
    const Format& format_;
    const Callback& onPayment_;
    rowcheck::RowCheck rowCheck_;  // before rows_, which checks every row with it
    PaymentRowWriter rows_;
    std::int64_t payments_ = 0;  // stored so far
    std::int64_t paymentsInBlock_ = 0;  // of the block being read
    bool inPayment_ = false;            // a payment (Tx) is being read
    longvalue::Cuts cuts_;              // the values cut to the bound
    std::string fileName_;
    Batch block_;
    Payment payment_;
    std::string currency_;
    std::optional<std::int64_t> blockCount_ = 0;  // as stored: none when it could not be read
    std::optional<double> blockSum_ = 0;
    std::optional<double> amount_;
    std::optional<texttool::ExactAmount> exactAmount_;  // the same amount, exact
    bool amountWritten_ = false;  // the payment's amount element had a value
    std::optional<std::string> transferCurrency_;  // the payment's EqvtAmt/CcyOfTrf, as written
    bool sawInitiation_ = false;
    std::vector<std::string> problems_;
    // What the file and the block being read state against what was stored of them.
    stmtcheck::StatementCheck fileCheck_, blockCheck_;
};

// The Read of both readers: file.fSEPAfile into CAMTMT940::fDATAdb in one transaction of the reader
// frame (pendingrow::readFileInTransaction); a missing file only sets the done flag.
template <class File, class Batch, class Payment>
void readPaymentFile(File& file, std::span<const Step> grammar, const PaymentFormat<Batch, Payment>& format,
                     const std::function<void(const Batch&, const Payment&)>& onPayment) {
    std::error_code ec;
    if (file.fSEPAfile.empty() || !std::filesystem::exists(file.fSEPAfile, ec)) {
        CAMTMT940::bBANKklaar = true;
        return;
    }
    pendingrow::readFileInTransaction(
        file.fSEPAfile, CAMTMT940::fDATAdb,
        tekst(TextId::ErrorWhileReading, "Fout bij het lezen / error while reading"), [&](Db& db) {
            PaymentWalk<File, Batch, Payment> walk(file, db, format, onPayment);
            pendingrow::FileOutcome outcome = walkFile(file.fSEPAfile, grammar, walk, file.pieceSize);
            if (!outcome.keep) return outcome;
            if (!walk.sawInitiation())
                outcome.report.push_back(tekst(TextId::NoPaymentInitiationFound,
                                               "Geen betalingsopdracht gevonden (%1); er is niets ingelezen / no "
                                               "payment initiation found (%1); nothing was read",
                                               {format.initiation}));
            outcome.report.insert(outcome.report.end(), walk.problems().begin(), walk.problems().end());
            for (std::string& w : walk.rowWarnings()) outcome.report.push_back(std::move(w));
            for (std::string& w : walk.valueCuts()) outcome.report.push_back(std::move(w));
            return outcome;
        });
}

}  // namespace sepapain
