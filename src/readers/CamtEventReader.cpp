#include "readers/CamtEventReader.h"

#include <expat.h>

#include <charconv>
#include <cstring>
#include <exception>

#include "core/Globals.h"
#include "core/Text.h"
#include "core/TextToolkit.h"

using camtrow::bal;
using camtrow::tx;

namespace {

// Phases of the reader: where in the document it stands.
enum Phase : std::int64_t {
    kOutside = 0,
    kDocument = 1,
    kMessage = 2,
    kGroupHeader = 3,
    kStatement = 4,
    kEntry = 5,
    kEntryDate = 6,
    kBankTxCode = 7,
    kDomain = 8,
    kProprietaryCode = 9,
    kEntryDetails = 10,
    kTxDetails = 11,
    kBatch = 12,
    kRefsAmounts = 13,
    kPartiesRemittance = 14,
    kCounterparty = 15,
    kUltimateDebtor = 16,
    kBalance = 20,
    kTxSummary = 21,
    kTotalEntries = 22,
    kInitiatingParty = 23,
    kAccount = 41,
    kAccountOther = 42,
    kProprietaryAmount = 131,
    kInstructedAmount = 132,
    kCurrencyExchange = 133,
    kCounterpartyAccount = 151,
    kCounterpartyAccountOther = 152,
    kProprietaryParty = 153,
    kProprietaryPartyOther = 154,
    kAgentInstitution = 155,
};

const std::string kEmpty;

bool isStatementElement(std::string_view n) { return n == "Stmt" || n == "Rpt" || n == "Ntfctn"; }
bool isPartyElement(std::string_view n) { return n == "Cdtr" || n == "Dbtr" || n == "Pty"; }
bool isBicElement(std::string_view n) { return n == "BIC" || n == "BICOrBEI" || n == "BICFI" || n == "AnyBIC"; }

bool hasHighByte(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return true;
    return false;
}

// Columns of an entry that the next entry must not inherit.
constexpr int kEntryColumns[] = {tx("NtryRef"), tx("Amt"),    tx("CdtDbtInd"), tx("BookgDt"), tx("ValDt"),
                                 tx("DomnCd"),  tx("FmlyCd"), tx("SubFmlyCd"), tx("PrtryCd"), tx("PrtryIssr")};
// Columns of a statement that the next statement must not inherit.
constexpr int kStatementColumns[] = {tx("StmtId"),   tx("StmtElctrncSeqNb"), tx("StmtCreDtTm"),
                                     tx("StmtIBAN"), tx("StmtCcy"),          tx("StmtBIC")};
// Detail columns, emptied at every entry and every transaction detail.
constexpr int kDetailColumns[] = {
    tx("RefsMsgId"),   tx("RefsAcctSvcrRef"), tx("RefsEndToEndId"), tx("RefsMndtId"), tx("AmtDtlsAmt"),
    tx("PartyType"),   tx("PartyNm"),         tx("PartyIBAN"),      tx("PartyBIC"),   tx("PartyCtry"),
    tx("PartyAdress"), tx("PartyUltmtNm"),    tx("Ustrd"),          tx("InitgPtyNm"), tx("PrtryTp"),
    tx("PrvtId"),      tx("AddtlNtryInf"),    tx("InstdAmt"),       tx("SrcCcy"),     tx("TrgtCcy"),
    tx("UnitCcy"),     tx("XchgRate"),        tx("PrtryAmtTp"),     tx("RmtInfRef"),  tx("AddtlRmtInf")};

std::int64_t leadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    std::int64_t v = 0;
    auto res = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (res.ec != std::errc()) return 0;
    return v;
}

}  // namespace

// ------------------------------------------------------------------------------------------------

Camt053reader::Camt053reader(Db& db)
    : db_(db), txWriter_(camtrow::transactionsWriter(db)), balWriter_(camtrow::balansenWriter(db)) {
    parser_ = XML_ParserCreate(nullptr);
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Camt053reader::onStart, &Camt053reader::onEnd);
    XML_SetCharacterDataHandler(parser_, &Camt053reader::onCharacters);
    XML_SetEntityDeclHandler(parser_, &Camt053reader::onEntityDecl);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
}

Camt053reader::~Camt053reader() {
    if (parser_) XML_ParserFree(parser_);
}

