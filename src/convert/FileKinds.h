#pragma once
// The table of file kinds: every statement format the program reads or writes, with everything that
// hangs on its type code. Type detection, the data-set facts, the converter's reader and writer
// dispatch, the batch worker, the command line, the main window's export buttons, the open dialog's
// filter and the folder scan all look here; nothing else spells a type code.
//
// Adding a format is adding a row to the table in FileKinds.cpp (after writing its reader or writer).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/KindCodes.h"
#include "core/RunReport.h"
#include "core/TextIds.h"

class CAMTMT940class;

namespace filekinds {

// What the type detection answers for a file it does not recognise (never a row of the table).
inline constexpr const char* kUnknown = kindcode::kUnknown;

// The save dialog's description of an export target.
struct SaveFormat {
    const char* description = "";  // "XML/CAMT053"
    const char* typeCode = "";     // type and creator code: "XML"
    const char* extensions = "";   // extension list of the description: "xml"
    const char* suggested = "";    // extension of the suggested name "output." + suggested
};

struct FileKind {
    const char* code;        // type code (core/KindCodes.h): CAMTMT940::sBANKtype, the setting LASTEXPORT
    const char* kindName;    // kind in the per-file facts FILE000...; empty: an export-only kind
    const char* formatName;  // the data-set fact FileType; empty: an export-only kind
    // The data-set fact IBAN holds formatName instead of the accounts read (payment files).
    bool paymentFile;
    // Extensions the open dialog and the folder scan accept, ";"-separated, lower case.
    const char* extensions;
    // Whether the first bytes (at most 5000) are a file of this kind. Rows are tried in table order;
    // nullptr: never recognised (an export-only kind).
    bool (*detect)(std::string_view firstBytes);
    // Reads converter.fFile into converter.fDatabase and answers what the run reported; nullptr: no
    // reader yet (the batch reports the file and skips it).
    RunReport (*read)(CAMTMT940class& converter);
    // The progress window's stage text while an import of this kind runs.
    TextId importStageText;
    // Writes the data database to CAMTMT940::fBankFiles[0]; nullptr: not an export target.
    void (*write)(CAMTMT940class& converter, std::int64_t bankProfile);
    const char* exportButton;     // the main window's radio button; empty: none
    const char* exportCaption;    // that button's caption ("CAMT053"); empty: none
    // KIND of "IN -e KIND -o OUT" that writes this kind; empty: none. The export button's caption
    // is taken as KIND as well.
    const char* commandLineKind;
    bool commandLineInput;        // the command line converts files of this kind
    SaveFormat save;              // the save dialog's description
    // The suggested extension follows the settings MT940EXTENSION and MT940EXTENSIONCAPS.
    bool extensionFromSettings;
    // The export asks whether remittance information is written structured (bank profiles 2 and 6).
    bool asksStructured;
    // The written file is opened after a finished export.
    bool openAfterExport;
};

// Runs the kind's writer (kind.write must be set) and answers what the run reported. A writer has no
// report of its own, so its run is collected here; a reader answers its own RunReport and is called
// through its row: kind.read(converter).
RunReport writeFile(const FileKind& kind, CAMTMT940class& converter, std::int64_t bankProfile);

// Every kind, in detection order.
const std::vector<FileKind>& all();

// The row of a type code; nullptr for an unknown code (also for kUnknown).
const FileKind* byCode(std::string_view code);
// The row whose command-line KIND or, for a row the command line writes, export button caption is
// kind (letter case ignored); nullptr when none is.
const FileKind* byCommandLineKind(std::string_view kind);

// Whether the kind of a type code has a writer (is an export target).
bool writerAvailable(std::string_view code);

// The export target when no export button is on.
const FileKind& defaultExport();

// The first bytes' kind code by the detection of the rows; kUnknown when no row recognises them.
std::string detect(std::string_view firstBytes);

// Why first bytes that no row recognises are not read, when they are a format the program knows
// but does not read (OFX 2, the XML form of OFX): that reason in the user's language, naming the
// file as shown; empty for every other file.
std::string notReadReason(std::string_view firstBytes, std::string_view shownName);

// Every row's extensions in table order, ";"-separated, lower case.
std::string bankExtensions();

}  // namespace filekinds
