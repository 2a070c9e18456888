#pragma once
// Recognises the type of a statement file from its first 5000 bytes, by the detection of the rows of
// the file-kind table (convert/FileKinds.h). The answer is a row's type code, or filekinds::kUnknown
// when the file is not recognised or cannot be read; export-only kinds are never answered.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace CAMTMT940 {

inline constexpr std::size_t kTypeProbeBytes = 5000;

// Type code of the file at the index of CAMTMT940::fBankFiles. For an unknown file it sets
// ErrorModule::bIsError and adds the report rows ("BESTAND NIET HERKEND / FILE NOT RECOGNIZED" or
// "BESTAND FOUT / FILE ERROR", the file name row, an empty row). An index outside the array is
// answered like a missing file. Never throws.
std::string sGetTypeBank(std::int64_t index);

// The same for a file given by path.
std::string sGetTypeBankOfFile(const std::filesystem::path& file);

// Why a file that is not recognised is not read, when its first bytes show a format the program
// knows but does not read (filekinds::notReadReason), naming it as shownName; empty otherwise, and
// for a file that cannot be read. Reports nothing.
std::string sNotReadReason(const std::filesystem::path& file, std::string_view shownName);

// The type tests on bytes already read (at most the first 5000 are looked at); kUnknown when none
// holds.
// Reports nothing.
std::string sTypeOfBytes(std::string_view bytes);

}  // namespace CAMTMT940
