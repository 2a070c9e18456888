#pragma once
// The names the parts of the CAMT event reader (readers/camt/CamtEventReader.h) share: the phases of the
// walk, the element names it acts on as small numbers, and the groups of Transactions columns that
// an entry, a statement and a detail empty.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "readers/shared/PendingRow.h"

namespace camtreader {

using pendingrow::tx;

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
    kTotalCredit = 24,
    kTotalDebit = 25,
    kAccount = 41,
    kAccountOther = 42,
    kProprietaryAmount = 131,
    kInstructedAmount = 132,
    kCurrencyExchange = 133,
    kCharges = 134,
    kCounterpartyAccount = 151,
    kCounterpartyAccountOther = 152,
    kProprietaryParty = 153,
    kProprietaryPartyOther = 154,
    kAgentInstitution = 155,
    // Inside supplementary data (SplmtryData): another vocabulary's content, of which nothing is read.
    kSupplementary = 200,
};

// The element names the reader acts on. Every other name is element 0, which no test matches.
#define CAMT_ELEMENTS(X)                                                                                               \
    X(Document)                                                                                                        \
    X(BkToCstmrStmt)                                                                                                   \
    X(BkToCstmrAcctRpt)                                                                                                \
    X(BkToCstmrDbtCdtNtfctn)                                                                                           \
    X(GrpHdr) X(Stmt) X(Rpt) X(Ntfctn) X(Ntry) X(Acct) X(Bal) X(TxsSummry) X(Othr) X(Id) X(BookgDt) X(ValDt) X(BkTxCd) \
        X(NtryDtls) X(Domn) X(Prtry) X(Fmly) X(TxDtls) X(Btch) X(Refs) X(AmtDtls) X(RltdPties) X(RltdAgts) X(RmtInf)   \
            X(PrtryAmt) X(InstdAmt) X(CcyXchg) X(Cdtr) X(Dbtr) X(Pty) X(CdtrAgt) X(DbtrAgt) X(CdtrAcct) X(DbtrAcct)    \
                X(UltmtDbtr) X(InitgPty) X(FinInstnId) X(TtlNtries) X(MsgId) X(CreDtTm) X(Nm) X(ElctrncSeqNb) X(Ccy)   \
                    X(BIC) X(BICOrBEI) X(BICFI) X(AnyBIC) X(IBAN) X(NtryRef) X(Amt) X(CdtDbtInd) X(AddtlNtryInf) X(Dt) \
                        X(DtTm) X(Cd) X(SubFmlyCd) X(Issr) X(AddtlTxInf) X(PmtInfId) X(NbOfTxs) X(TtlAmt)              \
                            X(AcctSvcrRef) X(EndToEndId) X(MndtId) X(TxAmt) X(Tp) X(SrcCcy) X(TrgtCcy) X(UnitCcy)      \
                                X(XchgRate) X(Ustrd) X(Ref) X(AddtlRmtInf) X(Ctry) X(PstlAdr) X(AdrLine) X(CdOrPrtry)  \
                                    X(NbOfNtries) X(Sts) X(TtlCdtNtries) X(TtlDbtNtries) X(Sum) X(TtlNetNtry)          \
                                        X(TtlNetNtryAmt) X(Chrgs) X(Rcrd) X(ChrgInclInd) X(TtlChrgsAndTaxAmt) \
                                            X(FrToDt) X(FrDtTm) X(ToDtTm) X(StmtPgntn) X(PgNb) X(LastPgInd)  \
                                                X(CntrValAmt) X(SplmtryData)

enum Element : std::uint8_t {
    eOther = 0,
#define CAMT_ELEMENT_ENUM(n) e##n,
    CAMT_ELEMENTS(CAMT_ELEMENT_ENUM)
#undef CAMT_ELEMENT_ENUM
        kElementCount
};

inline constexpr std::string_view kElementNames[kElementCount] = {"",
#define CAMT_ELEMENT_NAME(n) #n,
                                                                  CAMT_ELEMENTS(CAMT_ELEMENT_NAME)
#undef CAMT_ELEMENT_NAME
};

inline std::string elementName(std::uint8_t e) { return std::string(kElementNames[e < kElementCount ? e : 0]); }

inline bool isStatementElement(std::uint8_t n) { return n == eStmt || n == eRpt || n == eNtfctn; }
inline bool isPartyElement(std::uint8_t n) { return n == eCdtr || n == eDbtr || n == ePty; }
inline bool isBicElement(std::uint8_t n) { return n == eBIC || n == eBICOrBEI || n == eBICFI || n == eAnyBIC; }

// Columns of an entry that the next entry must not inherit.
inline constexpr int kEntryColumns[] = {tx("NtryRef"), tx("Amt"),    tx("CdtDbtInd"), tx("BookgDt"), tx("ValDt"),
                                        tx("DomnCd"),  tx("FmlyCd"), tx("SubFmlyCd"), tx("PrtryCd"), tx("PrtryIssr")};
// Columns of a statement that the next statement must not inherit.
inline constexpr int kStatementColumns[] = {tx("StmtId"),   tx("StmtElctrncSeqNb"), tx("StmtCreDtTm"),
                                            tx("StmtIBAN"), tx("StmtCcy"),          tx("StmtBIC")};
// Detail columns, emptied at every entry and every transaction detail.
inline constexpr int kDetailColumns[] = {
    tx("RefsMsgId"),   tx("RefsAcctSvcrRef"), tx("RefsEndToEndId"), tx("RefsMndtId"), tx("AmtDtlsAmt"),
    tx("PartyType"),   tx("PartyNm"),         tx("PartyIBAN"),      tx("PartyBIC"),   tx("PartyCtry"),
    tx("PartyAdress"), tx("PartyUltmtNm"),    tx("Ustrd"),          tx("InitgPtyNm"), tx("PrtryTp"),
    tx("PrvtId"),      tx("AddtlNtryInf"),    tx("InstdAmt"),       tx("SrcCcy"),     tx("TrgtCcy"),
    tx("UnitCcy"),     tx("XchgRate"),        tx("PrtryAmtTp"),     tx("RmtInfRef"),  tx("AddtlRmtInf")};

// The same column groups as masks (bit c for column c), and the batch columns of an entry.
template <std::size_t N>
consteval std::uint64_t columnMask(const int (&columns)[N]) {
    std::uint64_t m = 0;
    for (int c : columns) m |= std::uint64_t{1} << c;
    return m;
}
inline constexpr int kBatchColumns[] = {tx("BtchPmtInfId"), tx("BtchNbOfTxs"), tx("BtchTtlAmt"), tx("BtchCdtDbtInd")};
inline constexpr std::uint64_t kEntryMask = columnMask(kEntryColumns);
inline constexpr std::uint64_t kStatementMask = columnMask(kStatementColumns);
inline constexpr std::uint64_t kDetailMask = columnMask(kDetailColumns);
inline constexpr std::uint64_t kBatchMask = columnMask(kBatchColumns);

}  // namespace camtreader