bool Camt053reader::parse(const char* data, std::size_t length, bool isFinal) {
    if (parseFailed_ || dbFailed_) return false;
    XML_Status st = XML_Parse(parser_, data, static_cast<int>(length), isFinal ? XML_TRUE : XML_FALSE);
    if (st == XML_STATUS_OK) return true;
    if (dbFailed_) return false;
    parseFailed_ = true;
    XML_Error code = XML_GetErrorCode(parser_);
    errorCode_ = static_cast<int>(code);
    const XML_LChar* msg = XML_ErrorString(code);
    errorMessage_ = msg ? msg : "";
    if (entityDecl_) errorMessage_ += " (entity declarations are not accepted)";
    errorLine_ = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser_));
    errorColumn_ = static_cast<std::int64_t>(XML_GetCurrentColumnNumber(parser_));
    errorByteIndex_ = static_cast<std::int64_t>(XML_GetCurrentByteIndex(parser_));
    return false;
}

void Camt053reader::compactDropLists() {
    if (dropHead_ == 0) return;
    auto& iD = CAMTMT940::iDROP;
    auto& sD = CAMTMT940::sDROP;
    std::size_t n = std::min(dropHead_, iD.size());
    iD.erase(iD.begin(), iD.begin() + static_cast<std::ptrdiff_t>(n));
    sD.erase(sD.begin(), sD.begin() + static_cast<std::ptrdiff_t>(std::min(n, sD.size())));
    dropHead_ = 0;
}

void Camt053reader::fail(const std::string& message) {
    if (dbFailed_) return;
    dbFailed_ = true;
    dbMessage_ = message;
    XML_StopParser(parser_, XML_FALSE);
}

// ---------------------------------------------------------------- Expat callbacks

void Camt053reader::onStart(void* self, const char* name, const char** attributes) {
    auto* r = static_cast<Camt053reader*>(self);
    if (r->dbFailed_) return;
    try {
        r->startCcy_.clear();
        for (const char** a = attributes; a && a[0] && a[1]; a += 2)
            if (std::strcmp(a[0], "Ccy") == 0) r->startCcy_ = a[1];
        r->Event_StartElement(name);
    } catch (const std::exception& e) {
        r->fail(e.what());
    } catch (...) {
        r->fail("unknown failure");
    }
}

void Camt053reader::onEnd(void* self, const char* name) {
    auto* r = static_cast<Camt053reader*>(self);
    if (r->dbFailed_) return;
    try {
        r->Event_EndElement(name);
    } catch (const std::exception& e) {
        r->fail(e.what());
    } catch (...) {
        r->fail("unknown failure");
    }
}

void Camt053reader::onCharacters(void* self, const char* text, int length) {
    auto* r = static_cast<Camt053reader*>(self);
    if (r->dbFailed_ || length <= 0) return;
    try {
        r->Event_Characters(text, static_cast<std::size_t>(length));
    } catch (const std::exception& e) {
        r->fail(e.what());
    } catch (...) {
        r->fail("unknown failure");
    }
}

void Camt053reader::onEntityDecl(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                                 const char*) {
    // Statements never declare entities; refusing them keeps entity expansion attacks out.
    auto* r = static_cast<Camt053reader*>(self);
    r->entityDecl_ = true;
    XML_StopParser(r->parser_, XML_FALSE);
}

// ---------------------------------------------------------------- helpers

const std::string& Camt053reader::parent() const { return depth_ == 0 ? kEmpty : open_[depth_ - 1]; }

void Camt053reader::enterPhase(std::int64_t phase) {
    phases_.push_back({depth_, iXMLfase});
    iXMLfase = phase;
}

void Camt053reader::collect(std::string_view name) {
    sDataIN.clear();
    collectCcy_ = startCcy_;
    sXMLtag = name;
    tagParent_ = parent();
    tagGrand_ = depth_ >= 2 ? open_[depth_ - 2] : kEmpty;
}

void Camt053reader::ResetDBtransaction() {
    for (int c : kDetailColumns) DBtransaction.set(c, "");
}

// ---------------------------------------------------------------- element start

