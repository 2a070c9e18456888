#include "readers/SepaPain008.h"

#include <system_error>

#include "core/Globals.h"
#include "core/Text.h"
#include "readers/CamtRow.h"
#include "readers/SepaPainWalk.h"

namespace {

using sepapain::kRoot;

// Where the walk stands in a direct-debit document.
enum State : int {
    Initn = sepapain::kFirstState,
    Hdr, HdrMsgId, HdrCreDtTm, HdrNbOfTxs, HdrCtrlSum, HdrInitgPty, HdrInitgPtyNm,
    Pmt, PmtInfId, PmtMtd, PmtBtchBookg, PmtNbOfTxs, PmtCtrlSum, PmtReqdColltnDt, PmtChrgBr,
    PmtTpInf, PmtSvcLvl, PmtSvcLvlCd, PmtLclInstrm, PmtLclInstrmCd, PmtSeqTp,
    Cdtr, CdtrNm, CdtrPstlAdr, CdtrAdrLine, CdtrCtryOfRes,
    CdtrAcct, CdtrAcctId, CdtrIBAN, CdtrAgt, CdtrFinInstnId, CdtrBIC,
    SchmeId, SchmeIdId, SchmePrvtId, SchmeOthr, SchmeOthrId,
    Tx, TxPmtId, TxEndToEndId, TxInstdAmt, TxDrctDbtTx, TxMndtRltdInf, TxMndtId, TxDtOfSgntr,
    DbtrAgt, DbtrFinInstnId, DbtrBIC,
    Dbtr, DbtrNm, DbtrCtryOfRes, DbtrPstlAdr, DbtrAdrLine, DbtrCtry,
    DbtrAcct, DbtrAcctId, DbtrIBAN, RmtInf, RmtUstrd,
};

constexpr bool V = true;   // a value
constexpr bool C = false;  // a container

constexpr sepapain::Step kGrammar[] = {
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
    {Pmt, "ReqdColltnDt", PmtReqdColltnDt, V},
    {Pmt, "PmtTpInf", PmtTpInf, C},
    {PmtTpInf, "SvcLvl", PmtSvcLvl, C},
    {PmtSvcLvl, "Cd", PmtSvcLvlCd, V},
    {PmtTpInf, "LclInstrm", PmtLclInstrm, C},
    {PmtLclInstrm, "Cd", PmtLclInstrmCd, V},
    {PmtTpInf, "SeqTp", PmtSeqTp, V},
    {Pmt, "Cdtr", Cdtr, C},
    {Cdtr, "Nm", CdtrNm, V},
    {Cdtr, "PstlAdr", CdtrPstlAdr, C},
    {CdtrPstlAdr, "AdrLine", CdtrAdrLine, V},
    {Cdtr, "CtryOfRes", CdtrCtryOfRes, V},
    {Pmt, "CdtrAcct", CdtrAcct, C},
    {CdtrAcct, "Id", CdtrAcctId, C},
    {CdtrAcctId, "IBAN", CdtrIBAN, V},
    {Pmt, "CdtrAgt", CdtrAgt, C},
    {CdtrAgt, "FinInstnId", CdtrFinInstnId, C},
    {CdtrFinInstnId, "BIC", CdtrBIC, V},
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
    {Tx, "DbtrAgt", DbtrAgt, C},
    {DbtrAgt, "FinInstnId", DbtrFinInstnId, C},
    {DbtrFinInstnId, "BIC", DbtrBIC, V},
    {Tx, "Dbtr", Dbtr, C},
    {Dbtr, "Nm", DbtrNm, V},
    {Dbtr, "CtryOfRes", DbtrCtryOfRes, V},
    {Dbtr, "PstlAdr", DbtrPstlAdr, C},
    {DbtrPstlAdr, "AdrLine", DbtrAdrLine, V},
    {DbtrPstlAdr, "Ctry", DbtrCtry, V},
    {Tx, "DbtrAcct", DbtrAcct, C},
    {DbtrAcct, "Id", DbtrAcctId, C},
    {DbtrAcctId, "IBAN", DbtrIBAN, V},
    {Tx, "RmtInf", RmtInf, C},
    {RmtInf, "Ustrd", RmtUstrd, V},
};

class Pain008Walk : public sepapain::Events {
public:
    Pain008Walk(SepaPain008& file, Db& db) : file_(file), rows_(db), fileName_(file.fSEPAfile.filename().string()) {}

