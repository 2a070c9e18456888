#include "store/CpiImport.h"

#include <unistd.h>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "core/Db.h"
#include "core/Text.h"
#include "core/TextToolkit.h"

namespace cpiimport {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxFileBytes = 64u * 1024 * 1024;

[[noreturn]] void fail(const std::string& message) { throw ImportError(message); }
[[noreturn]] void failAt(std::size_t line, const std::string& message) {
    fail("line " + std::to_string(line) + ": " + message);
}

// Whether the line holds an odd number of double quotes. Inside a field in quotes a doubled quote
// stands for one and a single one closes the field; outside, a quote opens one. So a record ends
// in a field in quotes exactly when its lines together hold an odd number of them.
bool oddQuotes(std::string_view line) {
    bool odd = false;
    for (char c : line) odd ^= c == '"';
    return odd;
}

// The most frequent of ";", "," and TAB outside double quotes; ";" when none occurs.
char separatorOf(std::string_view line) {
    std::size_t semi = 0, comma = 0, tab = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        semi += c == ';';
        comma += c == ',';
        tab += c == '\t';
    }
    if (comma > semi && comma >= tab) return ',';
    if (tab > semi && tab > comma) return '\t';
    return ';';
}

bool blankRecord(const std::vector<std::string>& fields) {
    for (const std::string& f : fields)
        if (!trim(f).empty()) return false;
    return true;
}

// The year of a heading "CPI score YYYY" or "CPI YYYY score" (blanks and letter case free).
std::optional<int> yearOfHeading(const std::string& heading) {
    std::string h;
    for (char c : toLowerAscii(heading))
        if (c != ' ' && c != '\t' && c != '_' && c != '-') h += c;
    std::string digits;
    if (startsWith(h, "cpiscore") && h.size() == 12)
        digits = h.substr(8);
    else if (startsWith(h, "cpi") && endsWith(h, "score") && h.size() == 12)
        digits = h.substr(3, 4);
    if (digits.size() != 4) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoi(digits);
}

std::unordered_map<std::string, std::string> alpha3Codes(const fs::path& countryIsoDb) {
    std::error_code ec;
    if (!fs::is_regular_file(countryIsoDb, ec)) fail("country table not found: " + countryIsoDb.string());
    std::unordered_map<std::string, std::string> codes;
    try {
        Db db(countryIsoDb.string(), std::string(), OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT alpha3, ISO FROM \"ISO landen\"");
        while (st.step()) {
            if (st.isNull(0) || st.isNull(1)) continue;
            const std::string a3 = toUpperAscii(trim(st.getText(0)));
            const std::string a2 = toUpperAscii(trim(st.getText(1)));
            if (!a3.empty() && !a2.empty()) codes[a3] = a2;
        }
    } catch (const DbError& e) {
        fail("country table " + countryIsoDb.string() + " cannot be read: " + e.what());
    }
    // Kosovo has no ISO 3166 code; the index lists it as KSV and its IBANs start with XK.
    codes.emplace("KSV", "XK");
    return codes;
}

struct Score {
    std::string iso2;
    int score = 0;
    int year = 0;
};

void writeDatabase(const std::vector<Score>& scores, const fs::path& target) {
    std::error_code ec;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (!fs::is_directory(folder, ec)) fail("folder not found: " + folder.string());
    const fs::path temp = folder / (target.filename().string() + ".import-" + std::to_string(::getpid()));
    fs::remove(temp, ec);
    try {
        {
            Db db(temp.string(), std::string(), OpenMode::CreateReadWrite);
            db.exec("CREATE TABLE CPIindex (ISO2 TEXT, CPIscore INTEGER, YEAR INTEGER)");
            Transaction tx(db);
            Statement st = db.prepare("INSERT INTO CPIindex (ISO2, CPIscore, YEAR) VALUES (?, ?, ?)");
            for (const Score& s : scores) {
                st.reset();
                st.bind(1, s.iso2).bind(2, s.score).bind(3, s.year);
                st.run();
            }
            tx.commit();
        }
        fs::rename(temp, target);
    } catch (const std::exception& e) {
        fs::remove(temp, ec);
        fail("cannot write " + target.string() + ": " + e.what());
    }
}

}  // namespace

