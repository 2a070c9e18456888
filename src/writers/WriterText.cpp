#include "writers/WriterText.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/Db.h"
#include "core/Text.h"

namespace writertext {

std::string escapeXMLdata(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 16);
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Repeat(const std::string& s, std::int64_t count) {
    std::string out;
    if (count <= 0 || s.empty()) return out;
    out.reserve(s.size() * static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) out += s;
    return out;
}

std::string sTabs(std::int64_t count) { return Repeat("\t", count); }

std::string sSpatie(std::int64_t count) { return Repeat("  ", count); }

std::string escapeOFXdata(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// Reads "YYYY-MM-DD"; false for anything else (including impossible days such as 2023-02-30).
bool parseIsoDate(const std::string& s, std::chrono::year_month_day& out) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (s[i] < '0' || s[i] > '9') return false;
    const int y = std::atoi(s.substr(0, 4).c_str());
    const unsigned m = static_cast<unsigned>(std::atoi(s.substr(5, 2).c_str()));
    const unsigned d = static_cast<unsigned>(std::atoi(s.substr(8, 2).c_str()));
    out = std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    return out.ok();
}

}  // namespace

std::string sGetMT940date(const std::string& sDate) {
    std::chrono::year_month_day ymd;
    if (!parseIsoDate(sDate, ymd)) return sDate;
    return sDate.substr(2, 2) + sDate.substr(5, 2) + sDate.substr(8, 2);
}

std::string sMinusOnedayDATA(const std::string& sDate) {
    std::chrono::year_month_day ymd;
    if (!parseIsoDate(sDate, ymd)) return sDate;
    const std::chrono::year_month_day prev{std::chrono::sys_days{ymd} - std::chrono::days{1}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(prev.year()),
                  static_cast<unsigned>(prev.month()), static_cast<unsigned>(prev.day()));
    return buf;
}

std::string sEscapeFileName(const std::string& sName) {
    static constexpr std::string_view kBad = "\\/:*?\"<>|";
    std::string out;
    out.reserve(sName.size());
    for (char c : sName)
        if (kBad.find(c) == std::string_view::npos) out += c;
    return out;
}

bool IsNieuwAfschrift(const Statement& rs, const std::string& sIBAN, const std::string& sStmt,
                                      bool bIBANonly) {
    int ibanCol = -1;
    int seqCol = -1;
    for (int c = 0; c < rs.columnCount(); ++c) {
        const std::string name = rs.columnName(c);
        if (textEquals(name, "StmtIBAN")) ibanCol = c;
        else if (textEquals(name, "StmtElctrncSeqNb")) seqCol = c;
    }
    if (ibanCol >= 0 && rs.getText(ibanCol) != sIBAN) return true;
    if (!bIBANonly && seqCol >= 0 && rs.getText(seqCol) != sStmt) return true;
    return false;
}

}  // namespace writertext
