#include "readers/SepaPain001.h"

#include <system_error>

#include "core/Globals.h"
#include "core/Text.h"
#include "readers/CamtRow.h"
#include "readers/SepaPainWalk.h"

namespace {

using sepapain::kRoot;

// Where the walk stands in a credit-transfer document.
enum State : int {
    Initn = sepapain::kFirstState,
    Hdr, HdrMsgId, HdrCreDtTm, HdrNbOfTxs, HdrCtrlSum, HdrInitgPty, HdrInitgPtyNm,
    Pmt, PmtInfId, PmtMtd, PmtNbOfTxs, PmtCtrlSum, PmtReqdExctnDt, PmtChrgBr,
    PmtTpInf, PmtSvcLvl, PmtSvcLvlCd,
    Dbtr, DbtrNm, DbtrCtryOfRes, DbtrPstlAdr, DbtrAdrLine,
    DbtrAcct, DbtrAcctId, DbtrIBAN, DbtrAgt, DbtrFinInstnId, DbtrBIC,
    Tx, TxPmtId, TxEndToEndId, TxAmt, TxInstdAmt,
    CdtrAgt, CdtrFinInstnId, CdtrBIC,
    Cdtr, CdtrNm, CdtrCtryOfRes, CdtrPstlAdr, CdtrAdrLine,
    CdtrAcct, CdtrAcctId, CdtrIBAN, RmtInf, RmtUstrd,
};

constexpr bool V = true;   // a value
constexpr bool C = false;  // a container

constexpr sepapain::Step kGrammar[] = {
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
    {Pmt, "ReqdExctnDt", PmtReqdExctnDt, V},
    {Pmt, "PmtTpInf", PmtTpInf, C},
    {PmtTpInf, "SvcLvl", PmtSvcLvl, C},
    {PmtSvcLvl, "Cd", PmtSvcLvlCd, V},
    {Pmt, "Dbtr", Dbtr, C},
    {Dbtr, "Nm", DbtrNm, V},
    {Dbtr, "PstlAdr", DbtrPstlAdr, C},
    {DbtrPstlAdr, "AdrLine", DbtrAdrLine, V},
    {Dbtr, "CtryOfRes", DbtrCtryOfRes, V},
    {Pmt, "DbtrAcct", DbtrAcct, C},
    {DbtrAcct, "Id", DbtrAcctId, C},
    {DbtrAcctId, "IBAN", DbtrIBAN, V},
    {Pmt, "DbtrAgt", DbtrAgt, C},
    {DbtrAgt, "FinInstnId", DbtrFinInstnId, C},
    {DbtrFinInstnId, "BIC", DbtrBIC, V},
    {Pmt, "ChrgBr", PmtChrgBr, V},
    {Pmt, "CdtTrfTxInf", Tx, C},
    // Credit transfer.
    {Tx, "PmtId", TxPmtId, C},
    {TxPmtId, "EndToEndId", TxEndToEndId, V},
    {Tx, "Amt", TxAmt, C},
    {TxAmt, "InstdAmt", TxInstdAmt, V},
    {Tx, "CdtrAgt", CdtrAgt, C},
    {CdtrAgt, "FinInstnId", CdtrFinInstnId, C},
    {CdtrFinInstnId, "BIC", CdtrBIC, V},
    {Tx, "Cdtr", Cdtr, C},
    {Cdtr, "Nm", CdtrNm, V},
    {Cdtr, "CtryOfRes", CdtrCtryOfRes, V},
    {Cdtr, "PstlAdr", CdtrPstlAdr, C},
    {CdtrPstlAdr, "AdrLine", CdtrAdrLine, V},
    {Tx, "CdtrAcct", CdtrAcct, C},
    {CdtrAcct, "Id", CdtrAcctId, C},
    {CdtrAcctId, "IBAN", CdtrIBAN, V},
    {Tx, "RmtInf", RmtInf, C},
    {RmtInf, "Ustrd", RmtUstrd, V},
};

class Pain001Walk : public sepapain::Events {
public:
    Pain001Walk(SepaPain001& file, Db& db) : file_(file), rows_(db), fileName_(file.fSEPAfile.filename().string()) {}