ImportSummary importCpi(const fs::path& csvFile, const fs::path& countryIsoDb, const fs::path& target) {
    std::error_code ec;
    if (!fs::is_regular_file(csvFile, ec)) fail("file not found: " + csvFile.string());
    if (fs::file_size(csvFile, ec) > kMaxFileBytes) fail("file too large for a CPI results file: " + csvFile.string());
    std::ifstream in(csvFile, std::ios::binary);
    if (!in) fail("cannot read " + csvFile.string());
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail("cannot read " + csvFile.string());
    const std::vector<std::string_view> lines = texttool::splitLines(texttool::withoutByteOrderMark(data));

    // The heading line: the first with a column headed ISO3.
    std::size_t headingLine = 0, firstFilled = 0;
    char sep = ';';
    std::vector<std::string> heading;
    for (std::size_t i = 0; i < lines.size() && !headingLine; ++i) {
        if (trim(lines[i]).empty()) continue;
        if (!firstFilled) firstFilled = i + 1;
        const char s = separatorOf(lines[i]);
        std::vector<std::string> fields = splitCsvRecord(lines[i], nullptr, s);
        for (const std::string& f : fields)
            if (textEquals(trim(f), "ISO3")) {
                headingLine = i + 1;
                sep = s;
                heading = std::move(fields);
                break;
            }
    }
    if (!firstFilled) fail("the file is empty: " + csvFile.string());
    if (!headingLine) failAt(firstFilled, "no heading line with a column \"ISO3\" found in the file");

    std::size_t codeCol = 0;
    std::vector<std::pair<std::size_t, int>> yearCols;
    for (std::size_t c = 0; c < heading.size(); ++c) {
        if (textEquals(trim(heading[c]), "ISO3")) {
            if (codeCol) failAt(headingLine, "two columns headed \"ISO3\"");
            codeCol = c + 1;
        } else if (auto y = yearOfHeading(heading[c])) {
            for (const auto& [col, year] : yearCols)
                if (year == *y) failAt(headingLine, "two score columns for " + std::to_string(*y));
            yearCols.emplace_back(c, *y);
        }
    }
    if (yearCols.empty()) failAt(headingLine, "no column headed \"CPI score\" and a year");

    const auto codes = alpha3Codes(countryIsoDb);
    std::vector<Score> scores;
    std::map<std::pair<std::string, int>, std::size_t> seen;  // (ISO2, year) -> line
    for (std::size_t i = headingLine; i < lines.size(); ++i) {
        const std::size_t lineNo = i + 1;
        // A quoted field may hold a line end: the record goes on on the next line. The lines are
        // joined first and the record split once, so a field of many lines costs no more than its length.
        std::string record(lines[i]);
        for (bool open = oddQuotes(lines[i]); open && i + 1 < lines.size();) {
            record += '\n';
            record += lines[++i];
            open ^= oddQuotes(lines[i]);
        }
        bool complete = true;
        const std::vector<std::string> fields = splitCsvRecord(record, &complete, sep);
        if (!complete) failAt(lineNo, "a quoted field is not closed");
        if (blankRecord(fields)) continue;
        auto field = [&](std::size_t c) { return c < fields.size() ? trim(fields[c]) : std::string(); };
        const std::string code = toUpperAscii(field(codeCol - 1));
        bool anyScore = false;
        for (const auto& [col, year] : yearCols) anyScore = anyScore || !field(col).empty();
        if (code.empty()) {
            if (anyScore) failAt(lineNo, "a score without a country code in column \"ISO3\"");
            continue;
        }
        auto it = codes.find(code);
        if (it == codes.end()) failAt(lineNo, "unknown country code \"" + code + "\"");
        for (const auto& [col, year] : yearCols) {
            const std::string v = field(col);
            if (v.empty()) continue;
            bool whole = v.size() <= 3;
            for (char c : v) whole = whole && c >= '0' && c <= '9';
            const int score = whole ? std::stoi(v) : -1;
            if (!whole || score > 100)
                failAt(lineNo, "score \"" + v + "\" for " + code + " in " + std::to_string(year) +
                                   " is not a whole number from 0 to 100");
            auto [at, fresh] = seen.emplace(std::make_pair(it->second, year), lineNo);
            if (!fresh)
                failAt(lineNo, "a second score for " + code + " in " + std::to_string(year) + " (first on line " +
                                   std::to_string(at->second) + ")");
            scores.push_back({it->second, score, year});
        }
    }
    if (scores.empty()) failAt(headingLine, "no scores under this heading line");

    writeDatabase(scores, target);
    ImportSummary summary;
    summary.scores = scores.size();
    for (const auto& [col, year] : yearCols) summary.years.push_back(year);
    return summary;
}

}  // namespace cpiimport
