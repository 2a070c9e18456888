#include "convert/BatchFacts.h"

#include <memory>

#include "convert/FileKinds.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Text.h"

namespace CAMTMT940 {

std::string sFileTypeName(std::string_view code) {
    const filekinds::FileKind* kind = filekinds::byCode(code);
    return kind ? kind->formatName : "";
}

std::string sFileKindName(std::string_view code) {
    const filekinds::FileKind* kind = filekinds::byCode(code);
    return kind ? kind->kindName : "";
}

namespace {

// The summary facts, written and queried on one connection.
void writeFacts(Db& db) {
    const std::string type = sBANKtype.get();
    auto set = [&db](const char* key, const std::string& value) { SetBANKalgemeen(db, key, value); };

    set("FileCount", std::to_string(iFileCount.load()));

    const filekinds::FileKind* kind = filekinds::byCode(type);
    std::string accounts = join(sIBANread.get(), " | ");
    if (kind && kind->paymentFile) accounts = kind->formatName;
    set("IBAN", accounts);
    set("transactions", std::to_string(iDETAILcount.load()));
    set("Type", "B");
    // A batch whose last file was not recognised keeps the accounts text as its type name.
    std::string typeName = sFileTypeName(type);
    set("FileType", typeName.empty() ? accounts : typeName);
    set("Progversion", DECLenFUNCT::sProgvers);

    std::string credits, debits, creditAmount = "0.00", debitAmount = "0.00";
    {
        Statement st = db.prepare(
            "SELECT SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE 0 END)) AS CRDTcount,  "
            "SUM((CASE WHEN CdtDbtInd='CRDT' THEN 0 ELSE 1 END)) AS DBITcount,  "
            "SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE 0 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt "
            "END)) AS CRDTamt,  "
            "SUM((CASE WHEN CdtDbtInd='CRDT' THEN 0 ELSE 1 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt "
            "END)) AS DBITamt FROM Transactions");
        if (st.step()) {
            credits = st.getText(0);
            debits = st.getText(1);
            creditAmount = formatFactAmount(st.getDouble(2));
            debitAmount = formatFactAmount(st.getDouble(3));
        }
    }
    set("transactionsCdt", credits);
    set("transactionsDbt", debits);
    set("TOTamtCdt", creditAmount);
    set("TOTamtDbt", debitAmount);

    std::string maxDate, minDate;
    {
        Statement st = db.prepare("SELECT MAX(BookgDt) AS MAXdate, MIN(BookgDt) AS MINdate FROM Transactions");
        if (st.step()) {
            maxDate = st.getText(0);
            minDate = st.getText(1);
        }
    }
    set("StartDate", minDate);
    set("EndDate", maxDate);

    std::string currency;
    {
        Statement st = db.prepare("SELECT StmtCcy FROM Transactions GROUP by StmtCcy");
        if (st.step()) currency = st.getText(0);
    }
    set("Currency", currency);
}

}  // namespace

void GeneriekeData(const std::filesystem::path& fDatabase) {
    if (!std::filesystem::exists(fDatabase)) return;
    std::unique_ptr<Db> db;
    try {
        db = std::make_unique<Db>(fDatabase.string(), std::string(), OpenMode::ReadWrite);
    } catch (const DbError&) {
        return;
    }
    // All facts of the batch in one transaction: one commit, not one per fact. A summary query
    // that fails still keeps the facts written before it.
    Transaction tx(*db);
    try {
        writeFacts(*db);
    } catch (const DbError&) {
        tx.commit();
        throw;
    }
    tx.commit();
}

}  // namespace CAMTMT940
