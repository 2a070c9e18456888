#include "filters/DistinctValues.h"

#include <optional>

#include "analyses/FilterQuery.h"
#include "core/Db.h"
#include "core/NumberText.h"
#include "core/Text.h"

namespace filterpicker {

std::string distinctSql(const std::string& table, const std::string& field) {
    const std::string f = quoteIdentifier(field);
    return "SELECT DISTINCT " + f + " FROM " + quoteIdentifier(table) + " ORDER BY " + f + " ASC LIMIT " +
           std::to_string(kMaxDistinctValues);
}

Values distinctValues(const std::filesystem::path& dataDb, const std::string& table, const std::string& field) {
    Values out;
    if (table.empty() || field.empty()) return out;
    const std::string t = FilterQuery::resolveTable(table);
    if (t.empty()) {
        out.error = "unknown table " + table;
        return out;
    }
    std::error_code ec;
    if (dataDb.empty() || !std::filesystem::is_regular_file(dataDb, ec)) {
        out.error = "no data database";
        return out;
    }
    try {
        Db db(dataDb.string(), std::string(), OpenMode::ReadOnly);
        db.setBusyTimeout(5000);
        std::string column;
        for (const auto& c : db.columnNames(t))
            if (textEquals(c, field)) column = c;
        if (column.empty()) {
            out.error = "unknown field " + field;
            return out;
        }
        Statement st = db.prepare(distinctSql(t, column));
        while (out.values.size() < kMaxDistinctValues && st.step())
            out.values.emplace_back(st.isNull(0) ? std::string_view() : st.textView(0));
    } catch (const std::exception& e) {
        // The data database is there but does not open or read (locked, damaged, a failed query).
        out.readFailed = true;
        out.error = e.what();
        out.reason = failureInWords(e);
    }
    return out;
}

namespace {

// A listed value of a number field as the smart filter reads back the same number (see answer()).
std::string readableNumber(const std::string& listed) {
    const texttool::NumberAtStart stored = texttool::numberAtStart(listed);
    if (!stored.found || stored.length != listed.size()) return listed;
    const std::optional<double> typed = numbertext::typedNumber(listed);
    if (typed && *typed == stored.value) return listed;
    return numbertext::groupedDecimal(trim(listed), numbertext::interfaceSigns());
}

}  // namespace

std::string answer(const std::vector<std::string>& chosen, const std::vector<std::string>& selectedDistinct,
                   const std::string& field) {
    const bool numbers = FilterQuery::numberField(field);
    const auto value = [numbers](const std::string& listed) { return numbers ? readableNumber(listed) : listed; };
    std::string out;
    for (std::size_t i = 0; i < chosen.size(); ++i) out += (i ? "|" : "") + value(chosen[i]);
    if (out.empty() && !selectedDistinct.empty()) out = value(selectedDistinct.front());
    return out;
}

}  // namespace filterpicker
