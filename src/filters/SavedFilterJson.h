#pragma once
// The text form of a saved smart-filter definition: one JSON object whose values are all strings
// (mode, table, pivot choices) or lists of objects (conditions, chosen and left-out fields). The
// smart filter window fills a SavedFilter from its controls and writes it; reading gives back the
// keys the text holds, each optional, so that a missing key leaves its control as it is.
//
// Reading checks the whole text before anything is handed back: a text that is no object, a value
// of the wrong kind, a list that is neither an array nor an empty object, or a list element that is
// no object or lacks one of its keys makes the whole text unreadable. No Qt here: headless.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace savedfilter {

struct Condition {
    std::string veld;      // field name
    std::string conditie;  // operator caption as the row shows it
    std::string waarde;    // value text ("|" between picked values)
    bool operator==(const Condition&) const = default;
};

struct SavedFilter {
    std::optional<std::string> filterModes;  // "1" filter mode, anything else pivot mode
    std::optional<std::string> amtAsSaldo;   // "true" ticks the hidden amount-as-balance box
    std::optional<std::string> tableName;
    std::optional<std::string> colField;
    std::optional<std::string> rowField;
    std::optional<std::string> valueField;
    std::optional<std::string> aggregate;
    std::optional<std::vector<Condition>> conditions;
    std::optional<std::vector<std::string>> selectedFields;
    std::optional<std::vector<std::string>> unselectedFields;
    // The interface language the condition values were typed in ("NL", "EN", "DE", "FR"): a number
    // is read as that language writes numbers. Texts of earlier versions lack it.
    std::optional<std::string> language;
    bool operator==(const SavedFilter&) const = default;
};

// The compact JSON text with all ten keys in their fixed order ("FilterModes", "AmtAsSaldo",
// "TableName", the four pivot keys, "FilterOptions", "SelectedFields", "UnselectedFields"). A key
// without a value is written as the empty string or, for a list, as "{}"; an empty list is "{}" too.
// The language of the values follows as "Taal" when it is set.
std::string toJson(const SavedFilter& def);

// A condition's value as the language `to` writes the numbers that the language `from` wrote. On a
// condition that compares numbers (FilterQuery::comparesNumbers) every item between "|" that reads as
// a number in `from`'s form is written in `to`'s form (Dutch "1.234,5" is English "1,234.5"); every
// other item, every other condition and a value between two languages that write numbers alike come
// back as they stand.
std::string valueInLanguage(const Condition& condition, std::string_view from, std::string_view to);

struct Parsed {
    bool ok = false;
    SavedFilter def;    // the keys present in the text; valid when ok
    std::string error;  // why the text cannot be read (English detail for the log and message)
};

// Reads a definition text. White space around it is ignored; an empty or blank text reads as the
// empty object (ok, no key present).
Parsed parse(std::string_view text);

}  // namespace savedfilter
