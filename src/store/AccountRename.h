#pragma once
// The accounts of the current data set (distinct StmtIBAN of Transactions) and giving one of them
// a new identifier in data.sqlite.

#include <filesystem>
#include <string>
#include <vector>

namespace AccountRename {

struct Accounts {
    std::vector<std::string> ids;  // in the order the database returns them
    std::string error;             // the database's message when the query failed
};
// "SELECT DISTINCT StmtIBAN FROM Transactions". No file: empty, no error.
Accounts listAccounts(const std::filesystem::path& dataFile);

// The account list fact after a rename: the whole value when it equals oldId, otherwise each of
// its " | " parts that equals oldId (letter for letter).
std::string renamedAccountList(const std::string& fact, const std::string& oldId, const std::string& newId);

struct Result {
    bool ok = true;
    std::string message;  // the database's message when it failed
};
// In one transaction: StmtIBAN of Transactions and Balansen from oldId to newId, and the fact
// IBAN of Generiek renamed by renamedAccountList. On failure everything is rolled back. No file:
// nothing to do (ok).
Result renameAccount(const std::filesystem::path& dataFile, const std::string& oldId, const std::string& newId);

}  // namespace AccountRename