void Camt053reader::Event_StartElement(std::string_view name) {
    bData = true;
    std::int64_t& phase = iXMLfase;
    const std::string& up = parent();

    switch (phase) {
        case kOutside:
            if (name == "Document") enterPhase(kDocument);
            break;
        case kDocument:
            if (name == "BkToCstmrStmt" || name == "BkToCstmrAcctRpt" || name == "BkToCstmrDbtCdtNtfctn") {
                enterPhase(kMessage);
                sawMessage_ = true;
                DBtransaction.clear();
                DBbalans.clear();
                DBbalans.set(bal("StmtElctrncSeqNb"), "");
            }
            break;
        case kMessage:
            if (name == "GrpHdr") {
                CAMTMT940::sBANKstatus.set("TRAN");
                enterPhase(kGroupHeader);
            } else if (isStatementElement(name)) {
                enterPhase(kStatement);
                for (int c : kStatementColumns) DBtransaction.unset(c);
                DBbalans.unset(bal("StmtId"));
                DBbalans.unset(bal("StmtIBAN"));
                DBbalans.set(bal("StmtElctrncSeqNb"), "");
            }
            break;
        case kGroupHeader:
        case kStatement:
            if (name == "Ntry") {
                enterPhase(kEntry);
                startEntry();
            } else if (name == "Acct") {
                enterPhase(kAccount);
            } else if (name == "Bal") {
                enterPhase(kBalance);
                DBbalans.unset(bal("Tp"));
                DBbalans.unset(bal("Amt"));
                DBbalans.unset(bal("CdtDbtInd"));
                DBbalans.unset(bal("Dt"));
            } else if (name == "TxsSummry") {
                enterPhase(kTxSummary);
            } else {
                collect(name);
            }
            break;
        case kAccount:
            // Only the account's own other identification (Acct/Id/Othr) names the account; an owner's
            // organisation id does not.
            if (name == "Othr" && up == "Id" && depth_ >= 2 && open_[depth_ - 2] == "Acct")
                enterPhase(kAccountOther);
            else
                collect(name);
            break;
        case kAccountOther: collect(name); break;
        case kEntry:
            if (name == "BookgDt" || name == "ValDt") {
                sDateType = name;
                enterPhase(kEntryDate);
            } else if (name == "BkTxCd") {
                enterPhase(kBankTxCode);
            } else if (name == "NtryDtls") {
                enterPhase(kEntryDetails);
            } else {
                collect(name);
            }
            break;
        case kEntryDate: collect(name); break;
        case kBankTxCode:
            if (name == "Domn")
                enterPhase(kDomain);
            else if (name == "Prtry")
                enterPhase(kProprietaryCode);
            break;
        case kDomain:
            collect(name);
            if (name == "Fmly") sDateType = "Fmly";
            break;
        case kProprietaryCode: collect(name); break;
        case kEntryDetails:
            if (name == "TxDtls") {
                enterPhase(kTxDetails);
                bDetails = true;
                ResetDBtransaction();
                detailAmt_.clear();
            } else if (name == "Btch") {
                enterPhase(kBatch);
            }
            break;
        case kTxDetails:
            if (name == "Refs" || name == "AmtDtls")
                enterPhase(kRefsAmounts);
            else if (name == "RltdPties" || name == "RltdAgts" || name == "RmtInf")
                enterPhase(kPartiesRemittance);
            else
                collect(name);
            break;
        case kBatch: collect(name); break;
        case kRefsAmounts:
            if (name == "PrtryAmt") {
                enterPhase(kProprietaryAmount);
            } else if (name == "InstdAmt") {
                enterPhase(kInstructedAmount);
                collect(name);
            } else if (name == "CcyXchg") {
                enterPhase(kCurrencyExchange);
            } else {
                collect(name);
            }
            break;
        case kPartiesRemittance: {
            const std::string& ind = DBtransaction.get(tx("CdtDbtInd"));
            if (name == "Cdtr") {
                if (ind == "DBIT") {
                    setTx(tx("PartyType"), "Cdtr");
                    setTx(tx("PartyAdress"), "");
                    enterPhase(kCounterparty);
                }
            } else if (name == "Dbtr") {
                if (ind == "CRDT") {
                    setTx(tx("PartyType"), "Dbtr");
                    setTx(tx("PartyAdress"), "");
                    enterPhase(kCounterparty);
                }
            } else if (name == "CdtrAgt" || name == "DbtrAgt") {
                // The agent of the chosen counterparty; without a chosen party the direction decides.
                std::string party = DBtransaction.get(tx("PartyType"));
                if (party.empty()) party = ind == "DBIT" ? "Cdtr" : ind == "CRDT" ? "Dbtr" : "";
                if (!party.empty() && name.find(party) != std::string::npos) enterPhase(kCounterparty);
            } else if (name == "CdtrAcct") {
                if (ind == "DBIT") enterPhase(kCounterpartyAccount);
            } else if (name == "DbtrAcct") {
                if (ind == "CRDT") enterPhase(kCounterpartyAccount);
            } else if (name == "Prtry" && up == "RltdPties") {
                enterPhase(kProprietaryParty);
            } else if (name == "UltmtDbtr") {
                enterPhase(kUltimateDebtor);
            } else if (name == "InitgPty") {
                enterPhase(kInitiatingParty);
            } else {
                collect(name);
            }
            break;
        }
        case kCounterparty:
        case kUltimateDebtor:
            if (name == "FinInstnId")
                enterPhase(kAgentInstitution);
            else
                collect(name);
            break;
        case kCounterpartyAccount:
            if (name == "Othr" && up == "Id")
                enterPhase(kCounterpartyAccountOther);
            else
                collect(name);
            break;
        case kProprietaryParty:
            if (name == "Othr")
                enterPhase(kProprietaryPartyOther);
            else
                collect(name);
            break;
        case kTxSummary:
            if (name == "TtlNtries")
                enterPhase(kTotalEntries);
            else
                collect(name);
            break;
        default:  // 20, 22, 23, 131, 132, 133, 152, 154, 155
            collect(name);
            break;
    }
    // The names of the open elements keep their storage from element to element.
    if (depth_ == open_.size()) open_.emplace_back();
    open_[depth_++].assign(name.data(), name.size());
}

