#include "readers/SepaPain008.h"

#include "readers/SepaPaymentWalk.h"

namespace {

using namespace sepapain;
constexpr bool V = kValue;
constexpr bool C = kContainer;

// A direct-debit document: the block's party is the creditor, each direct debit's the debtor.
constexpr Step kGrammar[] = {
    {kRoot, "CstmrDrctDbtInitn", Initn, C},
    {Initn, "GrpHdr", Hdr, C},
    {Initn, "PmtInf", Pmt, C},
    // Group header.
    {Hdr, "MsgId", HdrMsgId, V},
    {Hdr, "CreDtTm", HdrCreDtTm, V},
    {Hdr, "NbOfTxs", HdrNbOfTxs, V},
    {Hdr, "CtrlSum", HdrCtrlSum, V},
    {Hdr, "InitgPty", HdrInitgPty, C},
    {HdrInitgPty, "Nm", HdrInitgPtyNm, V},
    // Payment block.
    {Pmt, "PmtInfId", PmtInfId, V},
    {Pmt, "PmtMtd", PmtMtd, V},
    {Pmt, "BtchBookg", PmtBtchBookg, V},
    {Pmt, "NbOfTxs", PmtNbOfTxs, V},
    {Pmt, "CtrlSum", PmtCtrlSum, V},
    {Pmt, "ReqdColltnDt", PmtReqdDt, V},
    {Pmt, "PmtTpInf", PmtTpInf, C},
    {PmtTpInf, "SvcLvl", PmtSvcLvl, C},
    {PmtSvcLvl, "Cd", PmtSvcLvlCd, V},
    {PmtTpInf, "LclInstrm", PmtLclInstrm, C},
    {PmtLclInstrm, "Cd", PmtLclInstrmCd, V},
    {PmtTpInf, "SeqTp", PmtSeqTp, V},
    {Pmt, "Cdtr", Acct, C},
    {Acct, "Nm", AcctNm, V},
    {Acct, "PstlAdr", AcctPstlAdr, C},
    {AcctPstlAdr, "AdrLine", AcctAdrLine, V},
    {Acct, "CtryOfRes", AcctCtryOfRes, V},
    {Pmt, "CdtrAcct", AcctAcct, C},
    {AcctAcct, "Id", AcctAcctId, C},
    {AcctAcctId, "IBAN", AcctIBAN, V},
    {Pmt, "CdtrAgt", AcctAgt, C},
    {AcctAgt, "FinInstnId", AcctFinInstnId, C},
    {AcctFinInstnId, "BIC", AcctBIC, V},
    {Pmt, "ChrgBr", PmtChrgBr, V},
    {Pmt, "CdtrSchmeId", SchmeId, C},
    {SchmeId, "Id", SchmeIdId, C},
    {SchmeIdId, "PrvtId", SchmePrvtId, C},
    {SchmePrvtId, "Othr", SchmeOthr, C},
    {SchmeOthr, "Id", SchmeOthrId, V},
    {Pmt, "DrctDbtTxInf", Tx, C},
    // Direct debit.
    {Tx, "PmtId", TxPmtId, C},
    {TxPmtId, "EndToEndId", TxEndToEndId, V},
    {Tx, "InstdAmt", TxInstdAmt, V},
    {Tx, "DrctDbtTx", TxDrctDbtTx, C},
    {TxDrctDbtTx, "MndtRltdInf", TxMndtRltdInf, C},
    {TxMndtRltdInf, "MndtId", TxMndtId, V},
    {TxMndtRltdInf, "DtOfSgntr", TxDtOfSgntr, V},
    {Tx, "DbtrAgt", PartyAgt, C},
    {PartyAgt, "FinInstnId", PartyFinInstnId, C},
    {PartyFinInstnId, "BIC", PartyBIC, V},
    {Tx, "Dbtr", Party, C},
    {Party, "Nm", PartyNm, V},
    {Party, "CtryOfRes", PartyCtryOfRes, V},
    {Party, "PstlAdr", PartyPstlAdr, C},
    {PartyPstlAdr, "AdrLine", PartyAdrLine, V},
    {PartyPstlAdr, "Ctry", PartyCtry, V},
    {Tx, "DbtrAcct", PartyAcct, C},
    {PartyAcct, "Id", PartyAcctId, C},
    {PartyAcctId, "IBAN", PartyIBAN, V},
    {Tx, "RmtInf", RmtInf, C},
    {RmtInf, "Ustrd", RmtUstrd, V},
};

// What only a direct-debit file carries.
void directDebitValue(int state, std::string_view text, PAIN08batch& block, PAIN08transactions& debit) {
    switch (state) {
        case PmtBtchBookg: block.BATCHBtchBookg = text; break;
        case PmtLclInstrmCd: block.BATCHincassoINSTR = text; break;
        case PmtSeqTp: block.BATCHsequence = text; break;
        case SchmeOthrId: block.CREDITORidentifier = text; break;
        case TxMndtId: debit.DEBTORmandaatID = text; break;
        case TxDtOfSgntr: debit.DEBTORmandaatDate = text; break;
        default: break;
    }
}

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
};

}  // namespace

void SepaPain008::Read() { readPaymentFile(*this, kGrammar, kFormat, onDirectDebit); }
