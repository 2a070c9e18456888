/*
 * Describes a direct-debit document to the shared payment walk, which does the reading. The step
 * table gives the states, the format record names the fields the common data goes into, and
 * directDebitValue stores the values that have no place in that record. Read hands over grammar,
 * format and hook.
 */
#include "readers/pain/SepaPain008.h"

#include "readers/pain/SepaPaymentWalk.h"

namespace {

using namespace sepapain;
constexpr bool V = kValue;
constexpr bool C = kContainer;

// A direct-debit document: the block's party is the creditor, each direct debit's the debtor.
constexpr Step kOwnSteps[] = {
    {kRoot, "CstmrDrctDbtInitn", Initn, C},
    {Pmt, "BtchBookg", PmtBtchBookg, V},
    {Pmt, "ReqdColltnDt", PmtReqdDt, V},
    {PmtTpInf, "LclInstrm", PmtLclInstrm, C},
    {PmtLclInstrm, "Cd", PmtLclInstrmCd, V},
    {PmtTpInf, "SeqTp", PmtSeqTp, V},
    {Pmt, "Cdtr", Acct, C},
    {Pmt, "CdtrAcct", AcctAcct, C},
    {Pmt, "CdtrAgt", AcctAgt, C},
    {Pmt, "CdtrSchmeId", SchmeId, C},
    {SchmeId, "Id", SchmeIdId, C},
    {SchmeIdId, "PrvtId", SchmePrvtId, C},
    {SchmePrvtId, "Othr", SchmeOthr, C},
    {SchmeOthr, "Id", SchmeOthrId, V},
    {Pmt, "DrctDbtTxInf", Tx, C},
    // Direct debit.
    {Tx, "InstdAmt", TxInstdAmt, V},
    {Tx, "DrctDbtTx", TxDrctDbtTx, C},
    {TxDrctDbtTx, "MndtRltdInf", TxMndtRltdInf, C},
    {TxMndtRltdInf, "MndtId", TxMndtId, V},
    {TxMndtRltdInf, "DtOfSgntr", TxDtOfSgntr, V},
    {Tx, "DbtrAgt", PartyAgt, C},
    {Tx, "Dbtr", Party, C},
    {PartyPstlAdr, "Ctry", PartyCtry, V},
    {Tx, "DbtrAcct", PartyAcct, C},
};
constexpr auto kGrammar = paymentGrammar(kOwnSteps);

// What only a direct-debit file carries.
void directDebitValue(int state, std::string_view text, PAIN08batch& block, PAIN08transactions& debit) {
    // The state alone decides the target: collection settings belong to the block, mandate data to
    // the single debit. States such as PmtReqdDt and TxInstdAmt end in the default branch.
    switch (state) {
        case PmtBtchBookg: block.BATCHBtchBookg = text; break;
        case PmtLclInstrmCd: block.BATCHincassoINSTR = text; break;
        case PmtSeqTp: block.BATCHsequence = text; break;
        // Id occurs twice on this path: CdtrSchmeId, Id, PrvtId, Othr, Id. The parent state tells
        // them apart: under SchmeId it is a container, under SchmeOthr the value stored here.
        case SchmeOthrId: block.CREDITORidentifier = text; break;
        case TxMndtId: debit.DEBTORmandaatID = text; break;
        case TxDtOfSgntr: debit.DEBTORmandaatDate = text; break;
        default: break;
    }
}

// Filled by position, with the roles mirrored: creditor fields come from the batch, debtor fields
// from the transaction.
const PaymentFormat<PAIN08batch, PAIN08transactions> kFormat = {
    &PAIN08batch::BATCHcollectDate,
    &PAIN08batch::CREDITORname,
    &PAIN08batch::CREDITORadres,
    &PAIN08batch::CREDITORcountry,
    &PAIN08batch::CREDITORiban,
    &PAIN08batch::CREDITORbic,
    &PAIN08transactions::DEBTORname,
    &PAIN08transactions::DEBTORadres,
    &PAIN08transactions::DEBTORcountry,
    &PAIN08transactions::DEBTORiban,
    &PAIN08transactions::DEBTORbic,
    "CRDT",
    "Dbtr",
    directDebitValue,
    "CstmrDrctDbtInitn",
    "DrctDbtTxInf",
    rowcheck::Format::Pain008,
};

}  // namespace

void SepaPain008::Read() { readPaymentFile(*this, kGrammar, kFormat, onDirectDebit); }
