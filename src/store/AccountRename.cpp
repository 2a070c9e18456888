/*
 * Reads the distinct account identifiers of a data set and replaces one of them in the SQLite
 * tables that hold it. Both database functions open their own connection and turn exceptions into
 * a message in their result, so a caller checks the result instead of catching. The rename runs in
 * one transaction, with renamedAccountList working out the new text of the account list facts.
 */
#include "store/AccountRename.h"

#include <system_error>
#include <utility>

#include "core/Db.h"
#include "core/Text.h"
#include "store/DataSetWork.h"

namespace fs = std::filesystem;

namespace AccountRename {

Accounts listAccounts(const fs::path& dataFile) {
    Accounts result;
    std::error_code ec;
    if (!fs::is_regular_file(dataFile, ec)) return result;
    try {
        Db db(dataFile.string(), std::string(), OpenMode::ReadOnly);
        auto st = db.prepare("SELECT DISTINCT StmtIBAN FROM Transactions");
        while (st.step()) result.ids.push_back(st.getText(0));
    } catch (const std::exception& e) {
        // Rows read before the failure are dropped, so a partial list is never returned along with
        // an error.
        result.ids.clear();
        result.error = e.what();
    }
    return result;
}

std::string renamedAccountList(const std::string& fact, const std::string& oldId, const std::string& newId) {
    // Tested before splitting, because an oldId that itself contains " | " could never equal a
    // single part.
    if (fact == oldId) return newId;
    std::vector<std::string> parts = split(fact, " | ");
    // Whole parts are compared: renaming A to C turns "A | AB | A" into "C | AB | C".
    for (auto& part : parts)
        if (part == oldId) part = newId;
    return join(parts, " | ");
}

Result renameAccount(const fs::path& dataFile, const std::string& oldId, const std::string& newId) {
    std::error_code ec;
    if (!fs::is_regular_file(dataFile, ec)) return {};
    try {
        Db db(dataFile.string(), std::string(), OpenMode::ReadWrite);
        Transaction tx(db, true);
        int changedRows = 0;
        for (const char* sql : {"UPDATE Transactions SET StmtIBAN = ? WHERE StmtIBAN = ?",
                                "UPDATE Balansen SET StmtIBAN = ? WHERE StmtIBAN = ?"}) {
            auto st = db.prepare(sql);
            st.bind(1, newId).bind(2, oldId);
            st.run();
            // Counts the rows of both tables; the mark below is set only when at least one of them
            // matched.
            changedRows += db.changes();
        }
        // The changes are collected first and written after the query has ended, so the SELECT
        // does not run over rows that are being updated.
        std::vector<std::pair<std::string, std::string>> facts;  // (old value, new value)
        {
            auto st = db.prepare("SELECT info FROM Generiek WHERE veld = 'IBAN'");
            while (st.step()) {
                const std::string value = st.getText(0);
                const std::string renamed = renamedAccountList(value, oldId, newId);
                if (renamed != value) facts.emplace_back(value, renamed);
            }
        }
        for (const auto& [before, after] : facts) {
            // Matching on the old value changes all IBAN facts with that same text at once; a
            // repeated pair then finds nothing left to do.
            auto st = db.prepare("UPDATE Generiek SET info = ? WHERE veld = 'IBAN' AND info = ?");
            st.bind(1, after).bind(2, before);
            st.run();
        }
        // Statement files cannot give a rename back.
        if (changedRows > 0 && newId != oldId) DataSetWork::mark(db, DataSetWork::Work::AccountsRenamed);
        // The mark is written before the commit, so it is stored together with the rename or not
        // at all.
        tx.commit();
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return {};
}

}  // namespace AccountRename
