#include "aichat/SqlAnswer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "aichat/ChatTranscript.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/SqlText.h"
#include "core/Text.h"
#include "store/DataDb.h"

namespace DatachatPoperties {

std::string sCHATstartVraag;
std::string sCHATprefix;
std::string sCHATfileType;

}  // namespace DatachatPoperties

namespace aichat {

namespace {

constexpr const char* kAnswerErrors = "er is geen data ingelezen\nde query wijzigt de database";
constexpr const char* kLimitErrors =
    "de query liep langer dan de tijdslimiet van %1 seconden en is gestopt\nde functie %1 is niet toegestaan in "
    "een query van de AI\nniet genoeg geheugen voor de query: %1";
enum class LimitError { Time, Function, Memory };

// The refusal of a statement that would change the database (its text is already the program's).
struct ChangesData : DbError {
    using DbError::DbError;
};

std::string limitError(LimitError which, const std::string& detail) {
    return tekstRegel(TextId::TheQueryRanLonger, static_cast<std::size_t>(which), kLimitErrors, {detail});
}

std::atomic<bool> turnHeld{false};

// The most the result table spends on a cell besides its text (CellStore: a 32-bit end offset on a
// wide page, about a byte and a third on a narrow one).
constexpr std::size_t kCellBytes = sizeof(std::uint32_t);
// The most address room a result reserves at once (backed only as it is written).
constexpr std::int64_t kReservedResultBytes = 1LL << 30;

// Whole megabytes (rounded) in the interface language's number form.
std::string megabytes(std::int64_t bytes) {
    return numbertext::shown(std::round(static_cast<double>(bytes) / (1024.0 * 1024.0)), 0);
}

std::string workingMemoryExceeded(std::int64_t budget) {
    return tekst(TextId::TheQueryNeededMore, "de query had meer dan %1 MB werkgeheugen nodig", {megabytes(budget)});
}

}  // namespace

int QueryLimits::workingValueBytes() const {
    const long long four = 4LL * maxValueBytes;
    return four > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(four);
}

std::string leftOutNotice(std::size_t bytes) {
    const std::size_t megabytes = (bytes + 512 * 1024) / (1024 * 1024);
    return tekst(TextId::ValueOf1MB, "waarde van %1 MB weggelaten", {numbertext::shownCount(static_cast<std::int64_t>(megabytes))});
}

std::string cutNotice(const SqlAnswer& answer) {
    if (answer.cutAtBytes > 0)
        return tekst(TextId::TheResultWasCut_1320, "Het resultaat is afgekapt bij %1 MB; de query gaf meer.",
                     {megabytes(answer.cutAtBytes)});
    return tekst(TextId::TheResultWasCut, "Het resultaat is afgekapt na %1 regels; de query gaf er meer.",
                 {numbertext::shownCount(answer.table ? answer.table->rowcount : 0)});
}

std::shared_ptr<QueryTurn> QueryTurn::take() {
    bool expected = false;
    if (!turnHeld.compare_exchange_strong(expected, true)) return nullptr;
    return std::shared_ptr<QueryTurn>(new QueryTurn());
}

bool QueryTurn::held() { return turnHeld.load(); }

QueryTurn::~QueryTurn() { turnHeld = false; }

const std::vector<std::string>& allowedFunctions() {
    static const std::vector<std::string> names = {
        // core
        "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "if", "ifnull", "iif", "instr",
        "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif", "octet_length", "printf",
        "quote", "random", "replace", "round", "rtrim", "sign", "soundex", "substr", "substring", "trim", "typeof",
        "unhex", "unicode", "unlikely", "upper",
        // date and time
        "date", "time", "datetime", "julianday", "unixepoch", "strftime", "timediff", "current_date", "current_time",
        "current_timestamp",
        // maths
        "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees", "exp",
        "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh", "sqrt", "tan",
        "tanh", "trunc",
        // aggregates and window functions
        "avg", "count", "group_concat", "string_agg", "sum", "total", "row_number", "rank", "dense_rank",
        "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value", "last_value", "nth_value",
        // JSON
        "json", "json_array", "json_array_length", "json_extract", "json_insert", "json_object", "json_patch",
        "json_quote", "json_remove", "json_replace", "json_set", "json_type", "json_valid", "json_group_array",
        "json_group_object", "json_each", "json_tree", "->", "->>"};
    return names;
}

// Registers the running connection with a QueryCancel for the lifetime of one query.
class CancelScope {
public:
    CancelScope(QueryCancel* cancel, Db& db) : cancel_(cancel) {
        if (!cancel_) return;
        std::lock_guard lock(cancel_->mutex_);
        cancel_->running_ = &db;
        if (cancel_->interrupted_) db.interrupt();
    }
    ~CancelScope() {
        if (!cancel_) return;
        std::lock_guard lock(cancel_->mutex_);
        cancel_->running_ = nullptr;
    }

private:
    QueryCancel* cancel_;
};

void QueryCancel::interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    if (running_) running_->interrupt();
}

