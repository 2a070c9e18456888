#include "analyses/FilterQuery.h"

#include "core/Language.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <thread>

#include "core/Db.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "store/Dataset.h"
#include "store/PagedRows.h"

namespace FilterQuery {

std::string escapeSQL(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::string splitwaarde(std::string_view value) {
    // An empty value is one empty item: "gelijk aan" with nothing typed compares with the empty text.
    std::string out;
    out.reserve(value.size() + 8);
    out += '\'';
    for (char c : value) {
        if (c == '|')
            out += "', '";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string sColnaam(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x80) {
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ')
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A character outside ASCII is dropped whole, all of its bytes.
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::size_t j = i + 1;
        while (j < value.size() && j < i + n && (static_cast<unsigned char>(value[j]) & 0xC0) == 0x80) ++j;
        i = j;
    }
    return out;
}

std::string Repeat(std::string_view piece, std::int64_t count) {
    if (count <= 0 || piece.empty()) return {};
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(count));
    // Doubling: about log2(count) appends.
    out.assign(piece);
    const std::size_t want = piece.size() * static_cast<std::size_t>(count);
    while (out.size() * 2 <= want) out += out;
    out.append(out, 0, want - out.size());
    return out;
}

std::string resolveTable(std::string_view name) {
    for (const char* t : {"Transactions", "Balansen"})
        if (textEquals(name, t)) return t;
    return {};
}

bool numberField(std::string_view field) {
    for (const char* f : {"Amt", "AmtDtlsAmt", "InstdAmt", "XchgRate", "BtchTtlAmt", "NTRYcount", "BtchNbOfTxs"})
        if (textEquals(field, f)) return true;
    return false;
}

namespace {

std::size_t utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The real spelling of a column, or empty when the table has no such column.
std::string resolve(std::string_view name, const std::vector<std::string>& columns) {
    if (name.empty()) return {};
    for (const auto& c : columns)
        if (textEquals(c, name)) return c;
    return {};
}

enum class Op { None, In, NotIn, Like, NotLike, Greater, Less };

Op operatorOf(std::string_view caption) {
    // The captions of the operator popup in the four languages, and the earlier German and French
    // spellings without accents, which saved filters and earlier runs may still hold.
    struct Row {
        Op op;
        const char* captions[6];
    };
    static const Row rows[] = {
        {Op::In, {"gelijk aan", "equal to", "gleich", "égal à", "gleich zu", "egal a"}},
        {Op::NotIn, {"ongelijk aan", "not equal to", "ungleich", "différent de", "ungleich zu", "different de"}},
        {Op::Like, {"bevat", "contains", "enthält", "contient", "enthalt", "contient"}},
        {Op::NotLike,
         {"bevat niet", "does not contain", "enthält nicht", "ne contient pas", "enthalt nicht", "ne contient pas"}},
        {Op::Greater, {"groter dan", "greater than", "größer als", "supérieur à", "grosser als", "plus grand que"}},
        {Op::Less, {"kleiner dan", "less than", "kleiner als", "inférieur à", "kleiner als", "moins que"}},
    };
    for (const auto& row : rows)
        for (const char* c : row.captions)
            if (textEquals(caption, c)) return row.op;
    return Op::None;
}

}  // namespace

bool comparesNumbers(std::string_view field, std::string_view caption) {
    const Op op = operatorOf(caption);
    return numberField(field) && op != Op::None && op != Op::Like && op != Op::NotLike;
}

namespace {

char filterLetter(std::string_view field) {
    for (const char* f : {"amnt", "AmtDtlsAmt", "amt"})
        if (textEquals(field, f)) return 'R';
    for (const char* f : {"CreDtTm", "BookgDt", "ValDt"})
        if (textEquals(field, f)) return 'D';
    return 'C';
}

// The reasons a filter cannot be built or run, one list text in the order of this enum.
enum Reason {
    kIncomplete,
    kUnknownField,
    kUnknownOperation,
    kInvalidValue,
    kNoTable,
    kUnknownTable,
    kNoOutputField,
    kNoColumnField,
    kNoRowField,
    kNoValueField,
    kNoDataFile,
    kTableMissing,
    kRunNoTable,
    kRunUnknownTable
};

std::string reason(Reason which, std::string_view arg = {}) {
    return tekstRegel(
        TextId::TheConditionsAreIncomplete, which,
        "De voorwaarden zijn onvolledig.\nOnbekend veld: %1\nOnbekende bewerking: %1\nOngeldige waarde "
        "bij veld %1.\nGeen tabel gekozen.\nOnbekende tabel: %1\nGeen uitvoerveld gekozen.\nGeen "
        "kolomveld gekozen.\nGeen rijveld gekozen.\nGeen waardeveld gekozen.\ner is geen gegevensbestand "
        "(data.sqlite); lees eerst bankbestanden in.\nde tabel %1 ontbreekt in het gegevensbestand.\ngeen tabel "
        "gekozen.\nonbekende tabel %1",
        {arg});
}

// No table named, or the name of one that is not there.
std::string tableReason(const std::string& named) {
    return named.empty() ? reason(kNoTable) : reason(kUnknownTable, named);
}

Built fail(std::string why) {
    Built b;
    b.error = std::move(why);
    return b;
}

// The date columns of the two tables: texts "YYYY-MM-DD" (a date-time begins with one), which a
// comparison orders as texts.
bool dateField(std::string_view field) {
    for (const char* f : {"BookgDt", "ValDt", "CreDtTm", "StmtCreDtTm", "Dt"})
        if (textEquals(field, f)) return true;
    return false;
}

// Whether a value is a date written otherwise than "YYYY-MM-DD": three groups of digits joined by
// "-", "/" or "." ("31-01-2024", "1/31/2024", "2024.01.31", "2024-1-5"). Compared as a text with the
// stored dates it would select other days than the one it names.
bool dateInAnotherForm(std::string_view value) {
    const std::string v = trim(value);
    std::vector<std::size_t> digits;  // the length of each group
    std::string separators;
    std::size_t run = 0;
    for (char c : v) {
        if (c >= '0' && c <= '9') {
            ++run;
        } else if ((c == '-' || c == '/' || c == '.') && run > 0) {
            digits.push_back(run);
            separators += c;
            run = 0;
        } else {
            return false;
        }
    }
    if (run == 0) return false;
    digits.push_back(run);
    if (digits.size() != 3) return false;
    return !(separators == "--" && digits[0] == 4 && digits[1] == 2 && digits[2] == 2);
}

// Whether a list value ("a|b") holds an empty item: an empty value, or "|" at its start, at its end
// or twice in a row.
bool listHasEmptyItem(std::string_view value) {
    return value.empty() || value.front() == '|' || value.back() == '|' || value.find("||") != std::string_view::npos;
}

// " WHERE ..." for the condition rows; false with `error` set when a row cannot be written.
bool appendConditions(const SmartFilterDefinition& def, const std::vector<std::string>& columns, std::string& sql,
                      std::string& error) {
    const auto n = def.condField.size();
    if (def.condOperator.size() != n || def.condValue.size() != n) {
        error = reason(kIncomplete);
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::string field = resolve(def.condField[i], columns);
        if (field.empty()) {
            error = reason(kUnknownField, def.condField[i]);
            return false;
        }
        const Op op = operatorOf(def.condOperator[i]);
        if (op == Op::None) {
            error = reason(kUnknownOperation, def.condOperator[i]);
            return false;
        }
        const std::string& raw = def.condValue[i];
        if (raw.find('\0') != std::string::npos) {
            error = reason(kInvalidValue, field);
            return false;
        }
        // A number field compares numbers: the value is read as the user's language writes numbers
        // (or in the stored form) and written in the stored form, which the column's affinity
        // turns into a number; a value that is no number is told, never compared as text.
        std::string typed = raw;
        if (comparesNumbers(field, def.condOperator[i])) {
            typed.clear();
            for (const std::string& item : split(raw, "|")) {
                const std::string stored = numbertext::typedAsStored(item);
                if (stored.empty()) {
                    error = tekst(TextId::TheValue1For, "De waarde \"%1\" bij veld %2 is geen getal.", {item, field});
                    return false;
                }
                typed += (typed.empty() ? "" : "|") + stored;
            }
        }
        // A date field compares texts "YYYY-MM-DD": a date typed in another form is told, never compared.
        if (dateField(field) && op != Op::Like && op != Op::NotLike) {
            for (const std::string& item : split(raw, "|")) {
                if (dateInAnotherForm(item)) {
                    error = tekst(TextId::TheDate1For, "De datum \"%1\" bij veld %2 staat niet in de vorm JJJJ-MM-DD.",
                                  {item, field});
                    return false;
                }
            }
        }
        const std::string value = escapeSQL(typed);
        const std::string column = quoteIdentifier(field);
        // A field without a value (NULL) looks empty wherever the user sees it, as the empty text
        // does: an empty item of a list stands for both, and "not equal" and "does not contain" keep
        // the rows without a value unless the empty text itself is left out. The column stays bare
        // in the comparisons, so that its affinity still turns a number value into a number.
        const bool emptyItem = op == Op::In || op == Op::NotIn ? listHasEmptyItem(typed) : false;
        sql += i == 0 ? " WHERE " : " AND ";
        switch (op) {
            case Op::In:
                sql += emptyItem ? "(" + column + " IN (" + splitwaarde(value) + ") OR " + column + " IS NULL)"
                                 : column + " IN (" + splitwaarde(value) + ")";
                break;
            case Op::NotIn:
                sql += emptyItem ? column + " NOT IN (" + splitwaarde(value) + ")"
                                 : "(" + column + " IS NULL OR " + column + " NOT IN (" + splitwaarde(value) + "))";
                break;
            case Op::Like: sql += column + " LIKE '%" + value + "%'"; break;
            case Op::NotLike: sql += "IFNULL(" + column + ", '') NOT LIKE '%" + value + "%'"; break;
            case Op::Greater: sql += column + " > '" + value + "'"; break;
            case Op::Less: sql += column + " < '" + value + "'"; break;
            case Op::None: break;
        }
    }
    return true;
}

}  // namespace

Built buildFilter(const SmartFilterDefinition& def, const std::vector<std::string>& columns) {
    const std::string table = resolveTable(def.table);
    if (table.empty()) return fail(tableReason(def.table));
    if (def.fields.empty()) return fail(reason(kNoOutputField));
    Built b;
    b.sql = "SELECT ";
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const std::string field = resolve(def.fields[i], columns);
        if (field.empty()) return fail(reason(kUnknownField, def.fields[i]));
        if (i) b.sql += ", ";
        b.sql += quoteIdentifier(field);
        b.types += filterLetter(field);
    }
    if (table == "Transactions") {
        b.rowSql = b.sql + " FROM " + quoteIdentifier(table) + " WHERE rowid = ?";
        b.rangeSql = "SELECT rowid, " + b.sql.substr(7) + " FROM " + quoteIdentifier(table) +
                     " WHERE rowid BETWEEN ? AND ? ORDER BY rowid";
        b.sql += ", rowid";
        b.rowTags = true;
    }
    b.sql += " FROM " + quoteIdentifier(table);
    if (!appendConditions(def, columns, b.sql, b.error)) return fail(b.error);
    return b;
}

Built buildPivotDistinct(const SmartFilterDefinition& def, const std::vector<std::string>& columns) {
    const std::string table = resolveTable(def.table);
    if (table.empty()) return fail(tableReason(def.table));
    const std::string column = resolve(def.pivotColumn, columns);
    if (column.empty())
        return fail(def.pivotColumn.empty() ? reason(kNoColumnField) : reason(kUnknownField, def.pivotColumn));
    Built b;
    b.sql = "SELECT DISTINCT " + quoteIdentifier(column) + " FROM " + quoteIdentifier(table);
    b.types = "S";
    return b;
}

std::vector<std::string> sortPivotValues(std::vector<std::string> values) {
    std::size_t longest = 0;
    for (const auto& v : values) longest = std::max(longest, utf8Length(v));
    std::vector<std::pair<std::string, std::string>> keyed;  // key, value
    keyed.reserve(values.size());
    for (auto& v : values) {
        const auto pad = static_cast<std::int64_t>(longest - utf8Length(v));
        keyed.emplace_back(Repeat(" ", pad) + v, std::move(v));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return textCompare(a.first, b.first) < 0; });
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (auto& kv : keyed) out.push_back(std::move(kv.second));
    return out;
}

