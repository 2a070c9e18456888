#pragma once
// The data database "data.sqlite": its schema, creation and upgrade, and the key/value facts of the
// imported data set (table Generiek).
//
// Every operation opens its own connection to the file it is given and closes it before it returns;
// no connection stays open between operations. The file is opened without a key.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <string_view>

class Db;

namespace CAMTMT940 {

// The child "data.sqlite" of DECLenFUNCT::fappDATA.
std::filesystem::path dataDbPath();

// The 52 columns of Transactions, in the order of a newly created file. Readers build their INSERT
// from this list (column names are fixed, values are bound).
inline constexpr std::array<std::string_view, 52> kTransactionColumns = {
    "MsgId",        "CreDtTm",          "Nm",
    "StmtId",       "StmtElctrncSeqNb", "StmtCreDtTm",
    "StmtIBAN",     "StmtCcy",          "StmtBIC",
    "NTRYcount",    "NtryRef",          "Amt",
    "CdtDbtInd",    "BookgDt",          "ValDt",
    "DomnCd",       "FmlyCd",           "SubFmlyCd",
    "AddtlNtryInf", "PrtryCd",          "PrtryIssr",
    "RefsMsgId",    "RefsAcctSvcrRef",  "RefsEndToEndId",
    "RefsMndtId",   "AmtDtlsAmt",       "RmtInfRef",
    "AddtlRmtInf",  "PartyType",        "PartyNm",
    "PartyIBAN",    "PartyBIC",         "PartyCtry",
    "PartyAdress",  "PartyUltmtNm",     "Ustrd",
    "Details",      "InitgPtyNm",       "PmtInfId",
    "PrtryTp",      "PrvtId",           "InstdAmt",
    "SrcCcy",       "TrgtCcy",          "UnitCcy",
    "XchgRate",     "PrtryAmtTp",       "BtchPmtInfId",
    "BtchNbOfTxs",  "BtchTtlAmt",       "BtchCdtDbtInd",
    "FileName",
};

// The 9 columns of Balansen, in order.
inline constexpr std::array<std::string_view, 9> kBalansenColumns = {
    "StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId", "StmtElctrncSeqNb", "FileName",
};

// 0-based position of a Transactions column in kTransactionColumns (exact name), -1 when unknown.
int transactionColumnIndex(std::string_view name);

// "INSERT INTO Transactions (MsgId, ..., FileName) VALUES (?, ..., ?)": 52 parameters in the order
// of kTransactionColumns.
const std::string& insertTransactionSql();
// "INSERT INTO Balansen (StmtIBAN, ..., FileName) VALUES (?, ..., ?)": 9 parameters in column order.
const std::string& insertBalansenSql();

// The CREATE statements of the three base tables, verbatim.
extern const char* const kCreateGeneriek;
extern const char* const kCreateTransactions;
extern const char* const kCreateBalansen;

// Settings of a reader's own connection while an import fills the data database it has just
// created (a new data database is built beside the open one and put in its place only when complete,
// see store/DataDbBuild.h). Syncing to disk is switched off for this connection only: a file whose
// reading fails is still rolled back whole (the rollback journal stays on), and should the program
// stop half-way, the half-built file is never the data set; the next run removes it. The build is
// written to disk as a whole before it takes the place of the open data set.
void prepareImportConnection(Db& db);

// Creates the folder of fDatabase and the file when they are missing, then creates (in one
// transaction) those of Generiek, Transactions and Balansen that the file lacks.
// Answers an empty text when done (also when a later connection fails: the tables are then simply
// missing), or the message to show when the file cannot be created:
// the language table's "Fout met aanmaken database. Fout : %1" with the database's message. A folder that cannot be
// created throws std::filesystem::filesystem_error.
std::string CreateDatabase(const std::filesystem::path& fDatabase);
// The same; when the system refused a write (a full disk, a file-size limit) `refusal` also gets its
// reason in words, as the command line tells it in a sentence of its own.
std::string CreateDatabase(const std::filesystem::path& fDatabase, std::string& refusal);

// True when the table of the data database has a column of that name (names compared by the
// system's text equality). False when the file cannot be opened or the table does not exist.
bool bBestaatKOLOM(const std::string& table, const std::string& column,
                   const std::filesystem::path& fDatabase = dataDbPath());

// Brings an existing data database up to the current columns of Transactions (three groups of
// ALTER TABLE, each decided by its first column). Does nothing when the file does not exist or
// cannot be opened; never throws.
void UPDATEbankDB(const std::filesystem::path& fDatabase = dataDbPath());

// ---------------------------------------------------------------- facts (table Generiek)

// When a connection that writes to the data database has its writes on disk: at each commit (a
// data set in use), or only when the whole file is synced by the build it belongs to
// (store/DataDbBuild.h), which happens before the file becomes the data set; the connection then
// is prepared as an import's (prepareImportConnection).
enum class Durability { EachCommit, WithBuild };

// Stores one fact: deletes every row of the key, then inserts (key, value). Does nothing when the
// database cannot be opened; failures are ignored.
void SetBANKalgemeen(const std::string& key, const std::string& value,
                     const std::filesystem::path& fDatabase = dataDbPath(),
                     Durability durability = Durability::EachCommit);
// The same on an open connection, inside whatever transaction the caller holds (several facts,
// one commit). A write the system refused (DbError::writeRefused: a full disk) throws, as the
// caller's transaction is then gone; other failures are logged and ignored.
void SetBANKalgemeen(Db& db, const std::string& key, const std::string& value);

// The value of the key when exactly one row holds it; empty text otherwise (no row, several rows,
// no database, failed query).
std::string sGetBANKalgemeen(const std::string& key, const std::filesystem::path& fDatabase = dataDbPath());
// The same for several keys read through one connection, in the order asked (the status line and
// the main filter's accounts and period read five facts at every refresh).
std::vector<std::string> sGetBANKalgemeen(const std::vector<std::string>& keys,
                                          const std::filesystem::path& fDatabase = dataDbPath());

// Key of the per-file fact of the file at a 0-based position of the batch: "FILE" + 3 digits.
std::string sFileFactKey(std::int64_t position);

// An amount as a stored fact: two decimals, "." as decimal mark, no grouping ("1234.50", "0.00").
std::string formatFactAmount(double value);

}  // namespace CAMTMT940
