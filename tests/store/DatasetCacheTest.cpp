#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <fstream>
#include <iterator>
#include <random>

#include "FaultTriggers.h"
#include "StoreTestSupport.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/DatasetCache.h"

using namespace storetest;

namespace {

std::shared_ptr<Dataset> sample() {
    auto t = std::make_shared<Dataset>();
    t->AddHead("Naam \"quoted\"", kTypeText);
    t->AddHead("Bedrag", kTypeAmount);
    t->AddHead("Datum", kTypeDate);
    const std::vector<std::vector<std::string>> rows = {
        {"Jansen \"de\" Vries", "12.50", "2024-01-31"},
        {"line\nbreak\r\nand\ttab \\ backslash", "-3.00", ""},
        {"Café Zoë – € 𝄞", "0", "2024-02-29"},
        {std::string("nul\x01"
                     "ctl",
                     7),
         "", ""},
    };
    std::int64_t r = 0;
    for (const auto& row : rows) {
        ++r;
        for (std::size_t c = 0; c < row.size(); ++c) t->AddCell(row[c], r, static_cast<std::int64_t>(c + 1));
        t->sRowtag.push_back(std::to_string(100 + r));
    }
    t->bRowtag = true;
    return t;
}

void expectSame(const Dataset& a, const Dataset& b) {
    EXPECT_EQ(a.colcount, b.colcount);
    EXPECT_EQ(a.rowcount, b.rowcount);
    EXPECT_EQ(a.sHead, b.sHead);
    EXPECT_EQ(a.stype, b.stype);
    EXPECT_EQ(a.bRowtag, b.bRowtag);
    EXPECT_EQ(a.sRowtag, b.sRowtag);
    ASSERT_EQ(a.sData.size(), b.sData.size());
    for (std::size_t i = 0; i < a.sData.size(); ++i) EXPECT_EQ(a.sData.view(i), b.sData.view(i)) << i;
}

// A table of the cells that are awkward for a stored text: quotes, backslashes (also ones that read
// as escapes), every control character, non-ASCII text, empty cells, a long cell and numbers kept as
// text. All valid UTF-8, so every cell must come back byte for byte.
std::shared_ptr<Dataset> awkwardTable() {
    auto t = std::make_shared<Dataset>();
    t->AddHead("Naam \"quoted\"", kTypeText);
    t->AddHead("Bedrag \\ EUR", kTypeAmount);
    t->AddHead("Datum\tveld", kTypeDate);
    t->AddHead("Zoë €", kTypeMixed);
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
    controls += "\x7f";
    std::string longCell;
    for (int i = 0; i < 400; ++i) longCell += "r" + std::to_string(i) + " \"q\\\" \xE2\x82\xAC\n";
    const std::vector<std::vector<std::string>> rows = {
        {"Jansen \"de\" Vries", "\"", "\"\"", "\\\""},
        {"C:\\Map\\bestand.txt", "\\", "\\u0041", "\\n is no line break"},
        {controls, std::string(1, '\0'), "a\r\nb", "\x1f"},
        {"Café Zoë – € 𝄞", "Ελληνικά", "日本語", "\xEF\xBB\xBF" "bom \xE2\x80\xA8 separator"},
        {"", "", "", ""},
        {longCell, "", "x", ""},
        {"12.50", "-3,00", "007", "1e5"},
        {"-0", "9223372036854775808", "true", "null"},
        {" 42 ", "[1]", "{\"a\":1}", ","},
    };
    std::int64_t r = 0;
    for (const auto& row : rows) {
        ++r;
        for (std::size_t c = 0; c < row.size(); ++c) t->AddCell(row[c], r, static_cast<std::int64_t>(c + 1));
        t->sRowtag.push_back(r == 5 ? std::string() : "tag \"" + std::to_string(r) + "\"");
    }
    t->bRowtag = true;
    return t;
}

// Puts a document into the cache table as the value of an entry, as text or as a blob.
void storeEntry(const std::filesystem::path& file, const std::string& name, const std::string& document,
                bool asBlob = false) {
    Db db(file.string());
    db.exec(
        "CREATE TABLE IF NOT EXISTS DatasetCacheJSON (cacheName TEXT PRIMARY KEY, sourceFile TEXT, companyIdent "
        "TEXT, fiscalYear TEXT, createdAt TEXT, progversie TEXT, jsonData TEXT)");
    Statement st = db.prepare(asBlob ? "INSERT INTO DatasetCacheJSON (cacheName, jsonData) VALUES (?, CAST(? AS BLOB))"
                                     : "INSERT INTO DatasetCacheJSON (cacheName, jsonData) VALUES (?, ?)");
    st.bind(1, name);
    st.bind(2, document);
    st.run();
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Cache : public ::testing::Test {
protected:
    void SetUp() override { DECLenFUNCT::sProgvers = "1.7"; }
    DataSet ds;
};

TEST_F(Cache, RoundTripWithQuotesLineBreaksAndUtf8) {
    auto t = sample();
    EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists("ZOEKT"));
    ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(t, "ZOEKT", "", "", ""));
    EXPECT_TRUE(DatasetCACHE::DatasetCacheJSONExists("ZOEKT"));
    auto loaded = DatasetCACHE::LoadDatasetFromCacheAsJSON("ZOEKT");
    ASSERT_TRUE(loaded);
    expectSame(*t, *loaded);