std::string pivotHeading(double value, bool whole) {
    if (whole) return numbertext::shown(value, 0);
    int decimals = 2;
    double scale = 100.0;
    while (decimals < 9 && std::round(value * scale) / scale != value) {
        ++decimals;
        scale *= 10.0;
    }
    return numbertext::shown(value, decimals);
}

namespace {

// The columns of a numeric column field: NULL first (as the empty text sorts first among texts),
// then by value, equal values keeping their order.
std::vector<PivotValue> sortPivotNumbers(std::vector<PivotValue> values) {
    std::stable_sort(values.begin(), values.end(), [](const PivotValue& a, const PivotValue& b) {
        const bool aNull = a.kind == PivotValue::Kind::Null, bNull = b.kind == PivotValue::Kind::Null;
        if (aNull || bNull) return aNull && !bNull;
        return a.number < b.number;
    });
    return values;
}

// A name between double quotes in a select list, every '"' doubled.
std::string quotedName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

}  // namespace

Built buildPivot(const SmartFilterDefinition& def, const std::vector<std::string>& columns,
                 const std::vector<std::string>& values) {
    std::vector<PivotValue> texts;
    texts.reserve(values.size());
    for (const auto& v : values) texts.push_back(PivotValue{v, PivotValue::Kind::Text, 0});
    return buildPivot(def, columns, texts);
}

