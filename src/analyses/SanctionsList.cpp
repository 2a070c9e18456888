/*
 * Turns OFAC's comma-separated files into a fresh SQLite database that can be searched by name.
 * Input passes through two stages: readFile and parseRecord turn whole files into checked records
 * in memory, then buildSanctionsDb walks the main list and joins aliases and overflow remarks to
 * each entry by its entry number. Names come from the name field, the alias file and the free-text
 * remark, and they feed both the alias table and the search table. The first field of a record is
 * the key everywhere, so the checks in readFile must run before any code that dereferences it.
 * Indexes come last, once the rows are committed.
 */
#include "analyses/SanctionsList.h"

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/Screening.h"
#include "core/Db.h"
#include "core/Text.h"

namespace Dunmere {

namespace {

using Field = std::optional<std::string>;  // nullopt: OFAC's null value "-0-"
using Record = std::vector<Field>;

// One record of OFAC's CSV form: fields separated by ",", text in double quotes ("" inside is a
// quote), "-0-" (with a trailing blank) for null. Throws with the file and line on broken quoting.
Record parseRecord(const std::string& line, const std::string& where) {
    Record fields;
    std::size_t i = 0;
    // Each pass adds exactly one field and leaves i on the following comma or at the end of the
    // line. A line therefore yields at least one field, and "a," yields two, the second being
    // empty text rather than null.
    while (true) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i < line.size() && line[i] == '"') {
            std::string value;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    // Two quotes in a row stand for one, so "a ""b""" in quotes is read as a "b".
                    // This test has to come before the closing one, or the first of the pair would
                    // end the field.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        value += '"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += line[i++];
            }
            if (!closed) throw std::runtime_error(where + ": quote not closed");
            while (i < line.size() && line[i] == ' ') ++i;
            if (i < line.size() && line[i] != ',') throw std::runtime_error(where + ": text after a closing quote");
            // Quoted text is kept exactly, blanks included, and is not compared with the null
            // mark: only an unquoted -0- becomes nullopt.
            fields.emplace_back(std::move(value));
        } else {
            const std::size_t end = line.find(',', i);
            std::string value = trim(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            if (value.find('"') != std::string::npos) throw std::runtime_error(where + ": stray quote");
            if (value == "-0-")
                fields.emplace_back(std::nullopt);
            else
                fields.emplace_back(std::move(value));
            i = end == std::string::npos ? line.size() : end;
        }
        if (i >= line.size()) break;
        ++i;  // the comma
    }
    return fields;
}

// The records of one file (a header row of column names is skipped); an absent optional file
// gives none.
std::vector<Record> readFile(const std::filesystem::path& file, std::size_t fieldCount, bool required) {
    std::vector<Record> records;
    // Binary mode hands over the bytes as they are on every platform. The carriage return and the
    // Ctrl-Z end mark are then stripped from each line's end below.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (required)
            throw std::runtime_error(file.filename().string() + " not found in " + file.parent_path().string());
        return records;
    }
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\x1A')) line.pop_back();
        // Blank lines are skipped but still counted, so the line number in a message matches the
        // file. A last line holding only the Ctrl-Z mark is empty by now and ends here too.
        if (trim(line).empty()) continue;
        const std::string where = file.filename().string() + ", line " + std::to_string(number);
        Record r = parseRecord(line, where);
        // Reading r[0] before the size check is fine because parseRecord returns at least one
        // field. Only the first physical line can be a header, and its number of columns is not
        // checked.
        if (records.empty() && number == 1 && r[0] && textEquals(*r[0], "ent_num")) continue;
        if (r.size() != fieldCount)
            throw std::runtime_error(where + ": " + std::to_string(r.size()) + " fields instead of " +
                                     std::to_string(fieldCount));
        // Together with the field count this is what lets buildSanctionsDb use *r[0] and fixed
        // field positions without further tests.
        if (!r[0] || r[0]->empty()) throw std::runtime_error(where + ": no entry number");
        records.push_back(std::move(r));
    }
    return records;
}

// Folds null and empty text into one, for callers to whom the difference does not matter.
std::string value(const Field& f) { return f ? *f : std::string(); }

// The weak aliases in a remark: a.k.a. 'NAME', and the names the entity was formerly or is now
// known by, f.k.a. 'NAME' and n.k.a. 'NAME'; each name ends at a quote followed by ";", "." or the
// end of the remark. In the order they stand.
std::vector<std::string> weakAliases(const std::string& remark) {
    std::vector<std::string> names;
    const std::string marker = ".k.a. '";
    std::size_t pos = 0;
    while ((pos = remark.find(marker, pos)) != std::string::npos) {
        // The marker starts at the first dot, so the letter before it decides: a, f or n counts,
        // anything else is passed over. The test for position 0 must come first, since there is no
        // letter before it to read.
        if (pos == 0 || std::string_view("afn").find(remark[pos - 1]) == std::string_view::npos) {
            pos += marker.size();
            continue;
        }
        const std::size_t begin = pos + marker.size();
        std::size_t end = begin;
        // An apostrophe inside a name does not end it. In a.k.a. 'O'NEIL'; the quote after O is
        // followed by N, so the search goes on to the one before the semicolon and the name is
        // O'NEIL.
        while (true) {
            end = remark.find('\'', end);
            if (end == std::string::npos) break;
            if (end + 1 == remark.size() || remark[end + 1] == ';' || remark[end + 1] == '.') break;
            ++end;
        }
        // No closing quote is left anywhere after this point, so no later marker could give a
        // complete name either.
        if (end == std::string::npos) break;
        const std::string name = trim(remark.substr(begin, end - begin));
        if (!name.empty()) names.push_back(name);
        pos = end + 1;
    }
    return names;
}

