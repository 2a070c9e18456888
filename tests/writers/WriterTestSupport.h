#pragma once
// Helpers of the statement-writer tests: a private application-data folder with a data database,
// a fixed clock, imports with our own readers, the export through the writer's entry point, schema
// validation with libxml2 and small XPath queries over a written file.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "XmlSchema.h"
#include "convert/CAMTMT940class.h"
#include "convert/FileKinds.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "readers/camt/ReadCAMT053.h"
#include "readers/mt940/ReadMT940.h"
#include "store/BICloader.h"
#include "store/DataDb.h"
#include "writers/ExportKernel.h"
#include "writers/Writers.h"

namespace writertest {

namespace fs = std::filesystem;

inline fs::path fixture(const std::string& relative) { return fs::path(KV_FIXTURES) / relative; }
inline fs::path schema(const std::string& name) { return fs::path(KV_SOURCE_DIR) / "tests" / "schemas" / name; }

inline std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The statement of the fixture cmdline/mt940_three_entries.sta with its entries repeated `times`
// times (3000: a data set of a few MB), its closing balance left as it was.
inline std::string repeatedMt940(int times) {
    const std::string source = readFile(fixture("cmdline/mt940_three_entries.sta"));
    const std::size_t first = source.find(":61:");
    const std::size_t closing = source.find(":62F:");
    std::string big = source.substr(0, first);
    for (int i = 0; i < times; ++i) big += source.substr(first, closing - first);
    big += ":62F:C240205EUR500,00\r\n-\r\n";
    return big;
}

using filekinds::writerAvailable;
using kvtest::schemaErrors;

// The lines of a text whose lines end with CR LF (a last line without it counts too).
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return out;
}

// The schema file of a profile's message version.
inline fs::path schemaOfProfile(std::int64_t profile) {
    if (profile == 4) return schema("camt.053.001.04.xsd");
    if (profile == 66) return schema("camt.053.001.08.xsd");
    return schema("camt.053.001.02.xsd");
}

// A parsed document with XPath over its elements by local name ("//*[local-name()='Ntry']" is
// written as "//c:Ntry"; the prefix c is bound to the document's own namespace).
class Xml {
public:
    explicit Xml(const fs::path& file) {
        doc_ = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (doc_) {
            ctx_ = xmlXPathNewContext(doc_);
            xmlNodePtr root = xmlDocGetRootElement(doc_);
            if (root && root->ns) xmlXPathRegisterNs(ctx_, BAD_CAST "c", root->ns->href);
        }
    }
    ~Xml() {
        if (ctx_) xmlXPathFreeContext(ctx_);
        if (doc_) xmlFreeDoc(doc_);
    }
    Xml(const Xml&) = delete;
    Xml& operator=(const Xml&) = delete;
    bool ok() const { return doc_ != nullptr; }

    // Text contents of the nodes the expression selects (relative to node when given).
    std::vector<std::string> all(const std::string& xpath, xmlNodePtr node = nullptr) const {
        std::vector<std::string> out;
        for (xmlNodePtr n : nodes(xpath, node)) {
            xmlChar* c = xmlNodeGetContent(n);
            out.emplace_back(c ? reinterpret_cast<const char*>(c) : "");
            xmlFree(c);
        }
        return out;
    }
    std::string one(const std::string& xpath, xmlNodePtr node = nullptr) const {
        auto v = all(xpath, node);
        return v.empty() ? std::string("<none>") : v.front();
    }
    std::vector<xmlNodePtr> nodes(const std::string& xpath, xmlNodePtr node = nullptr) const {
        std::vector<xmlNodePtr> out;
        if (!ctx_) return out;
        ctx_->node = node ? node : xmlDocGetRootElement(doc_);
        xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx_);
        if (r && r->nodesetval)
            for (int i = 0; i < r->nodesetval->nodeNr; ++i) out.push_back(r->nodesetval->nodeTab[i]);
        if (r) xmlXPathFreeObject(r);
        return out;
    }
    // Names of every element of the document.
    std::vector<std::string> elementNames() const {
        std::vector<std::string> out;
        for (xmlNodePtr n : nodes("//*")) out.emplace_back(reinterpret_cast<const char*>(n->name));
        return out;
    }

private:
    xmlDocPtr doc_ = nullptr;
    xmlXPathContextPtr ctx_ = nullptr;
};

