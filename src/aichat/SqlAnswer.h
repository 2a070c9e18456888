#pragma once
// The SQL of an AI answer (or of a history entry) run into a result table, and the three texts that
// set the chat up for the kind of data it talks about.
//
// The query runs on a read-only connection to data.sqlite (never created by the open), as exactly
// one statement that SQLite itself calls read-only (where it ends is the parser's judgement; comments
// and parentheses around the whole query are left out), under an authoriser that allows reading and
// an allow-list of SQL functions only (core, date and time, maths, aggregates, JSON, random() and the
// table generate_series): the textual check before it is no longer the only guard. What a query may
// cost is bounded (QueryLimits): it stops at a time limit, no text or blob it makes while it runs may
// pass four times the value cap, SQLite's own memory for it (sorting, grouping, the values it makes)
// has a budget, a value over the cap is not kept (its cell holds the notice "value of 70 MB left
// out"), and the result keeps at most a number of rows and a number of bytes (the answer says when
// it was cut). Each type letter gives its column's code; a leading "Z" makes the first column the row
// tag.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    bool interrupted() const { return interrupted_.load(); }
    // Set once interrupt() was called; the running query's connection checks it as it goes.
    const std::atomic<bool>* flag() const { return &interrupted_; }

private:
    friend class CancelScope;
    mutable std::mutex mutex_;
    Db* running_ = nullptr;
    std::atomic<bool> interrupted_{false};
};

// What one query may cost.
struct QueryLimits {
    std::chrono::milliseconds timeLimit{30000};  // setting AIQueryTimeLimit (seconds)
    std::int64_t maxRows = 1000000;              // rows kept; the rest is cut off
    int maxValueBytes = 64 * 1024 * 1024;        // the largest text or blob a kept value may be
    // The result kept: its texts and four bytes a cell (what the table holds them in); the rows that
    // do not fit are cut off. Every column of a million transactions takes about 350 MB.
    std::int64_t maxResultBytes = 512LL * 1024 * 1024;
    // The memory SQLite may take for the query while it runs; a query that needs more is stopped.
    std::int64_t maxWorkingBytes = 1024LL * 1024 * 1024;
    // The largest text or blob the query may make while it runs: four times the cap (a larger one
    // stops the query), so that a value somewhat over the cap is left out with a notice.
    int workingValueBytes() const;
};

// The notice a cell holds in place of a value of `bytes` over the cap: "value of 70 MB left out".
std::string leftOutNotice(std::size_t bytes);

// One query of the AI at a time in the whole program (the chat and every history window): take()
// answers a turn while none is held, else nullptr. The turn ends when the last copy is dropped.
class QueryTurn {
public:
    static std::shared_ptr<QueryTurn> take();
    static bool held();
    ~QueryTurn();
    QueryTurn(const QueryTurn&) = delete;
    QueryTurn& operator=(const QueryTurn&) = delete;

private:
    QueryTurn() = default;
};

struct SqlAnswer {
    std::shared_ptr<Dataset> table;  // always set; empty when the query did not run
    bool ok = false;
    bool cut = false;             // the query returned more rows than QueryLimits::maxRows, or more bytes
    std::int64_t cutAtBytes = 0;  // when cut for QueryLimits::maxResultBytes: that budget
    std::string error;            // why the query did not run (empty when ok)
};

// The line that says the answer's result was cut: at the byte budget ("cut off at 512 MB"), else
// after its rows.
std::string cutNotice(const SqlAnswer& answer);

// The SQL functions a query of the AI may call.
const std::vector<std::string>& allowedFunctions();

// Runs the query with the type letters. rowidFirst makes the first column the row tag whatever the
// letters say. A blank query gives an empty table without an error. A query stopped by the time
// limit, refused for a function, or out of memory is not ok, with the reason in `error`.
SqlAnswer runSqlAnswer(const std::string& sql, const std::string& types, bool rowidFirst, QueryCancel* cancel = nullptr,
                       const QueryLimits& limits = {});

// The same, as the result windows want it: the table alone (empty when the query could not run).
std::shared_ptr<Dataset> SQLNaarDataSet(const std::string& sql, const std::string& types, bool rowidFirst);

}  // namespace aichat