std::string genderIn(const std::string& remark) {
    // The order of the two tests does not matter, as neither phrase contains the other. With
    // neither present the result is empty, which bindField stores as NULL.
    if (remark.find("Gender Male") != std::string::npos) return "Male";
    if (remark.find("Gender Female") != std::string::npos) return "Female";
    return {};
}

// "LAST, First" split at the first comma; nothing when the name has no comma.
std::optional<std::pair<std::string, std::string>> lastFirst(const std::string& name) {
    const std::size_t comma = name.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::string last = trim(name.substr(0, comma));
    std::string first = trim(name.substr(comma + 1));
    // A name with nothing on one side of the comma is not split either. Later commas stay in the
    // first name: "LAST, First, Jr." gives "LAST" and "First, Jr.".
    if (last.empty() || first.empty()) return std::nullopt;
    return std::make_pair(std::move(last), std::move(first));
}

// Keeps empty strings out of the tables, so a query needs to test only for NULL. It binds in both
// cases, so no parameter keeps a value from the row before.
void bindField(Statement& st, int index, const std::string& text) {
    if (text.empty())
        st.bindNull(index);
    else
        st.bind(index, text);
}

}  // namespace

void buildSanctionsDb(const std::filesystem::path& sourceFolder, const std::filesystem::path& outFile) {
    // Everything is read and checked before the database is written.
    const auto sdn = readFile(sourceFolder / "sdn.csv", 12, true);
    const auto addresses = readFile(sourceFolder / "add.csv", 6, false);
    const auto aliases = readFile(sourceFolder / "alt.csv", 5, false);
    const auto spillover = readFile(sourceFolder / "sdn_comments.csv", 2, false);
    std::string listDate;
    {
        // Without this file, or with an empty first line, the date stays empty and
        // FileGenerationDate is NULL in every row.
        std::ifstream in(sourceFolder / "LIST_DATE");
        std::getline(in, listDate);
        listDate = trim(listDate);
    }
    std::map<std::string, std::string> moreRemarks;
    // Several overflow rows for one entry are joined in file order.
    for (const auto& r : spillover) moreRemarks[*r[0]] += value(r[1]);
    // Holds pointers into aliases, which must therefore outlive this map and stay unchanged.
    std::map<std::string, std::vector<const Record*>> aliasesOf;
    for (const auto& r : aliases) aliasesOf[*r[0]].push_back(&r);

    std::error_code ec;
    // The error_code form does not throw, and an absent old file is no error. The plain CREATE
    // TABLE statements below need a database without these tables.
    std::filesystem::remove(outFile, ec);
    Db db(outFile.string(), std::string(), OpenMode::CreateReadWrite);
    // SQLite then keeps no rollback journal: fewer writes, but a transaction cannot be undone.
    // Work that may reject the input belongs above this point.
    db.exec("PRAGMA journal_mode=OFF");
    // Columns that the INSERT statements further down do not name stay NULL.
    db.exec(
        "CREATE TABLE SanctionEntity (EntityLogicalId TEXT, EUReferenceNumber TEXT, UnitedNationId TEXT, "
        "DesignationDate TEXT, SubjectTypeCode TEXT, SubjectType TEXT, Programme TEXT, RegulationNumberTitle TEXT, "
        "PublicationUrl TEXT, Remark TEXT, FileGenerationDate TEXT)");
    db.exec(
        "CREATE TABLE SanctionAlias (EntityLogicalId TEXT, WholeName TEXT, LastName TEXT, FirstName TEXT, "
        "MiddleName TEXT, Gender TEXT, Function TEXT)");
    db.exec(
        "CREATE TABLE SanctionAddress (EntityLogicalId TEXT, Street TEXT, City TEXT, ZipCode TEXT, Region TEXT, "
        "CountryIso2Code TEXT, CountryDescription TEXT)");
    db.exec(
        "CREATE TABLE SanctionIdentification (EntityLogicalId TEXT, Number TEXT, TypeDescription TEXT, "
        "CountryIso2Code TEXT, ValidFrom TEXT, ValidTo TEXT)");
    db.exec(
        "CREATE TABLE SanctionSearchName (EntityLogicalId TEXT, NameOriginal TEXT, NameNormalized TEXT, "
        "SubjectTypeCode TEXT, Programme TEXT)");

    // One transaction spans all the inserts; otherwise SQLite would commit each row by itself,
    // which is far slower.
    Transaction tx(db);
    Statement entity = db.prepare(
        "INSERT INTO SanctionEntity (EntityLogicalId, SubjectTypeCode, SubjectType, "
        "Programme, Remark, FileGenerationDate) VALUES (?, ?, ?, ?, ?, ?)");
    Statement alias = db.prepare(
        "INSERT INTO SanctionAlias (EntityLogicalId, WholeName, LastName, FirstName, Gender, "
        "Function) VALUES (?, ?, ?, ?, ?, ?)");
    Statement address = db.prepare(
        "INSERT INTO SanctionAddress (EntityLogicalId, Street, City, CountryDescription) "
        "VALUES (?, ?, ?, ?)");
    Statement search = db.prepare(
        "INSERT INTO SanctionSearchName (EntityLogicalId, NameOriginal, NameNormalized, "
        "SubjectTypeCode, Programme) VALUES (?, ?, ?, ?, ?)");
    for (const auto& r : sdn) {
        const std::string id = *r[0];
        const std::string name = trim(value(r[1]));
        // OFAC leaves the type of an entity empty ("-0-"): every other kind (individual, vessel,
        // aircraft) is named, so an unnamed one is an entity.
        std::string type = trim(value(r[2]));
        if (type.empty()) type = "entity";
        // A null programme stays empty and becomes NULL instead of a pair of empty brackets.
        const std::string programme = r[3] ? "[" + trim(*r[3]) + "]" : std::string();
        // The overflow is appended without a separator, so the text runs on where it was cut, and
        // an alias or gender phrase that straddles the cut is still found. An entry without
        // overflow adds an empty string.
        const std::string remark = value(r[11]) + moreRemarks[id];
        const bool person = textEquals(type, "individual");

        entity.reset();
        entity.bind(1, id);
        bindField(entity, 2, type);
        bindField(entity, 3, type);
        bindField(entity, 4, programme);
        bindField(entity, 5, remark);
        bindField(entity, 6, listDate);
        entity.run();

        // Collects every name of this entry for the search table: the main name first, then the
        // alias file's, then those from the remark.
        std::vector<std::string> names{name};
        auto addAlias = [&](const std::string& whole, const std::string& gender, const std::string& function) {
            alias.reset();
            alias.bind(1, id);
            bindField(alias, 2, whole);
            // Only a person's name is split, because a comma in another name, as in "X, LTD.",
            // does not separate a last from a first name.
            const auto split = person ? lastFirst(whole) : std::nullopt;
            bindField(alias, 3, split ? split->first : std::string());
            bindField(alias, 4, split ? split->second : std::string());
            bindField(alias, 5, gender);
            bindField(alias, 6, function);
            alias.run();
        };
        // Gender and function go only on the main name's row; the alias rows below leave both
        // NULL.
        addAlias(name, person ? genderIn(remark) : std::string(), trim(value(r[4])));
        // Aliases are reached only through an entry of the main list, so a row whose number is not
        // there is never written.
        for (const Record* a : aliasesOf[id]) {
            const std::string other = trim(value((*a)[3]));
            if (other.empty()) continue;
            addAlias(other, std::string(), std::string());
            names.push_back(other);
        }
        for (const auto& weak : weakAliases(remark)) {
            addAlias(weak, std::string(), std::string());
            names.push_back(weak);
        }

        std::set<std::string> written;
        auto addSearchName = [&](const std::string& original) {
            // The set is made anew for each entry and compares the original text: a name repeated
            // within an entry is written once, while two entries sharing a name each get a row, as
            // do two spellings with the same normal form.
            if (original.empty() || !written.insert(original).second) return;
            search.reset();
            search.bind(1, id).bind(2, original).bind(3, NormalizeSanctionName(original));
            bindField(search, 4, type);
            bindField(search, 5, programme);
            search.run();
        };
        for (const auto& n : names) {
            addSearchName(n);
            // A person's name is searchable both ways: "LAST, First" is written as it stands and
            // then as "First LAST".
            if (person)
                if (const auto split = lastFirst(n)) addSearchName(split->second + " " + split->first);
        }
    }
    // Addresses are written straight from their file, without checking that the main list has the
    // entry number.
    for (const auto& r : addresses) {
        address.reset();
        address.bind(1, *r[0]);
        bindField(address, 2, trim(value(r[2])));
        bindField(address, 3, trim(value(r[3])));
        bindField(address, 4, trim(value(r[4])));
        address.run();
    }
    tx.commit();
    // Indexing filled tables builds each index once instead of updating it at every insert.
    for (const char* table :
         {"SanctionEntity", "SanctionAlias", "SanctionAddress", "SanctionIdentification", "SanctionSearchName"})
        db.exec(std::string("CREATE INDEX idx_") + table + "_id ON " + table + "(EntityLogicalId)");
    // Serves lookups by normal form; a search must pass its text through NormalizeSanctionName too
    // in order to match.
    db.exec("CREATE INDEX idx_SanctionSearchName_norm ON SanctionSearchName(NameNormalized)");
}

}  // namespace Dunmere
