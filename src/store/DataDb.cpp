#include "store/DataDb.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "store/StoredRowFacts.h"

namespace CAMTMT940 {

std::filesystem::path dataDbPath() { return DECLenFUNCT::fappDATA / "data.sqlite"; }

const char* const kCreateGeneriek = "CREATE TABLE Generiek (veld TEXT, info TEXT)";
const char* const kCreateTransactions =
    "CREATE TABLE Transactions (MsgId TEXT, CreDtTm TEXT, Nm TEXT, StmtId TEXT, StmtElctrncSeqNb TEXT,  "
    "StmtCreDtTm TEXT, StmtIBAN TEXT, StmtCcy TEXT, StmtBIC TEXT, NTRYcount INTEGER, NtryRef TEXT, Amt REAL, "
    "CdtDbtInd TEXT, BookgDt TEXT, ValDt TEXT, DomnCd TEXT, FmlyCd TEXT, SubFmlyCd TEXT, AddtlNtryInf TEXT,  "
    "PrtryCd TEXT, PrtryIssr TEXT, RefsMsgId TEXT, RefsAcctSvcrRef TEXT, RefsEndToEndId TEXT, RefsMndtId TEXT, "
    "AmtDtlsAmt REAL, RmtInfRef TEXT, AddtlRmtInf TEXT, PartyType TEXT, PartyNm TEXT, PartyIBAN TEXT, "
    "PartyBIC TEXT, PartyCtry TEXT, PartyAdress TEXT, PartyUltmtNm TEXT, Ustrd TEXT, Details TEXT, "
    "InitgPtyNm TEXT, PmtInfId TEXT, PrtryTp TEXT, PrvtId TEXT, InstdAmt REAL, SrcCcy TEXT, TrgtCcy TEXT, "
    "UnitCcy TEXT, XchgRate REAL, PrtryAmtTp TEXT, BtchPmtInfId TEXT, BtchNbOfTxs INTEGER, BtchTtlAmt REAL,  "
    "BtchCdtDbtInd TEXT, FileName TEXT )";
const char* const kCreateBalansen =
    "CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, StmtId TEXT, "
    "StmtElctrncSeqNb TEXT, FileName TEXT)";

int transactionColumnIndex(std::string_view name) {
    for (std::size_t i = 0; i < kTransactionColumns.size(); ++i)
        if (kTransactionColumns[i] == name) return static_cast<int>(i);
    return -1;
}

namespace {

template <std::size_t N>
std::string buildInsert(const char* table, const std::array<std::string_view, N>& columns) {
    std::string sql = std::string("INSERT INTO ") + table + " (";
    std::string values = " VALUES (";
    for (std::size_t i = 0; i < N; ++i) {
        if (i) {
            sql += ", ";
            values += ", ";
        }
        sql += columns[i];
        values += "?";
    }
    return sql + ")" + values + ")";
}

}  // namespace

const std::string& insertTransactionSql() {
    static const std::string sql = buildInsert("Transactions", kTransactionColumns);
    return sql;
}

const std::string& insertBalansenSql() {
    static const std::string sql = buildInsert("Balansen", kBalansenColumns);
    return sql;
}

void prepareImportConnection(Db& db) { db.exec("PRAGMA synchronous = OFF"); }

std::string CreateDatabase(const std::filesystem::path& fDatabase) {
    std::string refusal;
    return CreateDatabase(fDatabase, refusal);
}

std::string CreateDatabase(const std::filesystem::path& fDatabase, std::string& refusalOut) {
    // A new batch begins: no reader of it has tallied rows yet.
    StoredRowFacts::forget();
    std::filesystem::path folder = fDatabase.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder)) std::filesystem::create_directories(folder);

    std::error_code ec;
    // An empty file (the temporary file of a build, see store/DataDbBuild.h) is a new database too.
    const bool emptyFile =
        std::filesystem::is_regular_file(fDatabase, ec) && std::filesystem::file_size(fDatabase, ec) == 0 && !ec;
    bool isNew = emptyFile;
    if (!std::filesystem::exists(fDatabase, ec)) {
        try {
            Db created(fDatabase.string(), std::string(), OpenMode::CreateReadWrite);
            isNew = true;
        } catch (const DbError& e) {
            if (e.writeRefused()) refusalOut = e.what();
            return tekst(TextId::CreatingTheDatabaseFailed, "Fout met aanmaken database. Fout : %1", {e.what()});
        }
    }

    if (isNew) Platform::makePrivateFile(fDatabase);  // also the empty file a build made
    Db db;
    try {
        db = Db(fDatabase.string());
    } catch (const DbError&) {
        return {};
    }

    bool hasGeneriek = false, hasTransactions = false, hasBalansen = false;
    try {
        Statement st = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (st.step()) {
            std::string name = st.getText(0);
            if (textEquals(name, "Generiek")) hasGeneriek = true;
            if (textEquals(name, "Transactions")) hasTransactions = true;
            if (textEquals(name, "Balansen")) hasBalansen = true;
        }
    } catch (const DbError&) {
        return {};
    }

    // A new file gets large pages before its first table: an import appends hundreds of bytes per
    // row, and with 64 KB pages SQLite splits, writes and allocates sixteen times fewer pages than with
    // its default 4 KB (the import of a large statement file is about a fifth faster). Reading whole
    // tables, as the analyses do, is no slower. An existing file keeps its page size.
    if (isNew) db.execIgnore("PRAGMA page_size = 65536");
    // The empty file of a build is written to disk as a whole before it is put in place (see
    // store/DataDbBuild.h): its tables are made as the readers write their rows, without waiting for
    // the disk after each step. Nothing was in it that a crash could lose.
    if (emptyFile) prepareImportConnection(db);
    // A table that cannot be made is skipped and the next one still made; the import that needs it
    // then fails with the database's own message. A table the system refused to write (a full disk,
    // a file-size limit) is the failure to make the database.
    std::string refused;
    const auto create = [&](const char* sql) {
        try {
            db.exec(sql);
        } catch (const DbError& e) {
            if (e.writeRefused() && refused.empty()) refused = e.what();
        }
    };
    try {
        Transaction t(db);
        if (!hasGeneriek) create(kCreateGeneriek);
        if (!hasTransactions) create(kCreateTransactions);
        if (!hasBalansen) create(kCreateBalansen);
        if (refused.empty()) t.commit();
    } catch (const DbError& e) {
        if (e.writeRefused() && refused.empty()) refused = e.what();
        if (refused.empty()) Platform::logDatabaseError("CreateDatabase", e.what());
    }
    refusalOut = refused;
    if (!refused.empty())
        return tekst(TextId::CreatingTheDatabaseFailed, "Fout met aanmaken database. Fout : %1", {refused});
    return {};
}