Built buildPivot(const SmartFilterDefinition& def, const std::vector<std::string>& columns,
                 const std::vector<PivotValue>& values) {
    Built distinct = buildPivotDistinct(def, columns);
    if (!distinct.error.empty()) return distinct;
    const std::string table = resolveTable(def.table);
    const std::string column = resolve(def.pivotColumn, columns);
    const std::string row = resolve(def.pivotRow, columns);
    if (row.empty()) return fail(def.pivotRow.empty() ? reason(kNoRowField) : reason(kUnknownField, def.pivotRow));

    const std::string aggregate = toLowerAscii(def.pivotAggregate);
    const char* function = nullptr;  // nullptr: count
    const char* otherwise = "0";     // averages, lowest and highest ignore the rows of other values
    char letter = 'R';
    bool known = true;
    if (aggregate == "som") {
        function = "SUM";
    } else if (aggregate == "gemiddeld") {
        function = "AVG";
        otherwise = "NULL";
    } else if (aggregate == "hoogste") {
        function = "MAX";
        otherwise = "NULL";
    } else if (aggregate == "laagste") {
        function = "MIN";
        otherwise = "NULL";
    } else if (aggregate == "aantal") {
        letter = 'I';
    } else {
        known = false;  // no value columns at all
    }
    std::string valueField;
    if (known && function) {
        valueField = resolve(def.pivotValue, columns);
        if (valueField.empty())
            return fail(def.pivotValue.empty() ? reason(kNoValueField) : reason(kUnknownField, def.pivotValue));
    }

    Built b;
    b.sql = "SELECT " + quoteIdentifier(row);
    b.types = "S";
    if (known) {
        const std::string quotedColumn = quoteIdentifier(column);
        const std::string quotedValue = function ? quoteIdentifier(valueField) : std::string();
        const std::size_t n = std::min(values.size(), kMaxPivotValues);
        const std::vector<PivotValue> listed(values.begin(), values.begin() + static_cast<long>(n));
        bool numeric = false;
        for (const auto& v : listed) {
            if (v.kind == PivotValue::Kind::Text) {
                numeric = false;
                break;
            }
            if (v.kind != PivotValue::Kind::Null) numeric = true;
        }
        std::vector<PivotValue> ordered;
        if (numeric) {
            ordered = sortPivotNumbers(listed);
        } else {
            std::vector<std::string> texts;
            texts.reserve(listed.size());
            for (const auto& v : listed) texts.push_back(v.text);
            for (auto& t : sortPivotValues(std::move(texts))) ordered.push_back(PivotValue{std::move(t)});
        }
        for (const auto& value : ordered) {
            if (value.text.find('\0') != std::string::npos) continue;  // cannot be written as a literal
            std::string name = numeric && value.kind != PivotValue::Kind::Null
                                   ? pivotHeading(value.number, value.kind == PivotValue::Kind::Whole)
                                   : sColnaam(value.text);
            if (name.empty()) name = "LEEG";
            b.sql += ", ";
            b.sql += function ? function : "SUM";
            b.sql += " (CASE WHEN ";
            b.sql += quotedColumn + " = '" + escapeSQL(value.text) + "' THEN ";
            b.sql += function ? quotedValue : std::string("1");
            b.sql += std::string(" ELSE ") + otherwise + " END) AS " + quotedName(name);
            b.types += letter;
        }
    }
    b.sql += " FROM " + quoteIdentifier(table);
    if (!appendConditions(def, columns, b.sql, b.error)) return fail(b.error);
    b.sql += " GROUP BY " + quoteIdentifier(row);
    return b;
}

