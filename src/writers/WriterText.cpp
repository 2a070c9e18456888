/*
 * Small text helpers for the writers: indentation, file names and the test for a new statement,
 * none of which keeps state between calls.
 */
#include "writers/WriterText.h"

#include <string_view>

#include "core/Db.h"
#include "core/Text.h"
#include "writers/ExportKernel.h"

namespace writertext {

std::string sSpatie(std::int64_t count) { return exportkernel::Repeat("  ", count); }

std::string sEscapeFileName(const std::string& sName) {
    static constexpr std::string_view kBad = "\\/:*?\"<>|";
    std::string out;
    out.reserve(sName.size());
    for (char c : sName) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 letters survive; "a/b:c.xml" becomes "abc.xml".
        if (u < 0x20 || u == 0x7F || kBad.find(c) != std::string_view::npos) continue;
        out.push_back(c);
    }
    // Tested after the removal, since ".:" only then becomes "."; an empty result stays empty.
    if (out == "." || out == "..") out = "_";
    return out;
}

bool IsNieuwAfschrift(const Statement& rs, const std::string& sIBAN, const std::string& sStmt, bool bIBANonly) {
    int ibanCol = -1;
    int seqCol = -1;
    for (int c = 0; c < rs.columnCount(); ++c) {
        const std::string name = rs.columnName(c);
        if (textEquals(name, "StmtIBAN"))
            ibanCol = c;
        else if (textEquals(name, "StmtElctrncSeqNb"))
            seqCol = c;
    }
    // An index still at -1 means the column is absent, and its comparison is skipped.
    if (ibanCol >= 0 && rs.getText(ibanCol) != sIBAN) return true;
    if (!bIBANonly && seqCol >= 0 && rs.getText(seqCol) != sStmt) return true;
    return false;
}

}  // namespace writertext
