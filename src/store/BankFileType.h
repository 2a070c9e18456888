#pragma once
// Recognises the type of a statement file from its first 5000 bytes.
//
// Type codes: "10" CAMT.052/053/054, "11" OFX 1.x SGML, "20" MT940, "21" MT942, "30" CODA,
// "40" JSON transaction export, "50" pain.001, "51" pain.008, "00" not recognised or not readable.
// Export targets also use "95" (XLSX workbook) and "96" (XHTML report); the detection never
// answers those.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace CAMTMT940 {

inline constexpr std::size_t kTypeProbeBytes = 5000;

// Type code of the file at the index of CAMTMT940::fBankFiles. For "00" it sets
// ErrorModule::bIsError and adds the report rows ("BESTAND NIET HERKEND / FILE NOT RECOGNIZED" or
// "BESTAND FOUT / FILE ERROR", the file name row, an empty row). An index outside the array is
// answered like a missing file. Never throws.
std::string sGetTypeBank(std::int64_t index);

// The same for a file given by path.
std::string sGetTypeBankOfFile(const std::filesystem::path& file);

// The type tests on bytes already read (at most the first 5000 are looked at); "00" when none holds.
// Reports nothing.
std::string sTypeOfBytes(std::string_view bytes);

}  // namespace CAMTMT940