    // The stored text is ordinary JSON of the documented form.
    Db db(ds.file().string());
    Statement st = db.prepare("SELECT jsonData, progversie, createdAt FROM DatasetCacheJSON WHERE cacheName = 'ZOEKT'");
    ASSERT_TRUE(st.step());
    auto doc = nlohmann::json::parse(st.getText(0));
    EXPECT_EQ(doc["rowcount"], 4);
    EXPECT_EQ(doc["colcount"], 3);
    EXPECT_EQ(doc["bRowtag"], true);
    EXPECT_EQ(doc["columns"][1]["name"], "Bedrag");
    EXPECT_EQ(doc["columns"][1]["type"], 2);
    EXPECT_EQ(doc["data"][0][0], "Jansen \"de\" Vries");
    EXPECT_EQ(doc["rowtags"][3], "104");
    EXPECT_EQ(st.getText(1), "1.7");
    EXPECT_EQ(st.getText(2).size(), 19u);
}

TEST_F(Cache, ShapesThatMustSurviveTheRoundTrip) {
    struct Case {
        const char* name;
        std::shared_ptr<Dataset> table;
    };
    auto noRows = std::make_shared<Dataset>();
    noRows->AddHead("A", 1);
    noRows->AddHead("B", 5);
    auto tagsNotInUse = sample();
    tagsNotInUse->bRowtag = false;
    auto noColumns = std::make_shared<Dataset>();
    const std::vector<Case> cases = {{"columns without rows", noRows}, {"no columns", noColumns}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(c.table, "X", "", "", ""));
        auto loaded = DatasetCACHE::LoadDatasetFromCacheAsJSON("X");
        ASSERT_TRUE(loaded);
        expectSame(*c.table, *loaded);
    }
    // Tags not in use are not stored.
    ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(tagsNotInUse, "X", "", "", ""));
    auto loaded = DatasetCACHE::LoadDatasetFromCacheAsJSON("X");
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->bRowtag);
    EXPECT_TRUE(loaded->sRowtag.empty());
    EXPECT_EQ(loaded->rowcount, 4);
}

TEST_F(Cache, InvalidUtf8IsReplacedSoTheEntryStillLoads) {
    auto t = std::make_shared<Dataset>();
    t->AddHead("A", 1);
    t->AddCell(std::string("bad \xC3\x28 byte \xFF"), 1, 1);
    ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(t, "X", "", "", ""));
    auto loaded = DatasetCACHE::LoadDatasetFromCacheAsJSON("X");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetCell(1, 1), "bad \xEF\xBF\xBD( byte \xEF\xBF\xBD");
}

TEST_F(Cache, NamesAndReplacement) {
    auto t = sample();
    ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(t, "ZOEKT", "", "", ""));
    EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists(" ZOEKT"));
    EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists("zoekt' OR '1'='1"));
    for (const char* blank : {"", "   ", "\t"}) {
        EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists(blank));
        EXPECT_FALSE(DatasetCACHE::LoadDatasetFromCacheAsJSON(blank));
        EXPECT_FALSE(DatasetCACHE::SaveDatasetToCacheAsJSON(t, blank, "", "", ""));
    }
    EXPECT_FALSE(DatasetCACHE::SaveDatasetToCacheAsJSON(nullptr, "ZOEKT", "", "", ""));

    auto other = std::make_shared<Dataset>();
    other->AddHead("Only", 1);
    other->AddCell("one", 1, 1);
    ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(other, "ZOEKT", "src", "comp", "2024"));
    EXPECT_EQ(countOf(ds.file(), "SELECT COUNT(*) FROM DatasetCacheJSON"), 1);
    auto loaded = DatasetCACHE::LoadDatasetFromCacheAsJSON("ZOEKT");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetCell(1, 1), "one");

    EXPECT_TRUE(DatasetCACHE::DatasetCachePresent());
    EXPECT_TRUE(DatasetCACHE::DatasetCacheDelete());
    EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists("ZOEKT"));
    EXPECT_FALSE(DatasetCACHE::DatasetCachePresent());  // told apart from a cache that could not be dropped
    EXPECT_FALSE(DatasetCACHE::DatasetCacheDelete());  // nothing left to drop
}

