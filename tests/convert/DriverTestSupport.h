#pragma once
// Shared pieces of the import/export driver tests: a temporary application-data folder with its
// general database, and a converter whose readers and writers are stand-ins that store a given
// number of rows per file.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/CAMTMT940class.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "store/DataDb.h"

namespace drivertest {

namespace fs = std::filesystem;

inline fs::path fixture(const std::string& name) { return fs::path(KV_FIXTURES) / "driver" / name; }

inline void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

inline std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A recognisable MT940 text (its content only matters to the type detection).
inline std::string mt940Text(const std::string& ref) {
    return ":20:" + ref +
           "\r\n:25:NL91ABNA0417164300\r\n:28C:00001/001\r\n:60F:C240102EUR10,00\r\n:62F:C240102EUR10,00\r\n-\r\n";
}

// Facts of the data database as key -> value.
inline std::map<std::string, std::string> facts(const fs::path& dataDb) {
    std::map<std::string, std::string> out;
    Db db(dataDb.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT veld, info FROM Generiek");
    while (st.step()) out[st.getText(0)] = st.getText(1);
    return out;
}

inline std::int64_t transactionRows(const fs::path& dataDb) {
    Db db(dataDb.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT COUNT(*) FROM Transactions");
    return st.step() ? st.getInt64(0) : -1;
}

// Fresh globals, a temporary application-data folder and a general database with table Algemeen.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
        ErrorModule::ResetERROR();
        CAMTMT940class::clearStop();
        std::random_device rd;
        root = fs::temp_directory_path() / ("kv-driver-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(root / "appdata");
        DECLenFUNCT::fappDATA = root / "appdata";
        DECLenFUNCT::DBfolderALG = DECLenFUNCT::fappDATA / "main.sqlite";
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        DECLenFUNCT::sProgname = "Korvalis";
        {
            Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
            db.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)");
        }
    }
    void TearDown() override {
        DECLenFUNCT::closeSettingsConnection();
        std::error_code ec;
        fs::remove_all(root, ec);
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
        ErrorModule::ResetERROR();
        CAMTMT940class::clearStop();
    }
    fs::path dataDb() const { return DECLenFUNCT::fappDATA / "data.sqlite"; }

    // A data database that holds one old transaction and the fact "OLD".
    void makeOldDataSet() {
        CAMTMT940::CreateDatabase(dataDb());
        Db db(dataDb().string());
        db.exec("INSERT INTO Transactions (StmtIBAN, FileName) VALUES ('NL00OLD', 'old.sta')");
        db.exec("INSERT INTO Generiek (veld, info) VALUES ('OLD', 'yes')");
    }

    fs::path root;
};

// A converter whose readers store `rows[file name]` rows (0 when not listed) and whose writers
// write a small target file. Each call is recorded.
class StandInConverter : public CAMTMT940class {
public:
    std::map<std::string, int> rows;
    std::string throwOn;                 // the reader of this file name throws
    std::function<void()> whileReading;  // runs inside every reader call (for example: wait for Cancel)
    std::function<void()> whileWriting;

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    RunReport ReadCAMT053() override { return read("CAMT"); }
    RunReport ReadMT940(bool bMT942) override { return read(bMT942 ? "MT942" : "MT940"); }
    RunReport ReadCODA() override { return read("CODA"); }
    RunReport ReadOFX10() override { return read("OFX"); }
    RunReport ReadJSON() override { return read("JSON"); }
    void WriteExcel() override { write("95"); }
    void WriteHTML() override { write("96"); }
    void WriteCAMT053(std::int64_t profile) override { write("10:" + std::to_string(profile)); }
    void WriteMT940(std::int64_t profile) override { write("20:" + std::to_string(profile)); }
    void WriteOFX() override { write("11"); }
    void WriteCODA() override { write("30"); }

private:
    void record(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    RunReport read(const std::string& kind) {
        const std::string name = fFile.filename().string();
        record(kind + ":" + name);
        CAMTMT940::sBANKstatus.set("START");
        if (whileReading) whileReading();
        if (name == throwOn) throw std::runtime_error("stand-in reader failed on " + name);
        const int n = rows.count(name) ? rows.at(name) : 0;
        CAMTMT940::iBANKtotal = n;
        CAMTMT940::iBANKcurrent = 0;
        CAMTMT940::sBANKstatus.set("TRAN");
        Db db(fDatabase.string());
        Transaction tx(db);
        Statement ins = db.prepare(
            "INSERT INTO Transactions (StmtIBAN, StmtCcy, BookgDt, Amt, CdtDbtInd, Details, FileName) "
            "VALUES (?, 'EUR', ?, 1.5, 'CRDT', 'false', ?)");
        const std::string iban = "NL91ABNA04171643" + std::to_string(name.size() % 10) + "0";
        for (int i = 0; i < n; ++i) {
            ins.reset();
            ins.bind(1, iban).bind(2, "2024-01-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1)).bind(3, name);
            ins.run();
            ++CAMTMT940::iDETAILcount;
            ++CAMTMT940::iNTRYcount;
            ++CAMTMT940::iBANKcurrent;
        }
        tx.commit();
        if (n > 0) CAMTMT940::sIBANread.addUnique(iban);
        CAMTMT940::bBANKklaar = true;
        return {};
    }
    void write(const std::string& what) {
        record("write:" + what);
        CAMTMT940::iBANKtotal = 3;
        CAMTMT940::iBANKcurrent = 0;
        CAMTMT940::sBANKstatus.set("TRAN");
        if (whileWriting) whileWriting();
        if (!CAMTMT940::fBankFiles.empty()) writeText(CAMTMT940::fBankFiles[0], "written " + what + "\n");
        CAMTMT940::iBANKcurrent = 3;
        CAMTMT940::bBANKklaar = true;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Waits (at most a few seconds) until the condition holds.
inline bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace drivertest