void Camt053reader::startEntry() {
    CAMTMT940::iNTRYcount += 1;
    DBtransaction.setNumber(tx("NTRYcount"), CAMTMT940::iNTRYcount.load());
    DBtransaction.set(tx("FileName"), sFileName);
    bDetails = false;
    CAMTMT940::iBANKcurrent += 1;
    for (int c : kEntryColumns) DBtransaction.unset(c);
    ResetDBtransaction();
    DBtransaction.set(tx("BtchPmtInfId"), "");
    DBtransaction.set(tx("BtchNbOfTxs"), "");
    DBtransaction.set(tx("BtchTtlAmt"), "");
    DBtransaction.set(tx("BtchCdtDbtInd"), "");
    detailCount_ = 0;
    detailsWritten_ = 0;
    firstDetailRowId_ = 0;
    entryDetailAmount_ = false;
    sDateType.clear();
}

// ---------------------------------------------------------------- value checks

void Camt053reader::problem(int id, const char* fallback, const std::string& element, const std::string& value,
                            const std::string& extra) {
    ++problemCount_;
    if (problems_.size() >= 50) return;
    const std::string line = std::to_string(XML_GetCurrentLineNumber(parser_));
    const std::string entry = std::to_string(CAMTMT940::iNTRYcount.load());
    problems_.push_back(camtrow::reportText(id, fallback, {line, entry, value.substr(0, 40), element, extra}));
}

bool Camt053reader::validAmount(const std::string& value, const std::string& element) {
    // A sign is not the format's, but it is a number as written and was always read as one.
    if (camtrow::plainAmount(value, true, false)) return true;
    problem(458,
            "Regel %1, post %2: ongeldig bedrag, niet opgeslagen '%3' in %4 / line %1, entry %2: invalid amount, not "
            "stored '%3' in %4",
            element, value);
    return false;
}

void Camt053reader::checkDate(const std::string& value, const std::string& element) {
    if (!camtrow::isCalendarDate(value))
        problem(459,
                "Regel %1, post %2: ongeldige datum, opgeslagen zoals geschreven '%3' in %4 / line %1, entry %2: "
                "invalid date, stored as written '%3' in %4",
                element, value);
}