// Only the named entries go; the others, and the table itself, stay.
TEST_F(Cache, RemoveTakesOnlyTheNamedEntries) {
    EXPECT_FALSE(DatasetCACHE::DatasetCacheRemove({"ZOEKT"}));  // no cache table yet
    for (const char* name : {"ZOEKT", "ZOEKTD", "OTHER"})
        ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(sample(), name, "", "", ""));
    EXPECT_TRUE(DatasetCACHE::DatasetCacheRemove({"ZOEKT", "ZOEKTD", "NEVER SAVED"}));
    EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists("ZOEKT"));
    EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists("ZOEKTD"));
    auto kept = DatasetCACHE::LoadDatasetFromCacheAsJSON("OTHER");
    ASSERT_TRUE(kept);
    expectSame(*sample(), *kept);
    EXPECT_TRUE(DatasetCACHE::DatasetCacheRemove({"ZOEKT"}));  // nothing left of that name: still done
    EXPECT_EQ(countOf(ds.file(), "SELECT COUNT(*) FROM DatasetCacheJSON"), 1);
}

TEST_F(Cache, FailedReplacementKeepsTheOldEntry) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    auto t = sample();
    ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(t, "ZOEKT", "", "", ""));
    {
        Db db(ds.file().string());
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON DatasetCacheJSON BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    auto other = std::make_shared<Dataset>();
    other->AddHead("Only", 1);
    other->AddCell("one", 1, 1);
    EXPECT_FALSE(DatasetCACHE::SaveDatasetToCacheAsJSON(other, "ZOEKT", "", "", ""));
    auto loaded = DatasetCACHE::LoadDatasetFromCacheAsJSON("ZOEKT");
    ASSERT_TRUE(loaded);
    expectSame(*t, *loaded);
}

TEST_F(Cache, InconsistentTableIsNotSaved) {
    auto t = sample();
    t->rowcount = 9;  // more rows than cells
    EXPECT_FALSE(DatasetCACHE::SaveDatasetToCacheAsJSON(t, "X", "", "", ""));
    auto heads = sample();
    heads->colcount = 5;  // more columns than heads
    EXPECT_FALSE(DatasetCACHE::SaveDatasetToCacheAsJSON(heads, "X", "", "", ""));
}

TEST_F(Cache, NoDatabaseAnswersFalse) {
    auto absent = ds.dir / "none" / "data.sqlite";
    EXPECT_FALSE(DatasetCACHE::SaveDatasetToCacheAsJSON(sample(), "X", "", "", "", absent));
    EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists("X", absent));
    EXPECT_FALSE(DatasetCACHE::LoadDatasetFromCacheAsJSON("X", absent));
    EXPECT_FALSE(DatasetCACHE::DatasetCacheDelete(absent));
    EXPECT_FALSE(DatasetCACHE::DatasetCachePresent(absent));
    EXPECT_FALSE(DatasetCACHE::DatasetCacheRemove({"X"}, absent));
    EXPECT_FALSE(std::filesystem::exists(absent));
}

// An entry as the cache writes it (the fixture was written by the save as it stands): it loads as
// the very table that was saved, whether the database holds the value as text or as a blob.
TEST_F(Cache, StoredEntryLoadsTheTableThatWasSaved) {
    const std::string document = readFile(std::filesystem::path(KV_FIXTURES) / "cache/awkward-cells.json");
    ASSERT_FALSE(document.empty());
    storeEntry(ds.file(), "TEXT", document);
    storeEntry(ds.file(), "BLOB", document, true);
    for (const char* name : {"TEXT", "BLOB"}) {
        SCOPED_TRACE(name);
        auto loaded = DatasetCACHE::LoadDatasetFromCacheAsJSON(name);
        ASSERT_TRUE(loaded);
        expectSame(*awkwardTable(), *loaded);
    }
}

