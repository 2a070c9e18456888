#include "MutationSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "convert/BankFileType.h"
#include "convert/BatchRun.h"
#include "convert/CAMTMT940class.h"
#include "convert/FileKinds.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "store/DataDb.h"
#include "TableDump.h"

namespace mutation {

namespace fs = std::filesystem;

namespace {

// Columns that name the file a row came from, not what the file says.
bool namesTheFile(std::string_view column) { return column == "FileName" || column == "NTRYcount"; }

void dumpTable(std::ostream& out, Db& db, const std::string& table) {
    testsupport::dumpTable(out, db, table, namesTheFile);
}

bool sayNothing(const std::string& row) {
    return row.empty() || row.find("BANKTYPE") != std::string::npos || row.find("filename") != std::string::npos ||
           row.find_first_not_of("-") == std::string::npos;
}

}  // namespace

std::string Reading::firstWarning() const {
    for (const std::string& w : warnings) {
        std::string text = w;
        while (!text.empty() && (text.front() == '\n' || text.front() == '-')) text.erase(0, 1);
        if (!sayNothing(text)) return text;
    }
    return refused ? "refused" : "";
}

Batches::Batches(fs::path folder) : folder_(std::move(folder)) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    emptyDb_ = folder_ / "empty.sqlite";
    const std::string problem = CAMTMT940::CreateDatabase(emptyDb_);
    if (!problem.empty()) throw std::runtime_error("no empty data database: " + problem);
}

Batches::~Batches() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

Reading Batches::read(const Files& files) {
    const fs::path dir = folder_ / std::to_string(next_++);
    fs::create_directories(dir);
    const fs::path db = dir / "data.sqlite";
    fs::copy_file(emptyDb_, db);

    // The batch state as the import worker sets it up.
    CAMTMT940::resetToInitial();
    ErrorModule::ResetERROR();
    CAMTMT940::fDATAdb = db;
    CAMTMT940class converter;
    converter.fDatabase = db;

    Reading reading;
    std::vector<fs::path> read;
    for (const File& f : files) {
        const fs::path path = dir / f.name;
        std::ofstream(path, std::ios::binary) << f.bytes;
        const std::string code = CAMTMT940::sGetTypeBankOfFile(path);
        reading.kinds.push_back(code);
        const filekinds::FileKind* kind = filekinds::byCode(code);
        if (!kind || !kind->read) {
            reading.refused = true;
            reading.warnings.push_back(f.name + " not recognised as a statement file");
            continue;
        }
        CAMTMT940::sBANKtype.set(code);
        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus.set("START");
        converter.fFile = path;
        const RunReport report = kind->read(converter);
        if (report.failed()) reading.refused = true;
        reading.warnings.insert(reading.warnings.end(), report.rows.begin(), report.rows.end());
        if (!report.message.empty()) reading.warnings.push_back(report.message);
        read.push_back(path);
    }
    // The batch's end, as the window's import and the command line end theirs.
    const importexport::BatchEnd end = importexport::finishBatch(db, read, CAMTMT940::Durability::EachCommit);
    reading.warnings.insert(reading.warnings.end(), end.warnings.begin(), end.warnings.end());
    if (!end.factsProblem.empty()) reading.warnings.push_back(end.factsProblem);

    std::ostringstream out;
    {
        Db d(db.string(), "", OpenMode::ReadOnly);
        dumpTable(out, d, "Transactions");
        dumpTable(out, d, "Balansen");
    }
    reading.rows = out.str();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return reading;
}

std::string fixtureBytes(const std::string& relative) {
    std::ifstream in(fs::path(KV_FIXTURES) / relative, std::ios::binary);
    if (!in) throw std::runtime_error("no fixture " + relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace mutation