// "CRDT" or "DBIT"; the same letters in another case are read as meant, anything else is reported
// and kept as written (never counted as the other side in silence).
std::string Camt053reader::checkedIndicator(const std::string& value, const std::string& element) {
    if (value == "CRDT" || value == "DBIT") return value;
    const std::string upper = toUpperAscii(trim(value));
    if (upper == "CRDT" || upper == "DBIT") {
        problem(460,
                "Regel %1, post %2: aanduiding gelezen als %5: '%3' in %4 / line %1, entry %2: indicator read as %5: "
                "'%3' in %4",
                element, value, upper);
        return upper;
    }
    problem(461,
            "Regel %1, post %2: onbekende credit/debet-aanduiding '%3' in %4 / line %1, entry %2: unknown credit/debit "
            "indicator '%3' in %4",
            element, value);
    return value;
}

// ---------------------------------------------------------------- character data

void Camt053reader::Event_Characters(const char* text, std::size_t length) {
    if (!bData) return;
    auto& iD = CAMTMT940::iDROP;
    auto& sD = CAMTMT940::sDROP;
    if (dropHead_ < iD.size()) {
        const std::int64_t s = static_cast<std::int64_t>(XML_GetCurrentByteIndex(parser_));
        const std::int64_t end = s + static_cast<std::int64_t>(length);
        if (iD[dropHead_] < end) {
            std::string t(text, length);
            while (dropHead_ < iD.size() && iD[dropHead_] < end) {
                std::int64_t k = iD[dropHead_] - s;
                // A masked byte in markup or in text that was not collected lies before this text: it is
                // consumed without adding anything.
                if (k >= 0 && dropHead_ < sD.size()) t.replace(static_cast<std::size_t>(k), 1, sD[dropHead_]);
                ++dropHead_;
            }
            sDataIN += t;
            return;
        }
    }
    sDataIN.append(text, length);
}

// ---------------------------------------------------------------- element end

void Camt053reader::Event_EndElement(std::string_view name) {
    bData = false;
    if (depth_ > 0) --depth_;
    const std::size_t depth = depth_;
    const std::int64_t phase = iXMLfase;

    if (!sXMLtag.empty()) storeValue();

    const bool leaving = !phases_.empty() && phases_.back().depth == depth;
    if (leaving) {
        if (phase == kEntry && name == "Ntry")
            endEntry();
        else if (phase == kTxDetails && name == "TxDtls")
            endDetail();
        else if (phase == kBalance && name == "Bal")
            endBalance();
    }
    if (phase == kDomain && name == "Fmly") sDateType.clear();

    if (leaving) {
        iXMLfase = phases_.back().previous;
        phases_.pop_back();
    }
    sDataIN.clear();
}

