#include "readers/SepaPain001.h"

#include "readers/SepaPaymentWalk.h"

namespace {

using namespace sepapain;
constexpr bool V = kValue;
constexpr bool C = kContainer;

// A credit-transfer document: the block's party is the debtor, each transfer's the creditor.
constexpr Step kGrammar[] = {
    {kRoot, "CstmrCdtTrfInitn", Initn, C},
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
    {Pmt, "NbOfTxs", PmtNbOfTxs, V},
    {Pmt, "CtrlSum", PmtCtrlSum, V},
    {Pmt, "ReqdExctnDt", PmtReqdDt, V},
    {Pmt, "PmtTpInf", PmtTpInf, C},
    {PmtTpInf, "SvcLvl", PmtSvcLvl, C},
    {PmtSvcLvl, "Cd", PmtSvcLvlCd, V},
    {Pmt, "Dbtr", Acct, C},
    {Acct, "Nm", AcctNm, V},
    {Acct, "PstlAdr", AcctPstlAdr, C},
    {AcctPstlAdr, "AdrLine", AcctAdrLine, V},
    {Acct, "CtryOfRes", AcctCtryOfRes, V},
    {Pmt, "DbtrAcct", AcctAcct, C},
    {AcctAcct, "Id", AcctAcctId, C},
    {AcctAcctId, "IBAN", AcctIBAN, V},
    {Pmt, "DbtrAgt", AcctAgt, C},
    {AcctAgt, "FinInstnId", AcctFinInstnId, C},
    {AcctFinInstnId, "BIC", AcctBIC, V},
    {Pmt, "ChrgBr", PmtChrgBr, V},
    {Pmt, "CdtTrfTxInf", Tx, C},
    // Credit transfer.
    {Tx, "PmtId", TxPmtId, C},
    {TxPmtId, "EndToEndId", TxEndToEndId, V},
    {Tx, "Amt", TxAmt, C},
    {TxAmt, "InstdAmt", TxInstdAmt, V},
    {Tx, "CdtrAgt", PartyAgt, C},
    {PartyAgt, "FinInstnId", PartyFinInstnId, C},
    {PartyFinInstnId, "BIC", PartyBIC, V},
    {Tx, "Cdtr", Party, C},
    {Party, "Nm", PartyNm, V},
    {Party, "CtryOfRes", PartyCtryOfRes, V},
    {Party, "PstlAdr", PartyPstlAdr, C},
    {PartyPstlAdr, "AdrLine", PartyAdrLine, V},
    {Tx, "CdtrAcct", PartyAcct, C},
    {PartyAcct, "Id", PartyAcctId, C},
    {PartyAcctId, "IBAN", PartyIBAN, V},
    {Tx, "RmtInf", RmtInf, C},
    {RmtInf, "Ustrd", RmtUstrd, V},
};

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
};

}  // namespace

void SepaPain001::Read() { readPaymentFile(*this, kGrammar, kFormat, onTransfer); }
