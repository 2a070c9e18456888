/*
 * Reads batches of statement files, given as bytes, into throwaway SQLite databases and gives back
 * the stored rows as text together with the warnings. One empty database is made up front and
 * copied for each batch; storing recognises and reads the files in order, after which reading ends
 * the batch and dumps the two tables, while exporting skips that end and runs a writer on the
 * stored rows instead. The readers and writers take their input from process-wide state set here
 * before each run, so batches must run one after another.
 */
#include "MutationSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TableDump.h"
#include "convert/BankFileType.h"
#include "convert/BatchRun.h"
#include "convert/CAMTMT940class.h"
#include "convert/FileKinds.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "readers/shared/StatementFingerprint.h"
#include "store/BICloader.h"
#include "store/DataDb.h"

namespace mutation {

namespace fs = std::filesystem;

namespace {

// Columns that name the file a row came from, not what the file says.
bool namesTheFile(std::string_view column) { return column == "FileName" || column == "NTRYcount"; }

// Leaves out the columns that depend on the file's name or its place in the batch, so that the
// same content under another name gives the same text.
void dumpTable(std::ostream& out, Db& db, const std::string& table) {
    testsupport::dumpTable(out, db, table, namesTheFile);
}

bool sayNothing(const std::string& row) {
    return row.empty() || row.find("BANKTYPE") != std::string::npos || row.find("filename") != std::string::npos ||
           row.find_first_not_of("-") == std::string::npos;
}

}  // namespace

// Leading line breaks and dashes are cut before the test, so "\n--Regel 8" gives "Regel 8" and a
// row of dashes alone becomes empty and is passed over.
std::string Reading::firstWarning() const {
    for (const std::string& w : warnings) {
        std::string text = w;
        while (!text.empty() && (text.front() == '\n' || text.front() == '-')) text.erase(0, 1);
        if (!sayNothing(text)) return text;
    }
    // A refusal without a telling row still gives a non-empty text; empty means that nothing was
    // refused and no row said anything.
    return refused ? "refused" : "";
}

// Empties and claims the whole folder, so it must hold nothing else; throws when the empty
// database cannot be made.
Batches::Batches(fs::path folder) : folder_(std::move(folder)) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    emptyDb_ = folder_ / "empty.sqlite";
    const std::string problem = CAMTMT940::CreateDatabase(emptyDb_);
    if (!problem.empty()) throw std::runtime_error("no empty data database: " + problem);
}

Batches::~Batches() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

// Each call gets its own numbered folder, which stays until the caller or the destructor removes
// it.
fs::path Batches::store(const Files& files, Reading& reading, std::vector<fs::path>& read) {
    const fs::path dir = folder_ / std::to_string(next_++);
    fs::create_directories(dir);
    const fs::path db = dir / "data.sqlite";
    fs::copy_file(emptyDb_, db);

    // The batch state as the import worker sets it up.
    CAMTMT940::resetToInitial();
    ErrorModule::ResetERROR();
    stmtprint::beginBatch();
    CAMTMT940::fDATAdb = db;
    CAMTMT940class converter;
    converter.fDatabase = db;

    for (const File& f : files) {
        const fs::path path = dir / f.name;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the file is recognised.
        std::ofstream(path, std::ios::binary) << f.bytes;
        const std::string code = CAMTMT940::sGetTypeBankOfFile(path);
        reading.kinds.push_back(code);
        const filekinds::FileKind* kind = filekinds::byCode(code);
        // An unrecognised file keeps its entry in kinds but not in the list of read files, and the
        // rest of the batch goes on.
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
        // A run that failed is listed too, so the batch's end also sees its file.
        read.push_back(path);
    }
    return db;
}

Reading Batches::read(const Files& files) {
    Reading reading;
    std::vector<fs::path> read;
    const fs::path db = store(files, reading, read);
    const fs::path dir = db.parent_path();
    // The batch's end, as the window's import and the command line end theirs.
    const importexport::BatchEnd end = importexport::finishBatch(db, read, CAMTMT940::Durability::EachCommit);
    reading.warnings.insert(reading.warnings.end(), end.warnings.begin(), end.warnings.end());
    if (!end.factsProblem.empty()) reading.warnings.push_back(end.factsProblem);

    std::ostringstream out;
    {
        // Opened after the batch's end, so the dump shows the tables as that leaves them; the
        // inner block closes the database before its folder is removed.
        Db d(db.string(), "", OpenMode::ReadOnly);
        dumpTable(out, d, "Transactions");
        dumpTable(out, d, "Balansen");
    }
    reading.rows = out.str();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return reading;
}

// The kind code must be one that the table knows, since its row is used without a test. What the
// reading reported is dropped.
Files exported(const Files& files, const std::string& kindCode, std::int64_t profile) {
    static int batch = 0;
    // Process id and counter keep the folders of parallel processes and repeated calls apart:
    // process 4711 starts with "kv-mutation-export-4711-0".
    Batches batches(fs::temp_directory_path() /
                    ("kv-mutation-export-" + std::to_string(::getpid()) + "-" + std::to_string(batch++)));
    Reading reading;
    std::vector<fs::path> read;
    const fs::path db = batches.store(files, reading, read);
    if (BICloader::sBICCODE.empty()) BICloader::OpenBICcodesLIST(fs::path(KV_BINARY_DIR) / "resources" / "biccodes.db");
    const fs::path out = db.parent_path() / "export";
    fs::create_directories(out);
    CAMTMT940::fBankFiles = {out / "export"};
    CAMTMT940::sBANKactie.set("WRITE");
    CAMTMT940::sBANKtype.set(kindCode);
    CAMTMT940class converter;
    converter.fDatabase = db;
    CAMTMT940::fDATAdb = db;
    // The writers export the data set of the application's folder.
    const fs::path appData = DECLenFUNCT::fappDATA;
    // Points the application's folder at the batch's own, where data.sqlite lies, for the length
    // of the write only.
    DECLenFUNCT::fappDATA = db.parent_path();
    filekinds::writeFile(*filekinds::byCode(kindCode), converter, profile);
    DECLenFUNCT::fappDATA = appData;
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(out)) written.push_back(entry.path());
    // A directory is listed in no set order; sorting makes two exports comparable file by file.
    std::sort(written.begin(), written.end());
    Files result;
    for (const fs::path& f : written) {
        std::ifstream in(f, std::ios::binary);
        // The contents are taken into memory here because the folder goes with the local batches
        // object on return.
        result.push_back({f.filename().string(), std::string(std::istreambuf_iterator<char>(in), {})});
    }
    return result;
}

// Binary mode keeps line endings as they are, and a missing fixture throws rather than passing for
// an empty file.
std::string fixtureBytes(const std::string& relative) {
    std::ifstream in(fs::path(KV_FIXTURES) / relative, std::ios::binary);
    if (!in) throw std::runtime_error("no fixture " + relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace mutation
