/*
 * Turns the accounts and dates picked for the main filter into SQL conditions, one stored filter
 * string and a label. The building step works on its argument and returns a result; confirming
 * runs it and then copies the parts into the global filter state. The label is derived from the
 * stored string rather than from the choice, so it can be built again later from that string.
 * Resetting empties the same globals and marks the account rows as chosen.
 */
#include "core/MainFilterChoice.h"

#include "core/Globals.h"
#include "core/Language.h"
#include "core/Utilities.h"

namespace DECLenFUNCT {

namespace {

// The first occurrence of `from` replaced by `to`; the text unchanged when it has none.
std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

MainFilterResult buildMainFilter(const MainFilterChoice& choice) {
    MainFilterResult r;

    std::vector<std::string> chosen;
    for (const std::string& option : choice.accountOptions) {
        // "1|A" gives account "A" and "0|A" is skipped. Without a bar the whole element is the
        // flag, so a bare "1" counts as chosen with an empty account.
        const std::size_t bar = option.find('|');
        if (option.substr(0, bar) != "1") continue;
        chosen.push_back(bar == std::string::npos ? std::string() : option.substr(bar + 1));
    }
    // Every account chosen is the same as none: no account filter.
    if (!chosen.empty() && chosen.size() != choice.accountOptions.size()) r.accountClause = accountCondition(chosen);

    if (choice.dateFilter) {
        // Dates "YYYY-MM-DD": text order is date order.
        const bool swapped = choice.startDate > choice.endDate;
        // Equal dates are not swapped and give a period of one day.
        r.earlierDate = swapped ? choice.endDate : choice.startDate;
        r.laterDate = swapped ? choice.startDate : choice.endDate;
        r.filterOptionDate = "true|" + r.earlierDate + "|" + r.laterDate;
        r.dateClause = "(BookgDt BETWEEN '" + r.earlierDate + "' AND '" + r.laterDate + "')";
    } else {
        r.filterOptionDate = "false||";
    }
    r.mainFilter = r.accountClause + "|" + r.dateClause;

    r.label = mainFilterLabel(r.mainFilter);
    return r;
}

std::string mainFilterLabel(const std::string& mainFilter) {
    const std::size_t bar = mainFilter.find('|');
    if (bar == std::string::npos || mainFilter == "|") return {};
    const std::string accountClause = mainFilter.substr(0, bar), dateClause = mainFilter.substr(bar + 1);
    // The words of the label: one list text of the language table.
    const std::vector<std::string> words =
        tekstRegels(TextId::FilterOnIBANS, "Filter op :\nIBAN(s):\nDatumFilter :\ntussen");
    // The list text must keep its four lines in this order, in each language, because they are
    // picked by index.
    std::string label = words[0];
    if (!accountClause.empty()) label += " " + words[1] + " " + accountClause + "|";
    if (!dateClause.empty()) {
        // These literals mirror the clause buildMainFilter writes; change both together, or SQL
        // text stays in the label.
        std::string dates = replaceFirst(dateClause, "(BookgDt BETWEEN '", "");
        dates = replaceFirst(dates, "AND", words[3]);
        dates = replaceFirst(dates, ")", "");
        label += " " + words[2] + " " + dates;
    }
    return label;
}

std::string confirmMainFilter(const MainFilterChoice& choice) {
    MainFilterResult r = buildMainFilter(choice);
    sMainFilter = r.mainFilter;
    sFilteroptionDATE = r.filterOptionDate;
    if (choice.dateFilter) {
        sStartDATE = r.earlierDate;
        sEndDATE = r.laterDate;
    }
    return r.label;
}

void resetMainFilter() {
    sMainFilter.clear();
    sFilteroptionDATE = "false||";
    for (std::string& option : sFILTERoptionsIBAN) {
        // The account behind the bar is kept: "0|A" becomes "1|A", and a bare "0" becomes "1|".
        const std::size_t bar = option.find('|');
        option = "1" + (bar == std::string::npos ? std::string("|") : option.substr(bar));
    }
}

}  // namespace DECLenFUNCT
