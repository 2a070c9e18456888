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

void GeneriekeData(const std::filesystem::path& fDatabase) {
    const std::string type = sBANKtype.get();

    SetBANKalgemeen("FileCount", std::to_string(iFileCount.load()), fDatabase);

    const filekinds::FileKind* kind = filekinds::byCode(type);
    std::string accounts = join(sIBANread.get(), " | ");
    if (kind && kind->paymentFile) accounts = kind->formatName;
    SetBANKalgemeen("IBAN", accounts, fDatabase);
    SetBANKalgemeen("transactions", std::to_string(iDETAILcount.load()), fDatabase);
    SetBANKalgemeen("Type", "B", fDatabase);
    // A batch whose last file was not recognised keeps the accounts text as its type name.
    std::string typeName = sFileTypeName(type);
    SetBANKalgemeen("FileType", typeName.empty() ? accounts : typeName, fDatabase);
    SetBANKalgemeen("Progversion", DECLenFUNCT::sProgvers, fDatabase);

    if (!std::filesystem::exists(fDatabase)) return;
    std::unique_ptr<Db> db;
    try {
        db = std::make_unique<Db>(fDatabase.string(), std::string(), OpenMode::ReadOnly);
    } catch (const DbError&) {
        return;
    }

    // Each query's statement is finished before the facts are written: the writes use a connection
    // of their own and must not wait for a read that is still open here.
    std::string credits, debits, creditAmount = "0.00", debitAmount = "0.00";
    {
        Statement st = db->prepare(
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
    SetBANKalgemeen("transactionsCdt", credits, fDatabase);
    SetBANKalgemeen("transactionsDbt", debits, fDatabase);
    SetBANKalgemeen("TOTamtCdt", creditAmount, fDatabase);
    SetBANKalgemeen("TOTamtDbt", debitAmount, fDatabase);

    std::string maxDate, minDate;
    {
        Statement st = db->prepare("SELECT MAX(BookgDt) AS MAXdate, MIN(BookgDt) AS MINdate FROM Transactions");
        if (st.step()) {
            maxDate = st.getText(0);
            minDate = st.getText(1);
        }
    }
    SetBANKalgemeen("StartDate", minDate, fDatabase);
    SetBANKalgemeen("EndDate", maxDate, fDatabase);

    std::string currency;
    {
        Statement st = db->prepare("SELECT StmtCcy FROM Transactions GROUP by StmtCcy");
        if (st.step()) currency = st.getText(0);
    }
    SetBANKalgemeen("Currency", currency, fDatabase);
}

}  // namespace CAMTMT940
