#pragma once
// Shared set-up of the reader fuzz targets: one data database for the whole run, emptied before
// every input, and the input written to a file that the reader reads.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "readers/shared/StatementFingerprint.h"
#include "store/DataDb.h"

namespace fuzzharness {

inline const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("kv-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        CAMTMT940::CreateDatabase(d / "data.sqlite");
        return d;
    }();
    return dir;
}

inline std::filesystem::path database() { return folder() / "data.sqlite"; }

// Writes the input to the statement file and resets the batch state.
inline std::filesystem::path prepare(const std::uint8_t* data, std::size_t size, const char* name,
                                     const char* typeCode) {
    std::filesystem::path file = folder() / name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        Db db(database().string());
        db.exec("DELETE FROM Transactions");
        db.exec("DELETE FROM Balansen");
    }
    CAMTMT940::resetToInitial();
    stmtprint::beginBatch();  // each input a batch of its own: the statements' prints start afresh
    ErrorModule::ResetERROR();
    CAMTMT940::sBANKtype.set(typeCode);
    CAMTMT940::bBANKklaar = false;
    return file;
}

// Every reader must end its file, leave no transaction open and count exactly the rows it kept.
inline void check() {
    if (!CAMTMT940::bBANKklaar.load()) __builtin_trap();
    Db db(database().string());
    db.exec("BEGIN IMMEDIATE");
    db.exec("ROLLBACK");
    Statement st = db.prepare("SELECT COUNT(*) FROM Transactions");
    st.step();
    if (st.getInt64(0) != CAMTMT940::iDETAILcount.load()) __builtin_trap();
}

}  // namespace fuzzharness
