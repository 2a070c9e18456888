/*
 * Finds the BIC of a Dutch or Belgian IBAN in a bank list held in memory, and builds the database
 * that list is loaded from. OpenBICcodesLIST fills three parallel lists and an index on the search
 * code; sBICcodeGET cuts the same kind of code out of an IBAN and looks it up. Until a load has
 * succeeded, lookups return an empty string. buildBicCodesDb is the separate step that turns a CSV
 * file into the database, and its column order is what the loader relies on.
 */
#include "store/BICloader.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "core/Db.h"
#include "core/Platform.h"
#include "core/Text.h"

namespace BICloader {

// The same index in these three lists is the same bank, so they must grow and be emptied together.
std::vector<std::string> sBICBANKNAME;
std::vector<std::string> sBICCODE;
std::vector<std::string> sBICSEARCHCODE;

namespace {

// Search code (upper-cased: codes compare ASCII case-insensitively) -> index of its first entry.
// Built when the lists are loaded; the lists do not change afterwards.
std::unordered_map<std::string, std::size_t> firstIndex;

}  // namespace

void clear() {
    sBICBANKNAME.clear();
    sBICCODE.clear();
    sBICSEARCHCODE.clear();
    // The index holds positions in the lists and must be emptied with them, or a lookup would
    // reach past their end.
    firstIndex.clear();
}

void OpenBICcodesLIST(const std::filesystem::path& bicCodesDb) {
    // Rows are gathered here first, so a read that fails halfway leaves the loaded lists as they
    // were.
    std::vector<std::string> names, codes, searches;
    try {
        std::error_code ec;
        if (!std::filesystem::exists(bicCodesDb, ec)) return;
        Db db(bicCodesDb.string(), std::string(), OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT * FROM 'biccodes' ORDER BY Search asc");
        // Columns are read by position, counted from 0 in the order of the CREATE TABLE below: 2
        // is BIC, 3 Banknaam, 4 Search.
        if (st.columnCount() < 5) return;
        while (st.step()) {
            names.push_back(st.getText(3));
            codes.push_back(st.getText(2));
            searches.push_back(st.getText(4));
        }
    } catch (const std::exception&) {
        // A file without the table (or not a database) loads nothing, like a missing file.
        return;
    }
    for (std::size_t i = 0; i < searches.size(); ++i) {
        // The position is taken before the push, so it is that of the entry being added, also when
        // the lists already hold entries. try_emplace keeps the first entry when a search code
        // occurs twice.
        firstIndex.try_emplace(toUpperAscii(searches[i]), sBICSEARCHCODE.size());
        sBICBANKNAME.push_back(std::move(names[i]));
        sBICCODE.push_back(std::move(codes[i]));
        sBICSEARCHCODE.push_back(std::move(searches[i]));
    }
}

void OpenBICcodesLIST() { OpenBICcodesLIST(Platform::resourcesFolder() / "biccodes.db"); }

// The bank code starts at the fifth character: four characters for NL, three for BE.
// "NL00XXXX0123456789" gives "NLXXXX" and "BE00123456789012" gives "BE123". The positions count on
// an IBAN without blanks. A text of four characters or fewer leaves just the country as search
// code, and other countries give an empty result.
std::string sBICcodeGET(const std::string& iban) {
    std::string country = iban.substr(0, std::min<std::size_t>(2, iban.size()));
    std::string search;
    if (textEquals(country, "NL"))
        search = "NL" + (iban.size() > 4 ? iban.substr(4, 4) : std::string());
    else if (textEquals(country, "BE"))
        search = "BE" + (iban.size() > 4 ? iban.substr(4, 3) : std::string());
    else
        return {};
    auto it = firstIndex.find(toUpperAscii(search));
    if (it == firstIndex.end()) return {};
    return sBICCODE[it->second];
}

// ---------------------------------------------------------------- building biccodes.db

namespace {

// An open quote becomes an exception, to which the caller adds file and line number. Records are
// read line by line, so a quoted field cannot run on to the next line.
std::vector<std::string> parseCsvLine(const std::string& line) {
    bool complete = true;
    auto fields = splitCsvRecord(line, &complete);
    if (!complete) throw std::runtime_error("unterminated quote");
    return fields;
}

}  // namespace

void buildBicCodesDb(const std::filesystem::path& csvFile, const std::filesystem::path& outFile) {
    std::ifstream in(csvFile, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + csvFile.string());
    std::string line;
    if (!std::getline(in, line)) throw std::runtime_error(csvFile.string() + ": empty");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A UTF-8 byte-order mark would make the header comparison below fail.
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (trim(line) != "Land,Bankcode,BIC,Banknaam") throw std::runtime_error(csvFile.string() + ": unexpected header");

    std::error_code ec;
    // An existing file is removed first, since CREATE TABLE fails when the table is already there.
    std::filesystem::remove(outFile, ec);
    Db db(outFile.string(), std::string(), OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE biccodes (ID INTEGER, Land TEXT, BIC TEXT, Banknaam TEXT, Search TEXT)");
    // One transaction covers all rows; a bad line throws before the commit, so none of them is
    // kept.
    Transaction tx(db);
    Statement ins = db.prepare("INSERT INTO biccodes (ID, Land, BIC, Banknaam, Search) VALUES (?, ?, ?, ?, ?)");
    std::int64_t id = 0;
    std::size_t lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trim(line).empty()) continue;
        std::vector<std::string> f;
        try {
            f = parseCsvLine(line);
        } catch (const std::exception& e) {
            throw std::runtime_error(csvFile.string() + ":" + std::to_string(lineNumber) + ": " + e.what());
        }
        if (f.size() != 4)
            throw std::runtime_error(csvFile.string() + ":" + std::to_string(lineNumber) + ": expected 4 fields");
        std::string land = trim(f[0]), code = trim(f[1]);
        ins.reset();
        ins.bind(1, ++id);
        ins.bind(2, land);
        ins.bind(3, trim(f[2]));
        ins.bind(4, trim(f[3]));
        // Must be built the way sBICcodeGET builds its key: land "NL" with code "XXXX" is stored
        // as "NLXXXX".
        ins.bind(5, land + code);
        ins.run();
    }
    tx.commit();
}

}  // namespace BICloader
