/*
 * Describes a credit-transfer document to the shared payment walk, which does the reading. The
 * step table gives the state an element name leads to under its parent's state, and the format
 * record names the batch and transaction fields the data goes into. Read hands both over with the
 * transfer hook.
 */
#include "readers/pain/SepaPain001.h"

#include "readers/pain/SepaPaymentWalk.h"

namespace {

using namespace sepapain;
constexpr bool V = kValue;
constexpr bool C = kContainer;

// A credit-transfer document: the block's party is the debtor, each transfer's the creditor.
constexpr Step kOwnSteps[] = {
    {kRoot, "CstmrCdtTrfInitn", Initn, C},
    {Pmt, "ReqdExctnDt", PmtReqdDt, V},
    {Pmt, "Dbtr", Acct, C},
    {Pmt, "DbtrAcct", AcctAcct, C},
    {Pmt, "DbtrAgt", AcctAgt, C},
    {Pmt, "CdtTrfTxInf", Tx, C},
    // Credit transfer.
    {Tx, "Amt", TxAmt, C},
    {TxAmt, "InstdAmt", TxInstdAmt, V},
    {TxAmt, "EqvtAmt", TxEqvtAmt, C},
    {TxEqvtAmt, "Amt", TxEqvtAmtAmt, V},
    {TxEqvtAmt, "CcyOfTrf", TxCcyOfTrf, V},
    {Tx, "CdtrAgt", PartyAgt, C},
    {Tx, "Cdtr", Party, C},
    {Tx, "CdtrAcct", PartyAcct, C},
};
// No step above leads to Pmt, so the shared steps have to come from paymentGrammar.
constexpr auto kGrammar = paymentGrammar(kOwnSteps);

// Filled by position: swapping two text members of the same record would still compile and mix up
// the data.
const PaymentFormat<PAIN01batch, PAIN01transactions> kFormat = {
    &PAIN01batch::BATCHexecuteDate,
    &PAIN01batch::DEBTORname,
    &PAIN01batch::DEBTORadres,
    &PAIN01batch::DEBTORcountry,
    &PAIN01batch::DEBTORiban,
    &PAIN01batch::DEBTORbic,
    &PAIN01transactions::CREDITORname,
    &PAIN01transactions::CREDITORadres,
    &PAIN01transactions::CREDITORcountry,
    &PAIN01transactions::CREDITORiban,
    &PAIN01transactions::CREDITORbic,
    "DBIT",
    "Cdtr",
    nullptr,
    "CstmrCdtTrfInitn",
    "CdtTrfTxInf",
    rowcheck::Format::Pain001,
};

}  // namespace

void SepaPain001::Read() { readPaymentFile(*this, kGrammar, kFormat, onTransfer); }
