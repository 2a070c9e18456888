#include "results/CodeDescriptions.h"

#include <exception>
#include <optional>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Text.h"

namespace CAMTMT940 {

namespace {

// Reads one column set of one transaction row; false when the data database or the row is missing.
bool readRow(const std::filesystem::path& dataDb, const char* sql, std::int64_t rowId, std::string out[], int n) {
    if (!std::filesystem::exists(dataDb)) {
        Platform::debugLog("Transactiedatabase niet gevonden.");
        return false;
    }
    Db db(dataDb.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare(sql);
    st.bind(1, rowId);
    if (!st.step()) return false;
    for (int i = 0; i < n; ++i) out[i] = st.isNull(i) ? std::string() : st.getText(i);
    return true;
}

// The code reference database, or nothing (logged) when the file is missing.
std::optional<Db> openReference(const std::filesystem::path& refDb) {
    if (!std::filesystem::exists(refDb)) {
        Platform::debugLog("banktransactioncodes.db niet gevonden.");
        return std::nullopt;
    }
    return Db(refDb.string(), "", OpenMode::ReadOnly);
}

void logFailure(const char* what, const std::exception& e) {
    const bool database = dynamic_cast<const DbError*>(&e) != nullptr;
    Platform::debugLog(std::string(database ? "Fout bij ophalen " : "Onverwachte fout bij ophalen ") + what + ": " +
                       e.what());
}

}  // namespace

std::string bankCodeDescription(const std::filesystem::path& dataDb, const std::filesystem::path& refDb,
                                std::int64_t rowId, bool dutch) {
    if (rowId < 1) return {};
    try {
        std::string parts[2];
        if (!readRow(dataDb, "SELECT PrtryCd, PrtryIssr FROM Transactions WHERE RowID = ? LIMIT 1", rowId, parts, 2))
            return {};
        std::string code = trim(parts[0]);
        std::string issuer = trim(parts[1]);
        if (code.empty() || issuer.empty()) return {};
        if (toUpperAscii(issuer) == "ING GROUP") issuer = "ING_BANK_GROUP";
        std::string key = issuer + "|" + code;
        std::optional<Db> opened = openReference(refDb);
        if (!opened) return {};
        Db& ref = *opened;
        std::string column = dutch ? "Description_NL" : "Description_EN";
        Statement st = ref.prepare("SELECT " + column + " AS Description FROM BankTransCodes WHERE Key = ? LIMIT 1");
        st.bind(1, std::string_view(key));
        if (!st.step()) return {};
        std::string description = trim(st.isNull(0) ? std::string() : st.getText(0));
        if (dutch && description.empty()) {
            Statement en = ref.prepare(
                "SELECT Description_EN AS Description FROM BankTransCodes WHERE UPPER(TRIM(Issuer)) = UPPER(TRIM(?)) "
                "AND TRIM(Code) = TRIM(?) LIMIT 1");
            en.bind(1, std::string_view(issuer));
            en.bind(2, std::string_view(code));
            if (en.step()) description = trim(en.isNull(0) ? std::string() : en.getText(0));
        }
        return description;
    } catch (const std::exception& e) {
        logFailure("banktransactieomschrijving", e);
    }
    return {};
}

std::string isoCodeDescription(const std::filesystem::path& dataDb, const std::filesystem::path& refDb,
                               std::int64_t rowId, bool dutch) {
    if (rowId < 1) return {};
    try {
        std::string parts[3];
        if (!readRow(dataDb, "SELECT DomnCd, FmlyCd, SubFmlyCd FROM Transactions WHERE RowID = ? LIMIT 1", rowId, parts,
                     3))
            return {};
        for (auto& p : parts) p = toUpperAscii(trim(p));
        if (parts[0].empty() || parts[1].empty() || parts[2].empty()) return {};
        std::string code = parts[0] + "." + parts[1] + "." + parts[2];
        std::optional<Db> opened = openReference(refDb);
        if (!opened) return {};
        Db& ref = *opened;
        std::string column = dutch ? "DescriptionNL" : "DescriptionEN";
        std::string description;
        bool found = false;
        {
            Statement st = ref.prepare("SELECT " + column +
                                       " AS Description FROM ISO20022Codetabel WHERE UPPER(TRIM(Code)) = ? LIMIT 1");
            st.bind(1, std::string_view(code));
            if (st.step()) {
                found = true;
                description = trim(st.isNull(0) ? std::string() : st.getText(0));
            }
        }
        const std::string byParts =
            " AS Description FROM ISO20022Codetabel WHERE UPPER(TRIM(Domain)) = ? AND UPPER(TRIM(Family)) = ? "
            "AND UPPER(TRIM(Subfamily)) = ? LIMIT 1";
        if (!found) {
            Statement st = ref.prepare("SELECT " + column + byParts);
            for (int i = 0; i < 3; ++i) st.bind(i + 1, std::string_view(parts[i]));
            if (!st.step()) return {};
            description = trim(st.isNull(0) ? std::string() : st.getText(0));
        }
        if (dutch && description.empty()) {
            Statement st = ref.prepare("SELECT DescriptionEN" + byParts);
            for (int i = 0; i < 3; ++i) st.bind(i + 1, std::string_view(parts[i]));
            if (st.step()) description = trim(st.isNull(0) ? std::string() : st.getText(0));
        }
        return description;
    } catch (const std::exception& e) {
        logFailure("ISO 20022-codeomschrijving", e);
    }
    return {};
}

std::string sGetBankCodeBank(std::int64_t rowId, bool dutch) {
    return bankCodeDescription(DECLenFUNCT::fappDATA / "data.sqlite",
                               Platform::resourcesFolder() / "banktransactioncodes.db", rowId, dutch);
}

std::string sGetISO20022Code(std::int64_t rowId, bool dutch) {
    return isoCodeDescription(DECLenFUNCT::fappDATA / "data.sqlite",
                              Platform::resourcesFolder() / "banktransactioncodes.db", rowId, dutch);
}

}  // namespace CAMTMT940