// A table whose stored text is read in many pieces, with the pieces cut at every kind of place
// (inside escapes, multi-byte characters and a cell longer than a piece), comes back cell for cell.
TEST_F(Cache, LargeEntryLoadsCellForCell) {
    std::mt19937 rng(11);
    const std::vector<std::string> pieces = {"Omschrijving ", "\"", "\\", "\\u00e9", "\n", "\r\n", "\t",
                                             std::string(1, '\0'), "\x01", "\x1f", "\xC3\xA9", "\xE2\x82\xAC",
                                             "\xF0\x9D\x84\x9E", "12.50", "-0", "", "[\"x\"]", ","};
    auto t = std::make_shared<Dataset>();
    for (int c = 1; c <= 6; ++c) t->AddHead("K" + std::to_string(c), c);
    for (int r = 1; r <= 4000; ++r) {
        for (int c = 1; c <= 6; ++c) {
            std::string cell;
            for (int k = static_cast<int>(rng() % 9); k > 0; --k) cell += pieces[rng() % pieces.size()];
            t->AddCell(cell, r, c);
        }
        t->sRowtag.push_back(std::to_string(r));
    }
    std::string longCell;
    while (longCell.size() < 600'000) longCell += pieces[rng() % pieces.size()];
    t->AddCell(longCell, 2000, 3);
    t->bRowtag = true;
    std::string text;
    ASSERT_TRUE(DatasetCACHE::datasetToJson(*t, text));
    ASSERT_GT(text.size(), 1'000'000u);

    ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(t, "ZOEKTD", "", "", ""));
    auto loaded = DatasetCACHE::LoadDatasetFromCacheAsJSON("ZOEKTD");
    ASSERT_TRUE(loaded);
    expectSame(*t, *loaded);
}

TEST(CacheDocument, AcceptedForms) {
    struct Case {
        const char* name;
        const char* json;
        std::int64_t rowcount;
        bool bRowtag;
        std::size_t tags;
        std::int64_t colcount;
    };
    const std::vector<Case> cases = {
        {"no bRowtag, tags present",
         R"({"rowcount":1,"columns":[{"name":"A","type":1}],"data":[["x"]],"rowtags":["5"]})", 1, true, 1, 1},
        {"no bRowtag, no tags", R"({"rowcount":1,"columns":[{"name":"A","type":1}],"data":[["x"]]})", 1, false, 0, 1},
        {"colcount ignored", R"({"rowcount":1,"colcount":7,"columns":[{"name":"A","type":1}],"data":[["x"]]})", 1,
         false, 0, 1},
        {"members in another order",
         R"({"data":[["x","y"]],"rowtags":[],"columns":[{"type":2,"name":"A"},{"name":"B","type":1}],"rowcount":1})", 1,
         false, 0, 2},
        {"unknown members skipped",
         R"({"extra":{"a":[1,2,{"b":null}]},"rowcount":0,"columns":[],"data":[],"more":1.5})", 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = DatasetCACHE::datasetFromJson(c.json);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->rowcount, c.rowcount);
        EXPECT_EQ(t->bRowtag, c.bRowtag);
        EXPECT_EQ(t->sRowtag.size(), c.tags);
        EXPECT_EQ(t->colcount, c.colcount);
    }
}

TEST(CacheDocument, RefusedForms) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"empty", ""},
        {"blank", "   "},
        {"not JSON", "{rowcount:1"},
        {"array at top", "[]"},
        {"truncated", R"({"rowcount":1,"columns":[{"name":"A","type":1}],"data":[["x")"},
        {"rowcount larger than the rows", R"({"rowcount":2,"columns":[{"name":"A","type":1}],"data":[["x"]]})"},
        {"rowcount smaller than the rows", R"({"rowcount":0,"columns":[{"name":"A","type":1}],"data":[["x"]]})"},
        {"row shorter than the columns",
         R"({"rowcount":1,"columns":[{"name":"A","type":1},{"name":"B","type":1}],"data":[["x"]]})"},
        {"rows of different lengths", R"({"rowcount":2,"columns":[{"name":"A","type":1}],"data":[["x"],["y","z"]]})"},
        {"missing columns", R"({"rowcount":0,"data":[]})"},
        {"missing data", R"({"rowcount":0,"columns":[]})"},
        {"missing rowcount", R"({"columns":[],"data":[]})"},
        {"column not an object", R"({"rowcount":0,"columns":["A"],"data":[]})"},
        {"column without type", R"({"rowcount":0,"columns":[{"name":"A"}],"data":[]})"},
        {"type as text", R"({"rowcount":0,"columns":[{"name":"A","type":"1"}],"data":[]})"},
        {"rowcount as text", R"({"rowcount":"1","columns":[{"name":"A","type":1}],"data":[["x"]]})"},
        {"negative rowcount", R"({"rowcount":-1,"columns":[],"data":[]})"},
        {"number as a cell", R"({"rowcount":1,"columns":[{"name":"A","type":1}],"data":[[5]]})"},
        {"duplicate data", R"({"rowcount":1,"columns":[{"name":"A","type":1}],"data":[["x"]],"data":[["y"]]})"},
        {"trailing garbage", R"({"rowcount":0,"columns":[],"data":[]} x)"},
    };
    for (const auto& [name, json] : cases) EXPECT_FALSE(DatasetCACHE::datasetFromJson(json)) << name;
}