bool bBestaatKOLOM(const std::string& table, const std::string& column, const std::filesystem::path& fDatabase) {
    try {
        if (!std::filesystem::exists(fDatabase)) return false;
        Db db(fDatabase.string());
        for (const auto& name : db.columnNames(table))
            if (textEquals(name, column)) return true;
    } catch (const std::exception& e) {
        Platform::logDatabaseError("bBestaatKOLOM", e.what());
    }
    return false;
}

void UPDATEbankDB(const std::filesystem::path& fDatabase) {
    struct Group {
        const char* firstColumn;
        std::vector<const char*> statements;
    };
    static const std::vector<Group> groups = {
        {"InstdAmt",
         {"ALTER TABLE Transactions ADD COLUMN InstdAmt REAL;", "ALTER TABLE Transactions ADD COLUMN SrcCcy TEXT;",
          "ALTER TABLE Transactions ADD COLUMN TrgtCcy TEXT;", "ALTER TABLE Transactions ADD COLUMN UnitCcy TEXT;",
          "ALTER TABLE Transactions ADD COLUMN XchgRate REAL;",
          "ALTER TABLE Transactions ADD COLUMN PrtryAmtTp TEXT;"}},
        {"BtchPmtInfId",
         {"ALTER TABLE Transactions ADD COLUMN BtchPmtInfId TEXT;",
          "ALTER TABLE Transactions ADD COLUMN BtchNbOfTxs INTEGER;",
          "ALTER TABLE Transactions ADD COLUMN BtchTtlAmt REAL;",
          "ALTER TABLE Transactions ADD COLUMN BtchCdtDbtInd TEXT;"}},
        {"RmtInfRef",
         {"ALTER TABLE Transactions ADD COLUMN RmtInfRef TEXT;",
          "ALTER TABLE Transactions ADD COLUMN AddtlRmtInf TEXT;"}},
    };
    try {
        std::error_code ec;
        if (!std::filesystem::exists(fDatabase, ec)) return;
        Db db(fDatabase.string());
        // A file without a Transactions table is not ours to extend.
        if (!db.tableExists("Transactions")) return;
        const std::vector<std::string> columns = db.columnNames("Transactions");
        for (const auto& group : groups) {
            if (std::any_of(columns.begin(), columns.end(),
                            [&](const std::string& name) { return textEquals(name, group.firstColumn); }))
                continue;
            Transaction t(db);
            for (const char* sql : group.statements) db.execIgnore(sql);
            t.commit();
        }
    } catch (const std::exception& e) {
        Platform::logDatabaseError("UPDATEbankDB", e.what());
    } catch (...) {
        Platform::logUnexpectedError("UPDATEbankDB", "unknown error");
    }
}

