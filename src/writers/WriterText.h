#pragma once
// Text helpers of the statement writers: escaping, repetition, dates, file names and the test that
// a row starts a new statement. The converter class offers the same operations as its own static
// members (CAMTMT940class::escapeXMLdata ...); a writer includes this header, never the converter's.

#include <cstdint>
#include <string>

class Statement;

namespace writertext {

// "&", '"', "<", ">", "'", line feed and carriage return as entities.
std::string escapeXMLdata(const std::string& s);
// "&", "<" and ">" as entities.
std::string escapeOFXdata(const std::string& s);
// The text count times; empty for a count of 0 or less.
std::string Repeat(const std::string& s, std::int64_t count);
std::string sTabs(std::int64_t count);    // count tabs
std::string sSpatie(std::int64_t count);  // twice count spaces
// "YYYY-MM-DD" -> "YYMMDD"; a text that is not such a date comes back unchanged.
std::string sGetMT940date(const std::string& sDate);
// The day before a "YYYY-MM-DD" date; a text that is not such a date comes back unchanged.
std::string sMinusOnedayDATA(const std::string& sDate);
// The name without \ / : * ? " < > |
std::string sEscapeFileName(const std::string& sName);
// Whether the current row of rs starts a new statement: its StmtIBAN differs from sIBAN, or
// (unless bIBANonly) its StmtElctrncSeqNb differs from sStmt. A row set without these columns
// never starts one.
bool IsNieuwAfschrift(const Statement& rs, const std::string& sIBAN, const std::string& sStmt, bool bIBANonly);

}  // namespace writertext