    void enter(int state, const char** attributes) override {
        switch (state) {
        case Pmt: block_ = PAIN08batch{}; break;
        case Tx:
            debit_ = PAIN08transactions{};
            debit_.BATCHnr = static_cast<std::int64_t>(file_.BATCHES.size()) + 1;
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
        case PmtBtchBookg: block_.BATCHBtchBookg = text; break;
        case PmtNbOfTxs: block_.BATCHtotalitems = sepapain::parseCount(text); break;
        case PmtCtrlSum: block_.BATCHctrlSUM = parseLeadingNumber(text); break;
        case PmtReqdColltnDt: block_.BATCHcollectDate = text; break;
        case PmtSvcLvlCd: block_.BATCHservice = text; break;
        case PmtLclInstrmCd: block_.BATCHincassoINSTR = text; break;
        case PmtSeqTp: block_.BATCHsequence = text; break;
        case CdtrNm: block_.CREDITORname = text; break;
        case CdtrAdrLine: block_.CREDITORadres.emplace_back(text); break;
        case CdtrCtryOfRes: block_.CREDITORcountry = text; break;
        case CdtrIBAN: block_.CREDITORiban = text; break;
        case CdtrBIC: block_.CREDITORbic = text; break;
        case PmtChrgBr: block_.BATCHChrgBr = text; break;
        case SchmeOthrId: block_.CREDITORidentifier = text; break;
        case TxEndToEndId: debit_.TRANSEndToEndId = text; break;
        case TxInstdAmt:
            debit_.TRANSamount = parseLeadingNumber(text);
            debit_.TRANScurrency = currency_;
            break;
        case TxMndtId: debit_.DEBTORmandaatID = text; break;
        case TxDtOfSgntr: debit_.DEBTORmandaatDate = text; break;
        case DbtrBIC: debit_.DEBTORbic = text; break;
        case DbtrNm: debit_.DEBTORname = text; break;
        case DbtrCtryOfRes: debit_.DEBTORcountry = text; break;
        case DbtrAdrLine: debit_.DEBTORadres.emplace_back(text); break;
        case DbtrCtry: debit_.DEBTORcountry = text; break;
        case DbtrIBAN: debit_.DEBTORiban = text; break;
        case RmtUstrd: debit_.TRANSdescription = text; break;
        default: break;
        }
    }

    void leave(int state) override {
        if (state != Tx) return;
        if (file_.onDirectDebit) file_.onDirectDebit(block_, debit_);
        sepapain::PaymentRow row;
        row.msgId = file_.HEADid;
        row.creDtTm = file_.HEADcrtdateTime;
        row.initiatingParty = file_.HEADinitpartyNM;
        row.blockCount = block_.BATCHtotalitems;
        row.blockSum = block_.BATCHctrlSUM;
        row.blockId = block_.BATCHid;
        row.accountIban = block_.CREDITORiban;
        row.accountBic = block_.CREDITORbic;
        row.currency = debit_.TRANScurrency;
        row.amount = debit_.TRANSamount;
        row.creditDebit = "CRDT";
        row.endToEndId = debit_.TRANSEndToEndId;
        row.partyType = "Dbtr";
        row.partyName = debit_.DEBTORname;
        row.partyIban = debit_.DEBTORiban;
        row.partyBic = debit_.DEBTORbic;
        row.partyCountry = debit_.DEBTORcountry;
        row.partyAddress = &debit_.DEBTORadres;
        row.remittance = debit_.TRANSdescription;
        row.fileName = fileName_;
        rows_.insert(row);
    }

private:
    SepaPain008& file_;
    sepapain::PaymentRowWriter rows_;
    std::string fileName_;
    PAIN08batch block_;
    PAIN08transactions debit_;
    std::string currency_;
};

}  // namespace

void SepaPain008::Read() {
    std::error_code ec;
    if (fSEPAfile.empty() || !std::filesystem::exists(fSEPAfile, ec)) {
        CAMTMT940::bBANKklaar = true;
        return;
    }
    camtrow::readFileInTransaction(fSEPAfile, CAMTMT940::fDATAdb, "Fout bij het lezen / error while reading",
                                   [this](Db& db) {
                                       Pain008Walk walk(*this, db);
                                       return sepapain::walkFile(fSEPAfile, kGrammar, walk, pieceSize);
                                   });
}
