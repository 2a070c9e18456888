// libFuzzer target for the MT940 reader: the input is one statement file (its first byte chooses
// MT940 or MT942), read into a data database on a RAM disk, and every dialect's reading of the
// ":86:" text run on the same bytes. Built and run by scripts/fuzz.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/RunStop.h"
#include "readers/mt940/MT940Families.h"
#include "readers/mt940/ReadMT940.h"
#include "readers/shared/StatementFingerprint.h"

namespace {

namespace fs = std::filesystem;

const fs::path& workDir() {
    static const fs::path dir = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("kv-fuzz-mt940-" + std::to_string(getpid()));
        fs::create_directories(d);
        Db db((d / "data.sqlite").string(), "", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Generiek (veld TEXT, info TEXT)");
        db.exec(
            "CREATE TABLE Transactions (NTRYcount INTEGER, StmtId TEXT, StmtElctrncSeqNb TEXT, StmtIBAN TEXT, "
            "StmtCcy TEXT, StmtCreDtTm TEXT, Details TEXT, FileName TEXT, BookgDt TEXT, ValDt TEXT, "
            "CdtDbtInd TEXT, Amt REAL, PartyIBAN TEXT, PartyBIC TEXT, PartyNm TEXT, PartyAdress TEXT, "
            "PartyType TEXT, PrtryCd TEXT, PrtryIssr TEXT, Ustrd TEXT, InitgPtyNm TEXT, PrvtId TEXT, "
            "PrtryTp TEXT, PmtInfId TEXT, RefsMndtId TEXT, RefsEndToEndId TEXT, AddtlNtryInf TEXT)");
        db.exec(
            "CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, "
            "StmtId TEXT, StmtElctrncSeqNb TEXT, FileName TEXT)");
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool mt942 = (data[0] & 1) != 0;
    const fs::path file = workDir() / "input.sta";
    const fs::path db = workDir() / "data.sqlite";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    CAMTMT940::resetToInitial();
    stmtprint::beginBatch();  // each input a batch of its own: the statements' prints start afresh
    ReadMT940(file, db, mt942);
    if (!CAMTMT940::bBANKklaar.load()) __builtin_trap();
    {
        Db clean(db.string());
        clean.exec("DELETE FROM Transactions; DELETE FROM Balansen");
    }

    // The ":86:" readings on their own, for every dialect and mark.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    static const int dialects[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    static const char* marks[] = {"C", "D", "RC", "RD"};
    for (int d : dialects) {
        std::string info = text;
        mt940::Row row;
        mt940::interpretInfo(d, info, marks[data[0] >> 6], row);
    }
    (void)sConvDatumMT940(text.substr(0, 6), text.size() > 6 ? std::string_view(text).substr(6, 10) : "");
    (void)sConvAmntMT940(text);
    return 0;
}