// ---------------------------------------------------------------- facts

void SetBANKalgemeen(Db& db, const std::string& key, const std::string& value) {
    try {
        Statement del = db.prepare("DELETE FROM Generiek WHERE veld = ?");
        del.bind(1, key);
        del.run();
    } catch (const DbError& e) {
        if (e.writeRefused()) throw;
        Platform::logDatabaseError("SetBANKalgemeen", e.what());
    }
    try {
        Statement ins = db.prepare("INSERT INTO Generiek (veld, info) VALUES (?, ?)");
        ins.bind(1, key);
        ins.bind(2, value);
        ins.run();
    } catch (const DbError& e) {
        if (e.writeRefused()) throw;
        Platform::logDatabaseError("SetBANKalgemeen", e.what());
    }
}

void SetBANKalgemeen(const std::string& key, const std::string& value, const std::filesystem::path& fDatabase,
                     Durability durability) {
    try {
        if (!std::filesystem::exists(fDatabase)) return;
        Db db(fDatabase.string());
        if (durability == Durability::WithBuild) prepareImportConnection(db);
        SetBANKalgemeen(db, key, value);
    } catch (const std::exception& e) {
        Platform::logDatabaseError("SetBANKalgemeen", e.what());
    }
}

namespace {

// The fact of one key: its value when Generiek holds exactly one row for it, else empty.
std::string factOf(Statement& st, const std::string& key) {
    st.reset();
    st.bind(1, key);
    if (!st.step()) return {};
    std::string value = st.getText(0);
    if (st.step()) return {};
    return value;
}

}  // namespace

std::string sGetBANKalgemeen(const std::string& key, const std::filesystem::path& fDatabase) {
    return sGetBANKalgemeen(std::vector<std::string>{key}, fDatabase).front();
}

std::vector<std::string> sGetBANKalgemeen(const std::vector<std::string>& keys, const std::filesystem::path& fDatabase) {
    std::vector<std::string> values(keys.size());
    try {
        if (!std::filesystem::exists(fDatabase)) return values;
        Db db(fDatabase.string(), std::string(), OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT info FROM Generiek WHERE veld = ?");
        for (std::size_t i = 0; i < keys.size(); ++i) values[i] = factOf(st, keys[i]);
    } catch (const std::exception&) {
        // What was read stays; a fact that could not be read is empty, as for a single key.
    }
    return values;
}

std::string sFileFactKey(std::int64_t position) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "FILE%03lld", static_cast<long long>(position));
    return buffer;
}

std::string formatFactAmount(double value) {
    // Two decimals with "." whatever the locale; a value that rounds to zero has no minus sign.
    return formatFixed(value, 2);
}

}  // namespace CAMTMT940