void Camt053reader::storeValue() {
    const std::int64_t phase = iXMLfase;
    std::string& tag = sXMLtag;
    const std::string& p = tagParent_;
    // Read in place (the collected text keeps its storage for the next element); only a text with
    // bytes beyond ASCII is copied, to be made valid UTF-8.
    const bool repair = hasHighByte(sDataIN);
    std::string repaired;
    if (repair) repaired = camtreader::asUtf8(sDataIN);
    const std::string& value = repair ? repaired : sDataIN;
    bool stored = true;

    auto both = [&](int txColumn, int balColumn) {
        DBtransaction.set(txColumn, value);
        DBbalans.set(balColumn, value);
    };

    switch (phase) {
        case kGroupHeader:
            if (tag == "MsgId")
                setTx(tx("MsgId"), value);
            else if (tag == "CreDtTm")
                setTx(tx("CreDtTm"), value);
            else if (tag == "Nm")
                setTx(tx("Nm"), value);
            else
                stored = false;
            break;
        case kStatement:
            if (tag == "Id" && isStatementElement(p))
                both(tx("StmtId"), bal("StmtId"));
            else if (tag == "ElctrncSeqNb" && isStatementElement(p))
                both(tx("StmtElctrncSeqNb"), bal("StmtElctrncSeqNb"));
            else if (tag == "CreDtTm" && isStatementElement(p))
                setTx(tx("StmtCreDtTm"), value);
            else if (tag == "Ccy")
                setTx(tx("StmtCcy"), value);
            else if (tag == "BIC")
                setTx(tx("StmtBIC"), value);
            else
                stored = false;
            break;
        case kAccount:
            if (tag == "IBAN") {
                both(tx("StmtIBAN"), bal("StmtIBAN"));
                camtrow::addAccount(value);
            } else if (tag == "Ccy") {
                setTx(tx("StmtCcy"), value);
            } else {
                stored = false;
            }
            break;
        case kAccountOther:
            if (tag == "Id") {
                both(tx("StmtIBAN"), bal("StmtIBAN"));
                camtrow::addAccount(value);
            } else {
                stored = false;
            }
            break;
        case kEntry:
            if (tag == "NtryRef") {
                setTx(tx("NtryRef"), value);
            } else if (tag == "Amt" && p == "Ntry") {
                if (validAmount(value, "Ntry/Amt"))
                    setTx(tx("Amt"), value);
                else
                    DBtransaction.unset(tx("Amt"));
            } else if (tag == "CdtDbtInd" && p == "Ntry") {
                setTx(tx("CdtDbtInd"), checkedIndicator(value, "Ntry/CdtDbtInd"));
            } else if (tag == "AddtlNtryInf") {
                if (!bDetails) {
                    setTx(tx("AddtlNtryInf"), value);
                } else {
                    for (std::size_t k = 0; k < detailCount_; ++k) details_[k].set(tx("AddtlNtryInf"), value);
                    if (detailsWritten_ > 0) {
                        Statement st =
                            db_.prepare("UPDATE Transactions SET AddtlNtryInf = ? WHERE rowid >= ? AND rowid <= ?");
                        st.bind(1, value).bind(2, firstDetailRowId_).bind(3, firstDetailRowId_ + detailsWritten_ - 1);
                        st.run();
                    }
                }
            } else {
                stored = false;
            }
            break;
        case kEntryDate:
            if ((tag == "Dt" || tag == "DtTm") && (sDateType == "BookgDt" || sDateType == "ValDt")) {
                const std::string d = tag == "Dt" ? value : value.substr(0, 10);
                checkDate(d, sDateType + "/" + tag);
                setTx(sDateType == "BookgDt" ? tx("BookgDt") : tx("ValDt"), d);
            } else
                stored = false;
            break;
        case kDomain:
            if (tag == "Cd")
                setTx(sDateType == "Fmly" ? tx("FmlyCd") : tx("DomnCd"), value);
            else if (tag == "SubFmlyCd")
                setTx(tx("SubFmlyCd"), value);
            else
                stored = false;
            break;
        case kProprietaryCode:
            if (tag == "Cd")
                setTx(tx("PrtryCd"), value);
            else if (tag == "Issr")
                setTx(tx("PrtryIssr"), value);
            else
                stored = false;
            break;
        case kTxDetails:
            if (tag == "AddtlTxInf")
                setTx(tx("Ustrd"), value);
            else if (tag == "Amt" && p == "TxDtls")
                detailAmt_ = validAmount(value, "TxDtls/Amt") ? value : "";
            else
                stored = false;
            break;
        case kBatch:
            if (tag == "PmtInfId")
                setTx(tx("BtchPmtInfId"), value);
            else if (tag == "NbOfTxs")
                setTx(tx("BtchNbOfTxs"), value);
            else if (tag == "TtlAmt")
                setTx(tx("BtchTtlAmt"), validAmount(value, "Btch/TtlAmt") ? value : "");
            else if (tag == "CdtDbtInd")
                setTx(tx("BtchCdtDbtInd"), checkedIndicator(value, "Btch/CdtDbtInd"));
            else
                stored = false;
            break;
        case kRefsAmounts:
            if (tag == "MsgId")
                setTx(tx("RefsMsgId"), value);
            else if (tag == "AcctSvcrRef")
                setTx(tx("RefsAcctSvcrRef"), value);
            else if (tag == "EndToEndId")
                setTx(tx("RefsEndToEndId"), value);
            else if (tag == "MndtId")
                setTx(tx("RefsMndtId"), value);
            else if (tag == "Amt" && p == "TxAmt")
                setTx(tx("AmtDtlsAmt"), validAmount(value, "TxAmt/Amt") ? value : "");
            else
                stored = false;
            break;
        case kProprietaryAmount:
            if (tag == "Tp")
                setTx(tx("PrtryAmtTp"), value);
            else
                stored = false;
            break;
        case kInstructedAmount:
            // The instructed amount is what the payer ordered, possibly in another currency; it
            // never stands in for the booked amount. Its currency goes to the source currency
            // unless an exchange block names one.
            if (tag == "Amt" || tag == "InstdAmt") {
                setTx(tx("InstdAmt"), validAmount(value, "InstdAmt") ? value : "");
                if (!collectCcy_.empty() && DBtransaction.blank(tx("SrcCcy"))) setTx(tx("SrcCcy"), collectCcy_);
            } else {
                stored = false;
            }
            break;
        case kCurrencyExchange:
            if (tag == "SrcCcy")
                setTx(tx("SrcCcy"), value);
            else if (tag == "TrgtCcy")
                setTx(tx("TrgtCcy"), value);
            else if (tag == "UnitCcy")
                setTx(tx("UnitCcy"), value);
            else if (tag == "XchgRate")
                setTx(tx("XchgRate"), validAmount(value, "XchgRate") ? value : "");
            else
                stored = false;
            break;
        case kPartiesRemittance:
            if (tag == "Ustrd") {
                // Several unstructured texts of one transaction are kept together.
                const std::string& before = DBtransaction.get(tx("Ustrd"));
                setTx(tx("Ustrd"), before.empty() ? value : before + " " + value);
            } else if (tag == "Ref") {
                setTx(tx("RmtInfRef"), value);
            } else if (tag == "AddtlRmtInf") {
                setTx(tx("AddtlRmtInf"), value);
            } else {
                stored = false;
            }
            break;
        case kCounterparty:
            if (tag == "Nm" && isPartyElement(p)) {
                setTx(tx("PartyNm"), value);
            } else if (tag == "Ctry" && p == "PstlAdr" && isPartyElement(tagGrand_)) {
                setTx(tx("PartyCtry"), value);
            } else if (tag == "AdrLine" && p == "PstlAdr" && isPartyElement(tagGrand_)) {
                const std::string& before = DBtransaction.get(tx("PartyAdress"));
                setTx(tx("PartyAdress"), before.empty() ? value : before + "|" + value);
            } else if (tag == "IBAN") {
                setTx(tx("PartyIBAN"), value);
            } else if (isBicElement(tag)) {
                setTx(tx("PartyBIC"), value);
            } else {
                stored = false;
            }
            break;
        case kCounterpartyAccount:
            if (tag == "IBAN")
                setTx(tx("PartyIBAN"), value);
            else
                stored = false;
            break;
        case kCounterpartyAccountOther:
            if (tag == "Id")
                setTx(tx("PartyIBAN"), value);
            else
                stored = false;
            break;
        case kProprietaryParty:
            if (tag == "Tp")
                setTx(tx("PrtryTp"), value);
            else
                stored = false;
            break;
        case kProprietaryPartyOther:
            if (tag == "Id")
                setTx(tx("PrvtId"), value);
            else
                stored = false;
            break;
        case kAgentInstitution:
            if (isBicElement(tag)) {
                setTx(tx("PartyBIC"), value);
            } else if (tag == "Nm") {
                // The agent's name stands in for a BIC only when there is none.
                if (DBtransaction.blank(tx("PartyBIC"))) setTx(tx("PartyBIC"), value);
            } else {
                stored = false;
            }
            break;
        case kUltimateDebtor:
            if (tag == "Nm")
                setTx(tx("PartyUltmtNm"), value);
            else
                stored = false;
            break;
        case kInitiatingParty:
            if (tag == "Nm")
                setTx(tx("InitgPtyNm"), value);
            else
                stored = false;
            break;
        case kBalance:
            if (tag == "Cd" && p == "CdOrPrtry")
                DBbalans.set(bal("Tp"), value);
            else if (tag == "Amt" && p == "Bal") {
                if (validAmount(value, "Bal/Amt"))
                    DBbalans.set(bal("Amt"), value);
                else
                    DBbalans.unset(bal("Amt"));
            } else if (tag == "CdtDbtInd" && p == "Bal") {
                DBbalans.set(bal("CdtDbtInd"), checkedIndicator(value, "Bal/CdtDbtInd"));
            } else if (tag == "Dt" && p == "Dt" && tagGrand_ == "Bal") {
                checkDate(value, "Bal/Dt");
                DBbalans.set(bal("Dt"), value);
            } else
                stored = false;
            break;
        case kTotalEntries:
            if (tag == "NbOfNtries")
                CAMTMT940::iBANKtotal += leadingNumber(value);
            else
                stored = false;
            break;
        default: stored = false; break;
    }
    if (stored) tag.clear();
}

