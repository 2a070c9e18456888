/*
 * Finds a file's type code from its first bytes and turns a failure into rows of the error report.
 * An index is resolved to a path, the path is checked, probe() reads the bytes and the file-kind
 * table judges them. Reporting happens only in the two sGetTypeBank functions, so the other two
 * can be asked without side effects on the report.
 */
#include "convert/BankFileType.h"

#include <fstream>
#include <optional>

#include "convert/FileKinds.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"

namespace CAMTMT940 {

namespace {

// A missing file counts as NotRecognised; a directory or a file that cannot be read is a
// FileError.
enum class Problem { NotRecognised, FileError };

// The report's rows in the interface language: the heading, the file's name, an empty row. A file
// of a format that is not read has the reason as its heading instead.
void report(Problem problem, const std::filesystem::path& file, const std::string& reason = {}) {
    ErrorModule::bIsError = true;
    // A given reason takes precedence over the problem's own heading.
    ErrorModule::AddERRORrow(!reason.empty() ? reason
                             : problem == Problem::NotRecognised
                                 ? tekst(TextId::FILENOTRECOGNISED, "BESTAND NIET HERKEND")
                                 : tekst(TextId::FILEERROR, "BESTANDSFOUT"));
    ErrorModule::AddERRORrow(tekst(TextId::FileName1, "Bestandsnaam        : %1", {file.filename().string()}));
    ErrorModule::AddERRORrow("");
}

// The first bytes of the file that the type tests look at; nothing when it cannot be read.
std::optional<std::string> probe(const std::filesystem::path& file) {
    std::string bytes(kTypeProbeBytes, '\0');
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets eof and fail but not bad, so only bad() means a read
    // error. A file of 1200 bytes is then cut to 1200 below, and an empty file gives an empty
    // string, not nullopt.
    if (in.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace

std::string sNotReadReason(const std::filesystem::path& file, std::string_view shownName) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    const std::optional<std::string> bytes = probe(file);
    return bytes ? filekinds::notReadReason(*bytes, shownName) : std::string();
}

std::string sTypeOfBytes(std::string_view bytes) { return filekinds::detect(bytes); }

std::string sGetTypeBankOfFile(const std::filesystem::path& file) {
    std::error_code ec;
    bool exists = std::filesystem::exists(file, ec);
    // A file that is merely missing leaves ec clear; ec is set when the system could not tell, for
    // instance because access was denied.
    if (ec) {
        report(Problem::FileError, file);
        return filekinds::kUnknown;
    }
    if (exists && std::filesystem::is_directory(file, ec)) {
        report(Problem::FileError, file);
        return filekinds::kUnknown;
    }
    if (!exists) {
        report(Problem::NotRecognised, file);
        return filekinds::kUnknown;
    }
    const std::optional<std::string> bytes = probe(file);
    if (!bytes) {
        report(Problem::FileError, file);
        return filekinds::kUnknown;
    }
    std::string code = sTypeOfBytes(*bytes);
    // notReadReason may be empty; report() then falls back to the general heading.
    if (code == filekinds::kUnknown)
        report(Problem::NotRecognised, file, filekinds::notReadReason(*bytes, file.filename().string()));
    return code;
}

std::string sGetTypeBank(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(fBankFiles.size())) {
        // There is no path to name, so the file name row is added with an empty name.
        report(Problem::NotRecognised, std::filesystem::path());
        return filekinds::kUnknown;
    }
    return sGetTypeBankOfFile(fBankFiles[static_cast<std::size_t>(index)]);
}

}  // namespace CAMTMT940