    void enter(int state, const char** attributes) override {
        switch (state) {
        case Pmt: block_ = PAIN01batch{}; break;
        case Tx:
            transfer_ = PAIN01transactions{};
            transfer_.BATCHnr = static_cast<std::int64_t>(file_.BATCHES.size()) + 1;
            break;
        case TxInstdAmt: currency_ = sepapain::attribute(attributes, "Ccy"); break;
        default: break;
        }
    }

    void value(int state, std::string_view text) override {
        switch (state) {
        case HdrMsgId: file_.HEADid = text; break;
        case HdrCreDtTm: file_.HEADcrtdateTime = text; break;
        case HdrNbOfTxs: file_.TRANitotalitems = sepapain::parseCount(text); break;
        case HdrCtrlSum: file_.TRANctrlSUM = parseLeadingNumber(text); break;
        case HdrInitgPtyNm: file_.HEADinitpartyNM = text; break;
        case PmtInfId: block_.BATCHid = text; break;
        case PmtMtd: block_.BATCHmethod = text; break;
        case PmtNbOfTxs: block_.BATCHtotalitems = sepapain::parseCount(text); break;
        case PmtCtrlSum: block_.BATCHctrlSUM = parseLeadingNumber(text); break;
        case PmtReqdExctnDt: block_.BATCHexecuteDate = text; break;
        case PmtSvcLvlCd: block_.BATCHservice = text; break;
        case DbtrNm: block_.DEBTORname = text; break;
        case DbtrAdrLine: block_.DEBTORadres.emplace_back(text); break;
        case DbtrCtryOfRes: block_.DEBTORcountry = text; break;
        case DbtrIBAN: block_.DEBTORiban = text; break;
        case DbtrBIC: block_.DEBTORbic = text; break;
        case PmtChrgBr: block_.BATCHChrgBr = text; break;
        case TxEndToEndId: transfer_.TRANSEndToEndId = text; break;
        case TxInstdAmt:
            transfer_.TRANSamount = parseLeadingNumber(text);
            transfer_.TRANScurrency = currency_;
            break;
        case CdtrBIC: transfer_.CREDITORbic = text; break;
        case CdtrNm: transfer_.CREDITORname = text; break;
        case CdtrCtryOfRes: transfer_.CREDITORcountry = text; break;
        case CdtrAdrLine: transfer_.CREDITORadres.emplace_back(text); break;
        case CdtrIBAN: transfer_.CREDITORiban = text; break;
        case RmtUstrd: transfer_.TRANSdescription = text; break;
        default: break;
        }
    }

    void leave(int state) override {
        if (state != Tx) return;
        if (file_.onTransfer) file_.onTransfer(block_, transfer_);
        sepapain::PaymentRow row;
        row.msgId = file_.HEADid;
        row.creDtTm = file_.HEADcrtdateTime;
        row.initiatingParty = file_.HEADinitpartyNM;
        row.blockCount = block_.BATCHtotalitems;
        row.blockSum = block_.BATCHctrlSUM;
        row.blockId = block_.BATCHid;
        row.accountIban = block_.DEBTORiban;
        row.accountBic = block_.DEBTORbic;
        row.currency = transfer_.TRANScurrency;
        row.amount = transfer_.TRANSamount;
        row.creditDebit = "DBIT";
        row.endToEndId = transfer_.TRANSEndToEndId;
        row.partyType = "Cdtr";
        row.partyName = transfer_.CREDITORname;
        row.partyIban = transfer_.CREDITORiban;
        row.partyBic = transfer_.CREDITORbic;
        row.partyCountry = transfer_.CREDITORcountry;
        row.partyAddress = &transfer_.CREDITORadres;
        row.remittance = transfer_.TRANSdescription;
        row.fileName = fileName_;
        rows_.insert(row);
    }

private:
    SepaPain001& file_;
    sepapain::PaymentRowWriter rows_;
    std::string fileName_;
    PAIN01batch block_;
    PAIN01transactions transfer_;
    std::string currency_;
};

}  // namespace

void SepaPain001::Read() {
    std::error_code ec;
    if (fSEPAfile.empty() || !std::filesystem::exists(fSEPAfile, ec)) {
        CAMTMT940::bBANKklaar = true;
        return;
    }
    camtrow::readFileInTransaction(fSEPAfile, CAMTMT940::fDATAdb, "Fout bij het lezen / error while reading",
                                   [this](Db& db) {
                                       Pain001Walk walk(*this, db);
                                       return sepapain::walkFile(fSEPAfile, kGrammar, walk, pieceSize);
                                   });
}