// ---------------------------------------------------------------- row writing

void Camt053reader::writeTransaction(camtrow::TxRow& row) {
    // A statement without its own sequence number uses its id, for its own rows only.
    const int seq = tx("StmtElctrncSeqNb");
    const bool fallback = row.blank(seq) && row.has(tx("StmtId"));
    std::string saved;
    bool had = row.has(seq);
    if (fallback) {
        saved = row.get(seq);
        row.set(seq, row.get(tx("StmtId")));
    }
    txWriter_.insert(row);
    if (fallback) {
        if (had)
            row.set(seq, saved);
        else
            row.unset(seq);
    }
    CAMTMT940::iDETAILcount += 1;
}

void Camt053reader::endEntry() {
    if (!bDetails) {
        DBtransaction.set(tx("Details"), "false");
        writeTransaction(DBtransaction);
        return;
    }
    flushDetails(true);
}

void Camt053reader::endDetail() {
    // The detail rows are kept in place from entry to entry: copying the pending row into one keeps
    // the storage of its texts.
    if (detailCount_ == details_.size()) details_.emplace_back();
    camtrow::TxRow& row = details_[detailCount_++];
    row = DBtransaction;
    row.set(tx("Details"), "true");
    if (row.blank(tx("AmtDtlsAmt")) && !detailAmt_.empty()) row.set(tx("AmtDtlsAmt"), detailAmt_);
    if (!row.blank(tx("AmtDtlsAmt"))) entryDetailAmount_ = true;
    if (detailCount_ >= kMaxBufferedDetails) flushDetails(false);
}

