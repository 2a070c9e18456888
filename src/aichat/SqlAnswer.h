#pragma once
// The SQL of an AI answer (or of a history entry) run into a result table, and the three texts that
// set the chat up for the kind of data it talks about.
//
// The query runs on a read-only connection to data.sqlite (never created by the open), as exactly
// one statement that SQLite itself calls read-only, under an authoriser that allows reading only:
// the textual check before it is no longer the only guard. Each type letter gives its column's
// code; a leading "Z" makes the first column the row tag.

#include <memory>
#include <mutex>
#include <string>

#include "store/Dataset.h"

class Db;

namespace DatachatPoperties {

extern std::string sCHATstartVraag;
extern std::string sCHATprefix;
extern std::string sCHATfileType;

}  // namespace DatachatPoperties

namespace aichat {

// Lets another thread interrupt a running query (closing the chat or history window).
class QueryCancel {
public:
    void interrupt();
    bool interrupted() const;

private:
    friend class CancelScope;
    mutable std::mutex mutex_;
    Db* running_ = nullptr;
    bool interrupted_ = false;
};

struct SqlAnswer {
    std::shared_ptr<Dataset> table;  // always set; empty when the query did not run
    bool ok = false;
    std::string error;  // why the query did not run (empty when ok)
};

// Runs the query with the type letters. rowidFirst makes the first column the row tag whatever the
// letters say. A blank query gives an empty table without an error.
SqlAnswer runSqlAnswer(const std::string& sql, const std::string& types, bool rowidFirst,
                       QueryCancel* cancel = nullptr);

// The same, as the result windows want it: the table alone (empty when the query could not run).
std::shared_ptr<Dataset> SQLNaarDataSet(const std::string& sql, const std::string& types, bool rowidFirst);

}  // namespace aichat