SqlAnswer runSqlAnswer(const std::string& sql, const std::string& types, bool rowidFirst, QueryCancel* cancel,
                       const QueryLimits& limits) {
    SqlAnswer answer;
    answer.table = std::make_shared<Dataset>();
    if (trim(sql).empty()) {
        answer.ok = true;
        return answer;
    }
    const std::filesystem::path file = CAMTMT940::dataDbPath();
    std::error_code ec;
    if (DECLenFUNCT::fappDATA.empty() || !std::filesystem::is_regular_file(file, ec)) {
        answer.error = tekstRegel(TextId::NoDataHasBeen, 0, kAnswerErrors);
        return answer;
    }
    std::string letters = types;
    if (startsWith(letters, "Z")) {
        letters.erase(0, 1);
        rowidFirst = true;
    }
    Db::FunctionList functions{allowedFunctions(), {}};
    Db::StopRule stop;
    stop.deadline = std::chrono::steady_clock::now() + limits.timeLimit;
    stop.stop = cancel ? cancel->flag() : nullptr;
    // SQLite's memory for the query counts from here, on this thread, until the answer is made.
    MemoryBudget working(limits.maxWorkingBytes);
    try {
        // A sort of many rows goes in pieces, so that the time limit and a cancel stop it too.
        Db db(file.string(), "", OpenMode::ReadOnly, TempData::InMemoryFiles);
        db.allowReadingOnly(&functions);
        db.limitValueLength(limits.workingValueBytes());
        db.addSeriesTable();
        db.stopBy(&stop);
        CancelScope scope(cancel, db);
        Statement st = db.prepareSingle(std::string(sqltext::withoutOuterParentheses(sql)));
        if (!st.readOnly()) throw ChangesData(tekstRegel(TextId::NoDataHasBeen, 1, kAnswerErrors), 8);
        Dataset& table = *answer.table;
        table.clear();
        const int first = rowidFirst ? 1 : 0;
        const int n = st.columnCount() - first;
        if (n <= 0) {
            answer.ok = true;
            return answer;
        }
        for (int i = 0; i < n; ++i) {
            const char letter =
                static_cast<std::size_t>(i) < letters.size()
                    ? static_cast<char>(toupper(static_cast<unsigned char>(letters[static_cast<std::size_t>(i)])))
                    : 'S';
            table.AddHead(st.columnName(i + first), Dataset::typeFromLetter(letter));
        }
        const int columns = st.columnCount();
        // The cells grow up to the budget in one reserved region that is backed only as it is written,
        // so that a large cell does not move the cells before it and leave their old copy behind.
        table.sData.reserve(
            0, static_cast<std::size_t>(std::clamp<std::int64_t>(limits.maxResultBytes, 0, kReservedResultBytes)));
        // One row's cells as they will be kept: the value, or the notice in place of a value over
        // the cap. A row is kept whole or not at all.
        std::vector<std::string_view> cells(static_cast<std::size_t>(columns));
        std::vector<std::string> notices(static_cast<std::size_t>(columns));
        std::int64_t rows = 0, keptBytes = 0;
        while (st.step()) {
            if (rows == limits.maxRows) {
                answer.cut = true;
                break;
            }
            std::int64_t rowBytes = 0;
            for (int c = 0; c < columns; ++c) {
                const auto at = static_cast<std::size_t>(c);
                cells[at] = st.textView(c);
                if (c >= first && cells[at].size() > static_cast<std::size_t>(limits.maxValueBytes)) {
                    notices[at] = leftOutNotice(cells[at].size());
                    cells[at] = notices[at];
                }
                rowBytes += static_cast<std::int64_t>(cells[at].size() + kCellBytes);
            }
            if (keptBytes + rowBytes > limits.maxResultBytes) {
                answer.cut = true;
                answer.cutAtBytes = limits.maxResultBytes;
                break;
            }
            keptBytes += rowBytes;
            ++rows;
            if (rowidFirst) table.sRowtag.emplace_back(cells[0]);
            for (int c = first; c < columns; ++c) table.appendCell(cells[static_cast<std::size_t>(c)]);
        }
        table.colcount = n;
        table.updateRowcount();
        table.bRowtag = rowidFirst;
        answer.ok = true;
    } catch (const ChangesData& e) {
        answer.table = std::make_shared<Dataset>();
        answer.error = e.what();
    } catch (const DbError& dbError) {
        answer.table = std::make_shared<Dataset>();
        // SQLite's message may quote a value of the query whole (a token of megabytes): it is kept and
        // shown cut to a readable size, as every text of the service is.
        const std::string reason = readableText(dbError.what());
        const int primary = dbError.code() & 0xFF;
        const bool stopped = primary == 9;  // SQLITE_INTERRUPT
        if (!functions.refused.empty())
            answer.error = limitError(LimitError::Function, readableText(functions.refused));
        else if (stopped && !(cancel && cancel->interrupted()) && std::chrono::steady_clock::now() >= stop.deadline)
            answer.error = limitError(LimitError::Time, numbertext::shownCount((limits.timeLimit.count() + 999) / 1000));
        else if (primary == 7 && working.exceeded())  // SQLITE_NOMEM for the query's budget
            answer.error = limitError(LimitError::Memory, workingMemoryExceeded(limits.maxWorkingBytes));
        else if (primary == 7 || primary == 18)  // SQLITE_NOMEM, SQLITE_TOOBIG
            answer.error = limitError(LimitError::Memory, reason);
        else if (primary == 23)  // SQLITE_AUTH: the authoriser refused a step of the query
            answer.error = tekst(TextId::TheQueryAsksFor, "de query vraagt iets wat een query van de AI niet mag (%1)",
                                 {reason});
        else
            answer.error = tekst(TextId::TheDatabaseRefusedThe, "de database weigerde de query (%1)", {reason});
    } catch (const std::bad_alloc& e) {
        answer.table = std::make_shared<Dataset>();
        answer.ok = false;
        answer.cut = false;
        answer.error = limitError(LimitError::Memory, e.what());
    }
    return answer;
}

std::shared_ptr<Dataset> SQLNaarDataSet(const std::string& sql, const std::string& types, bool rowidFirst) {
    return runSqlAnswer(sql, types, rowidFirst).table;
}

}  // namespace aichat
