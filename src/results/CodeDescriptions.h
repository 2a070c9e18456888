#pragma once
// Descriptions of the transaction codes of one transaction row, for the result list's tooltips: the
// bank's own code (issuer and code) and the ISO 20022 bank transaction code (domain, family,
// sub-family), looked up in the reference database "banktransactioncodes.db".

#include <cstdint>
#include <filesystem>
#include <string>

namespace CAMTMT940 {

// The description of the bank's own code of transaction rowId; empty when there is none or anything
// fails. dutch chooses the Dutch description (English when that is empty).
std::string sGetBankCodeBank(std::int64_t rowId, bool dutch);
// The description of the ISO 20022 code of transaction rowId; empty when none.
std::string sGetISO20022Code(std::int64_t rowId, bool dutch);

// The same with explicit files (tests; the two above use data.sqlite in the application-data folder
// and the reference database in the resources folder).
std::string bankCodeDescription(const std::filesystem::path& dataDb, const std::filesystem::path& refDb,
                                std::int64_t rowId, bool dutch);
std::string isoCodeDescription(const std::filesystem::path& dataDb, const std::filesystem::path& refDb,
                               std::int64_t rowId, bool dutch);

}  // namespace CAMTMT940
