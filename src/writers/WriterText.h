#pragma once
// Text helpers of the statement writers besides the export kernel's (writers/ExportKernel.h: XML
// escaping, repetition, tabs, MT940 dates) and the formats' own (OFX text forms in writers/OfxText.h):
// spaces, file names and the test that a row starts a new statement. The converter class offers
// them all as its own static members (CAMTMT940class::sSpatie ...); a writer includes these headers,
// never the converter's.

#include <cstdint>
#include <string>

class Statement;

namespace writertext {

std::string sSpatie(std::int64_t count);  // twice count spaces
// The name without control characters and without \ / : * ? " < > | (so it stays in its folder);
// "." and ".." become "_".
std::string sEscapeFileName(const std::string& sName);
// Whether the current row of rs starts a new statement: its StmtIBAN differs from sIBAN, or
// (unless bIBANonly) its StmtElctrncSeqNb differs from sStmt. A row set without these columns
// never starts one.
bool IsNieuwAfschrift(const Statement& rs, const std::string& sIBAN, const std::string& sStmt, bool bIBANonly);

}  // namespace writertext