namespace {

// SQLite's storage classes (Statement::columnType).
constexpr int kSqliteInteger = 1, kSqliteFloat = 2, kSqliteNull = 5;

PivotValue pivotValue(const Statement& st, int column) {
    PivotValue v;
    const int type = st.columnType(column);
    if (type == kSqliteInteger || type == kSqliteFloat) {
        v.kind = type == kSqliteInteger ? PivotValue::Kind::Whole : PivotValue::Kind::Real;
        v.number = st.getDouble(column);
    } else if (type == kSqliteNull) {
        v.kind = PivotValue::Kind::Null;
    }
    v.text = st.getText(column);
    return v;
}

TaskResult failed(const SmartFilterDefinition& def, const std::string& why) {
    return TaskResult::failed(tekstRegel(TextId::TheSmartFilterFailed, def.pivot ? 1 : 0,
                                         "Smartfilter mislukt: %1\nDraaitabel mislukt: %1", {why}));
}

constexpr int kInterrupted = 9;  // SQLITE_INTERRUPT

// Counts the rows of a statement on a connection of its own while the task copies them, so that the
// counter line gets its total without a second pass over the table before the copy. The count
// publishes the total and phase 2; it stops when the task is cancelled or when finish() is called (the
// copy ended first). A count that stops or fails publishes nothing: the copy then sets the total.
class RowCounter {
public:
    RowCounter(TaskContext& task, const std::filesystem::path& file, const std::string& sql)
        : thread_([&task, file, sql](std::stop_token stop) { count(task, file, sql, stop); }),
          onCancel_(task.stopToken(), CancelCount{&thread_}) {}
    RowCounter(const RowCounter&) = delete;
    RowCounter& operator=(const RowCounter&) = delete;
    ~RowCounter() { finish(); }

