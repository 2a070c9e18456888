#pragma once
// The small data set the data-chat tests ask their questions of: four transactions (one without a
// counterparty name) in a fresh data database in the folder, which becomes the application folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/Db.h"
#include "core/Globals.h"
#include "store/DataDb.h"

namespace chattest {

inline void makeFourTransactions(const std::filesystem::path& folder) {
    DECLenFUNCT::fappDATA = folder;
    ASSERT_EQ(CAMTMT940::CreateDatabase(folder / "data.sqlite"), "");
    Db db((folder / "data.sqlite").string());
    db.exec(
        "INSERT INTO Transactions (PartyNm, Amt, CdtDbtInd, BookgDt, Details) VALUES "
        "('Bakker', 10.5, 'DBIT', '2024-01-02', 'false'), ('Huur BV', 750, 'DBIT', '2024-01-03', 'false'),"
        "('Werkgever', 3000, 'CRDT', '2024-01-25', 'false'), (NULL, 1, 'CRDT', '2024-02-01', 'false')");
}

}  // namespace chattest