// A data database in a private application-data folder, a fixed creation instant
// (2024-04-05 07:05:09) and the BIC list of the build's reference data.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
        CAMTMT940class::clearStop();
        ErrorModule::ResetERROR();
        headerRows_ = ErrorModule::sErrorData.size();
        ErrorModule::bIsError = false;
        DECLenFUNCT::fappDATA = tmp.path() / "app";
        fs::create_directories(DECLenFUNCT::fappDATA);
        data = DECLenFUNCT::fappDATA / "data.sqlite";
        DECLenFUNCT::bUSEvalDT = false;
        exportkernel::setClock([] { return exportkernel::CreationInstant{2024, 4, 5, 7, 5, 9, 60}; });
        BICloader::clear();
        BICloader::OpenBICcodesLIST(fs::path(KV_BINARY_DIR) / "resources" / "biccodes.db");
    }
    void TearDown() override {
        exportkernel::setClock({});
        BICloader::clear();
        CAMTMT940class::clearStop();
    }

    void freshDataDb() {
        std::error_code ec;
        fs::remove(data, ec);
        ASSERT_EQ(CAMTMT940::CreateDatabase(data), "");
    }
    // Imports statement files with our own readers into a fresh data database.
    void importCamt(const std::vector<fs::path>& files) {
        freshDataDb();
        for (const auto& f : files) {
            CAMTMT940::bBANKklaar = false;
            CAMTMT940::sBANKtype.set("10");
            ReadCAMT053(f, data);
        }
    }
    void importMt940(const fs::path& file) {
        freshDataDb();
        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKtype.set("20");
        ReadMT940(file, data, false);
    }
    // Inserts one Transactions row; columns not given stay NULL.
    void insertRow(const std::map<std::string, std::string>& values, Db* open = nullptr) {
        std::unique_ptr<Db> own;
        if (!open) own = std::make_unique<Db>(data.string());
        Db& db = open ? *open : *own;
        std::string names, marks;
        for (const auto& [k, v] : values) {
            names += (names.empty() ? "" : ", ") + k;
            marks += marks.empty() ? "?" : ", ?";
        }
        Statement st = db.prepare("INSERT INTO Transactions (" + names + ") VALUES (" + marks + ")");
        int i = 1;
        for (const auto& [k, v] : values) st.bind(i++, v);
        st.run();
    }
    void insertBalance(const std::string& iban, const std::string& tp, const std::string& amt, const std::string& ind,
                       const std::string& dt, const std::string& seq) {
        Db db(data.string());
        Statement st = db.prepare(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) "
            "VALUES (?, ?, ?, 'EUR', ?, ?, ?)");
        st.bind(1, iban).bind(2, tp).bind(3, amt).bind(4, ind).bind(5, dt).bind(6, seq);
        st.run();
    }

    // Runs the CAMT.053 export as the export worker does; answers the written file's path.
    fs::path exportCamt(std::int64_t profile, const std::string& name = "out.xml") {
        const fs::path target = tmp.path() / "exports" / name;
        fs::create_directories(target.parent_path());
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKtype.set("10");
        CAMTMT940::bBANKklaar = false;
        WriteCAMT053(profile);
        return target;
    }

    // Runs one writer of the file-kind table (its code: 10 CAMT.053, 20 MT940, 11 OFX, 30 CODA,
    // 95 workbook, 96 XHTML) on the data set; answers the target.
    fs::path exportTo(const std::string& code, std::int64_t profile, const std::string& name) {
        const fs::path target = tmp.path() / "exports" / name;
        fs::create_directories(target.parent_path());
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKtype.set(code);
        CAMTMT940::bBANKklaar = false;
        if (code == "10") WriteCAMT053(profile);
        if (code == "20") WriteMT940(profile);
        if (code == "11") WriteOFX();
        if (code == "30") WriteCODA();
        if (code == "95") WriteExcel();
        if (code == "96") WriteHTML();
        EXPECT_TRUE(CAMTMT940::bBANKklaar);
        return target;
    }

    std::vector<std::string> errorRows() const {
        auto rows = ErrorModule::sErrorData.get();
        return std::vector<std::string>(rows.begin() + static_cast<std::ptrdiff_t>(std::min(headerRows_, rows.size())),
                                        rows.end());
    }

    kvtest::TempDir tmp{"kv-writers"};
    fs::path data;

private:
    std::size_t headerRows_ = 0;
};

// An export test whose writers also find the general database (the stored export choices and the
// BIC list are read from it), with its settings table empty.
class ExportWithSettingsTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        DECLenFUNCT::DBfolderALG = DECLenFUNCT::fappDATA / "main.sqlite";
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)");
    }
    void TearDown() override {
        DECLenFUNCT::closeSettingsConnection();
        ExportTest::TearDown();
    }
};

// The names in a folder, sorted, and the text of the file `name` in it (or "<none>").
inline std::string folderReport(const fs::path& folder, const std::string& name) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text = "files:";
    for (const auto& n : names) text += " " + n;
    text += "\n";
    if (name.empty()) return text;
    text += "content: ";
    const fs::path file = folder / name;
    text += fs::exists(file) ? readFile(file).substr(0, 40) : "<none>";
    return text + "\n";
}

inline const std::vector<std::int64_t>& allProfiles() {
    static const std::vector<std::int64_t> profiles = {1, 2, 3, 4, 5, 6, 7, 66, 99, 8};
    return profiles;
}

}  // namespace writertest