    void finish() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
    }

private:
    struct CancelCount {
        std::jthread* thread;
        void operator()() const noexcept { thread->request_stop(); }
    };

    static void count(TaskContext& task, const std::filesystem::path& file, const std::string& sql,
                      const std::stop_token& stop) {
        try {
            Db db(file.string(), std::string(), OpenMode::ReadOnly);
            db.setBusyTimeout(5000);
            db.stopWhen(&stop);
            Statement count = db.prepare("SELECT COUNT(*) FROM (" + sql + ")");
            if (count.step() && !stop.stop_requested()) {
                task.status.total.store(count.getInt64(0));
                task.status.phase.store(2);
            }
            db.stopWhen(nullptr);
        } catch (const DbError&) {
            // Stopped, or the count failed: the copy's own count stands.
        }
    }

    std::jthread thread_;
    std::stop_callback<CancelCount> onCancel_;
};

}  // namespace

TaskResult run(TaskContext& task) {
    const SmartFilterDefinition& def = task.in.filter;
    const std::string table = resolveTable(def.table);
    if (table.empty())
        return failed(def, def.table.empty() ? reason(kRunNoTable) : reason(kRunUnknownTable, def.table));
    std::error_code ec;
    if (task.in.dataDb.empty() || !std::filesystem::is_regular_file(task.in.dataDb, ec))
        return failed(def, reason(kNoDataFile));
    try {
        Db db(task.in.dataDb.string(), std::string(), OpenMode::ReadOnly);
        db.setBusyTimeout(5000);
        const std::vector<std::string> columns = db.columnNames(table);
        if (columns.empty()) return failed(def, reason(kTableMissing, table));
        auto watch = task.watch(db);

        Built built;
        if (def.pivot) {
            Built distinct = buildPivotDistinct(def, columns);
            if (!distinct.error.empty()) return failed(def, distinct.error);
            std::vector<PivotValue> values;
            Statement st = db.prepare(distinct.sql);
            // Only the first values the database returns become columns.
            while (values.size() < kMaxPivotValues && st.step()) {
                if (task.stopRequested()) return TaskResult::cancelled();
                values.push_back(pivotValue(st, 0));
            }
            built = buildPivot(def, columns, values);
        } else {
            built = buildFilter(def, columns);
        }
        if (!built.error.empty()) return failed(def, built.error);

        Statement st = db.prepare(built.sql);
        if (task.stopRequested()) return TaskResult::cancelled();
        // The filter's total is counted beside the copy; the pivot's rows are few and known at its end.
        std::optional<RowCounter> counter;
        if (!def.pivot) {
            task.status.count.store(0);
            counter.emplace(task, task.in.dataDb, built.sql);
        }

        if (!def.pivot && built.rowTags && !built.rowSql.empty()) {
            // The transactions found are kept as a list read by page: their rowids in the order the
            // query gives them, read through the list's own connection.
            st = Statement();
            auto source = std::make_shared<RowSource>(task.in.dataDb, built.rowSql, built.rangeSql);
            source->db().setBusyTimeout(5000);
            auto sourceWatch = task.watch(source->db());
            Statement rows = source->db().prepare(built.sql);
            auto result = std::make_shared<Dataset>();
            const int n = rows.columnCount();
            std::vector<int> shown;
            for (int c = 0; c + 1 < n; ++c) {
                const char letter =
                    c < static_cast<int>(built.types.size()) ? built.types[static_cast<std::size_t>(c)] : 'S';
                result->AddHead(rows.columnName(c), Dataset::typeFromLetter(letter));
                shown.push_back(c);
            }
            result->bRowtag = true;
            std::vector<std::int64_t> rowids;
            while (rows.step()) {
                rowids.push_back(rows.getInt64(n - 1));
                if ((rowids.size() & 0xFF) == 0) {
                    task.status.count.store(static_cast<std::int64_t>(rowids.size()), std::memory_order_relaxed);
                    if (task.stopRequested()) return TaskResult::cancelled();
                }
            }
            rows = Statement();
            if (counter) counter->finish();
            const auto found = static_cast<std::int64_t>(rowids.size());
            rowids.shrink_to_fit();
            result->paged = std::make_shared<PagedRows>(std::move(source), std::move(shown));
            result->paged->assign(std::move(rowids));
            task.status.total.store(found);
            task.status.count.store(found);
            task.status.phase.store(2);
            result->updateRowcount();
            return TaskResult::finished(result);
        }
        auto result = std::make_shared<Dataset>();
        const int n = st.columnCount();
        const int tagColumn = built.rowTags ? n - 1 : -1;
        for (int c = 0; c < n; ++c) {
            if (c == tagColumn) continue;
            const char letter =
                c < static_cast<int>(built.types.size()) ? built.types[static_cast<std::size_t>(c)] : 'S';
            result->AddHead(st.columnName(c), Dataset::typeFromLetter(letter));
        }
        result->bRowtag = built.rowTags;
        std::int64_t rows = 0;
        while (st.step()) {
            for (int c = 0; c < n; ++c) {
                if (c == tagColumn)
                    result->sRowtag.emplace_back(st.textView(c));
                else if (const int type = c == 0 && def.pivot ? st.columnType(0) : 0;
                         type == kSqliteInteger || type == kSqliteFloat)
                    result->appendCell(pivotHeading(st.getDouble(0), type == kSqliteInteger));
                else
                    result->appendCell(st.textView(c));
            }
            if ((++rows & 0xFF) == 0) {
                task.status.count.store(rows, std::memory_order_relaxed);
                if (task.stopRequested()) return TaskResult::cancelled();
            }
        }
        if (counter) counter->finish();
        task.status.total.store(rows);
        task.status.count.store(rows);
        task.status.phase.store(2);
        result->updateRowcount();
        return TaskResult::finished(result);
    } catch (const DbError& e) {
        if (e.code() == kInterrupted || task.stopRequested()) return TaskResult::cancelled();
        return failed(def, failureInWords(e));
    }
}

}  // namespace FilterQuery