TEST_F(Cache, DamagedStoredEntryLoadsNothing) {
    Db db(ds.file().string());
    db.exec(
        "CREATE TABLE IF NOT EXISTS DatasetCacheJSON (cacheName TEXT PRIMARY KEY, sourceFile TEXT, companyIdent "
        "TEXT, fiscalYear TEXT, createdAt TEXT, progversie TEXT, jsonData TEXT)");
    db.exec(
        "INSERT INTO DatasetCacheJSON (cacheName, jsonData) VALUES ('A', '{\"rowcount\":5,\"columns\":[],'), "
        "('B', NULL), ('C', '  '), ('D', 5), ('E', X'')");
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        EXPECT_TRUE(DatasetCACHE::DatasetCacheJSONExists(name));
        EXPECT_FALSE(DatasetCACHE::LoadDatasetFromCacheAsJSON(name)) << name;
    }
}

}  // namespace

namespace {

// Random tables with every control character, quotes, backslashes, multi-byte characters and stray
// bytes: every document the save writes loads again; cells that were valid UTF-8 come back unchanged.
TEST(CacheDocument, EverySavedDocumentLoadsAgain) {
    std::mt19937 rng(7);
    const std::vector<std::string> pieces = {"a",
                                             "Z",
                                             " ",
                                             "\"",
                                             "\\",
                                             "/",
                                             "\n",
                                             "\r",
                                             "\t",
                                             std::string(1, '\0'),
                                             "\x01",
                                             "\x1f",
                                             "\x7f",
                                             "\xC3\xA9",
                                             "\xE2\x82\xAC",
                                             "\xF0\x9D\x84\x9E",
                                             "\\u0000",
                                             "{}",
                                             "[]",
                                             ","};
    const std::vector<std::string> stray = {"\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF"};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Dataset t;
        const int cols = static_cast<int>(rng() % 5);
        const int rows = cols ? static_cast<int>(rng() % 6) : 0;
        for (int c = 0; c < cols; ++c) t.AddHead(pieces[rng() % pieces.size()] + "h", static_cast<int>(rng() % 8));
        bool allValid = true;
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c) {
                std::string cell;
                for (int k = static_cast<int>(rng() % 6); k > 0; --k) cell += pieces[rng() % pieces.size()];
                if (rng() % 10 == 0) {
                    cell += stray[rng() % stray.size()];
                    allValid = false;
                }
                t.AddCell(cell, r, c);
            }
        t.bRowtag = rng() % 2;
        if (t.bRowtag)
            for (int r = 0; r < rows; ++r) t.sRowtag.push_back(pieces[rng() % pieces.size()]);
        std::string text;
        ASSERT_TRUE(DatasetCACHE::datasetToJson(t, text));
        auto loaded = DatasetCACHE::datasetFromJson(text);
        ASSERT_TRUE(loaded) << text;
        EXPECT_EQ(loaded->rowcount, t.rowcount);
        EXPECT_EQ(loaded->colcount, t.colcount);
        EXPECT_EQ(loaded->stype, t.stype);
        EXPECT_EQ(loaded->sHead, t.sHead);
        EXPECT_EQ(loaded->sRowtag, t.sRowtag);
        if (allValid) {
            for (std::size_t i = 0; i < t.sData.size(); ++i) EXPECT_EQ(loaded->sData.view(i), t.sData.view(i));
        }
        // The same text is what a full JSON parser reads.
        EXPECT_TRUE(nlohmann::json::accept(text));
    }
}

}  // namespace