void Camt053reader::flushDetails(bool entryEnds) {
    // The amounts of an entry's rows add up to the entry. When no detail carries an amount of its
    // own (a lone detail, or a batch whose details name no amounts), the first detail row carries the
    // entry amount and the others none; when some details carry amounts, they stand as written.
    const bool firstStillHere = detailsWritten_ == 0 && detailCount_ > 0;
    const bool entryAmountToFirst = entryEnds && !entryDetailAmount_ && (detailsWritten_ > 0 || detailCount_ > 0) &&
                                    DBtransaction.has(tx("Amt")) && !DBtransaction.blank(tx("Amt"));
    if (entryAmountToFirst && firstStillHere) details_[0].set(tx("AmtDtlsAmt"), DBtransaction.get(tx("Amt")));
    if (entryAmountToFirst && !firstStillHere) {
        Statement st = db_.prepare("UPDATE Transactions SET AmtDtlsAmt = ? WHERE rowid = ?");
        st.bind(1, DBtransaction.get(tx("Amt"))).bind(2, firstDetailRowId_);
        st.run();
    }
    for (std::size_t k = 0; k < detailCount_; ++k) {
        writeTransaction(details_[k]);
        if (detailsWritten_ == 0) firstDetailRowId_ = db_.lastInsertRowId();
        ++detailsWritten_;
    }
    detailCount_ = 0;
    if (entryEnds) {
        detailsWritten_ = 0;
        firstDetailRowId_ = 0;
    }
}

void Camt053reader::endBalance() {
    const int seq = bal("StmtElctrncSeqNb");
    camtrow::BalRow row = DBbalans;
    if (row.blank(seq) && row.has(bal("StmtId"))) row.set(seq, row.get(bal("StmtId")));
    row.set(bal("FileName"), sFileName);
    balWriter_.insert(row);
}

// ------------------------------------------------------------------------------------------------

namespace camtreader {

std::string base64(const unsigned char* data, std::size_t length) {
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < length; i += 3) {
        unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == length) {
        unsigned v = data[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == length) {
        unsigned v = (data[i] << 16) | (data[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string asUtf8(std::string text) { return texttool::repairUtf8(std::move(text)); }

}  // namespace camtreader
