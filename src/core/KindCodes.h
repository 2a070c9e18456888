#pragma once
// The type codes of the file kinds: the key column of the file-kind table (convert/FileKinds.cpp),
// kept here, in the lowest layer, so the readers and writers that must name their own kind (the
// heading of a failure report, the payment reader's choice between its two grammars) use the
// table's code instead of spelling it again. Everything else that hangs on a code is in the table.
//
// A code is also what CAMTMT940::sBANKtype and the setting LASTEXPORT hold.

namespace kindcode {

inline constexpr const char* kUnknown = "00";  // what type detection answers for an unknown file
inline constexpr const char* kCamt = "10";     // CAMT.052/053/054
inline constexpr const char* kOfx = "11";      // OFX
inline constexpr const char* kMt940 = "20";    // MT940
inline constexpr const char* kMt942 = "21";    // MT942
inline constexpr const char* kCoda = "30";     // CODA
inline constexpr const char* kJson = "40";     // the JSON transaction export
inline constexpr const char* kPain001 = "50";  // SEPA credit transfer initiation
inline constexpr const char* kPain008 = "51";  // SEPA direct debit initiation
inline constexpr const char* kExcel = "95";    // XLSX workbook (export only)
inline constexpr const char* kHtml = "96";     // XHTML report (export only)

}  // namespace kindcode
