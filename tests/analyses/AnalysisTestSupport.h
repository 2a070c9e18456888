#pragma once
// A small data database written in code for each test, in a private folder set as fappDATA.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "analyses/Dunmere.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "store/DataDb.h"

namespace analysestest {

using Dunmere::SqlValue;
using Field = std::pair<const char*, SqlValue>;

struct TempDir : kvtest::TempDir {
    TempDir() : kvtest::TempDir("kv-analyses") {}
};

inline void bindValue(Statement& st, int index, const SqlValue& value) {
    std::visit([&](const auto& v) { st.bind(index, v); }, value);
}

class DataDbTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
        DECLenFUNCT::fappDATA = dir.path();
        // Every language text reads "T<number>", so captions and labels can be checked.
        DECLenFUNCT::sTeksten.assign(DECLenFUNCT::kTextCount, std::string());
        for (int n = 0; n < DECLenFUNCT::kTextCount; ++n)
            DECLenFUNCT::sTeksten[static_cast<std::size_t>(n)] = "T" + std::to_string(n);
        // The messages and detail captions the tests read in Dutch stay unloaded: their Dutch shows.
        for (TextId id : {TextId::TheConditionsAreIncomplete, TextId::TheSmartFilterFailed,
                          TextId::FetchingTheHitsCollecting, TextId::EUReferenceUNID, TextId::ConnectingToTheDatabase,
                          TextId::CannotConnectToThe, TextId::ErrorWhileReadingThe})
            DECLenFUNCT::sTeksten[static_cast<std::size_t>(id)].clear();
        // The risk flags' reasons too: unloaded, they read as their English names.
        DECLenFUNCT::sTeksten[static_cast<std::size_t>(TextId::ZScorePerTransaction)].clear();
        ASSERT_EQ(CAMTMT940::CreateDatabase(dataPath()), "");
    }
    void TearDown() override {
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
    }

    std::filesystem::path dataPath() const { return dir.path() / "data.sqlite"; }
    Db open() const { return Db(dataPath().string(), std::string(), OpenMode::ReadWrite); }
    void exec(const std::string& sql) const { open().exec(sql); }

    // Inserts one row into a table with the given columns (names are fixed texts of the test).
    void insert(const std::string& table, std::initializer_list<Field> fields) const {
        std::string names, marks;
        for (const auto& f : fields) {
            names += (names.empty() ? "" : ", ") + std::string(f.first);
            marks += marks.empty() ? "?" : ", ?";
        }
        Db db = open();
        Statement st = db.prepare("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")");
        int i = 1;
        for (const auto& f : fields) bindValue(st, i++, f.second);
        st.run();
    }
    void tx(std::initializer_list<Field> fields) const { insert("Transactions", fields); }

    // A plain entry row: amount, side, booking date, counterparty IBAN and name.
    void entry(double amount, const char* side, const char* booked, const char* iban = "NL02BANK0000000002",
               const char* name = "Piet", const char* account = "NL01BANK0000000001") const {
        tx({{"Amt", amount},
            {"CdtDbtInd", std::string(side)},
            {"BookgDt", std::string(booked)},
            {"ValDt", std::string(booked)},
            {"PartyIBAN", std::string(iban)},
            {"PartyNm", std::string(name)},
            {"StmtIBAN", std::string(account)},
            {"Details", std::string("false")}});
    }

    static void setMainFilter(const std::string& accountCondition, const std::string& dateCondition) {
        DECLenFUNCT::sMainFilter = accountCondition + "|" + dateCondition;
    }
};

// The cells of one column, top to bottom.
inline std::vector<std::string> column(const Dataset& t, std::int64_t c) {
    std::vector<std::string> out;
    for (std::int64_t r = 1; r <= t.rowcount; ++r) out.push_back(t.GetCell(r, c));
    return out;
}
inline std::vector<std::string> row(const Dataset& t, std::int64_t r) {
    std::vector<std::string> out;
    for (std::int64_t c = 1; c <= t.colcount; ++c) out.push_back(t.GetCell(r, c));
    return out;
}
inline std::vector<std::string> heads(const Dataset& t) { return t.sHead; }
// The row tags, held or read by page.
inline std::vector<std::string> tags(const Dataset& t) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.tagCount(); ++r) out.emplace_back(t.tagView(r));
    return out;
}
inline std::vector<std::int64_t> types(const Dataset& t) { return t.stype; }

}  // namespace analysestest
