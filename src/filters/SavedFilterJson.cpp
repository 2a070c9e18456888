/*
 * Writes a SavedFilter as compact JSON, reads such text back, and rewrites the numbers in a
 * condition's value for another language. Writing puts an unset text down as "" and an unset list
 * as {}, so after a round trip those fields are set but empty; only the language stays unset.
 * Reading goes through small helpers that throw Unreadable at the first bad value. parse turns
 * that into an error text, so its caller gets either a whole definition or an empty one.
 */
#include "filters/SavedFilterJson.h"

#include <nlohmann/json.hpp>

#include "analyses/FilterQuery.h"
#include "core/NumberText.h"
#include "core/Text.h"

namespace savedfilter {

namespace {

using Json = nlohmann::ordered_json;

// A list with no element stays an empty object, so it is written as "{}".
template <class Item, class Make>
Json listValue(const std::optional<std::vector<Item>>& items, Make make) {
    Json list = Json::object();
    if (!items) return list;
    for (const Item& item : *items) {
        // The first element turns the object into an array, so a list that is set but has no
        // elements still comes out as {}.
        if (!list.is_array()) list = Json::array();
        list.push_back(make(item));
    }
    return list;
}

// Carries the reason from the reading helpers to the catch in parse. It does not derive from
// std::exception, so a handler for that type would not stop it.
struct Unreadable {
    std::string why;
};

// Only a missing key gives nullopt. A JSON null counts as present and is refused like a number.
std::optional<std::string> text(const Json& root, const char* key) {
    auto it = root.find(key);
    if (it == root.end()) return std::nullopt;
    if (!it->is_string()) throw Unreadable{std::string("\"") + key + "\" is no text"};
    return it->get<std::string>();
}

// Unlike text(), a missing key is an error here: a list element must be complete.
std::string member(const Json& element, const char* list, const char* key) {
    auto it = element.find(key);
    if (it == element.end()) throw Unreadable{std::string("an element of \"") + list + "\" lacks \"" + key + "\""};
    if (!it->is_string()) throw Unreadable{std::string("\"") + key + "\" in \"" + list + "\" is no text"};
    return it->get<std::string>();
}

// The elements of a list value: an array, or an object without members (an empty list).
const Json* elements(const Json& root, const char* key, bool& present) {
    // A null result means either a missing key or an empty object, and `present` tells the two
    // apart. A non-null result points into `root`, which must outlive it.
    auto it = root.find(key);
    present = it != root.end();
    if (!present) return nullptr;
    if (it->is_array()) return &*it;
    if (it->is_object() && it->empty()) return nullptr;
    throw Unreadable{std::string("\"") + key + "\" is no list"};
}

// A missing key gives nullopt, while both {} and [] give a vector without elements.
template <class Item, class Read>
std::optional<std::vector<Item>> list(const Json& root, const char* key, Read read) {
    bool present = false;
    const Json* items = elements(root, key, present);
    if (!present) return std::nullopt;
    std::vector<Item> out;
    if (!items) return out;
    for (const Json& element : *items) {
        if (!element.is_object()) throw Unreadable{std::string("an element of \"") + key + "\" is no object"};
        out.push_back(read(element));
    }
    return out;
}

}  // namespace

std::string toJson(const SavedFilter& def) {
    Json root = Json::object();
    // ordered_json writes keys in the order of insertion, so the order of these assignments is the
    // key order of the text.
    root["FilterModes"] = def.filterModes.value_or("");
    root["AmtAsSaldo"] = def.amtAsSaldo.value_or("");
    root["TableName"] = def.tableName.value_or("");
    root["filterDRAAIcolField"] = def.colField.value_or("");
    root["filterDRAAIrowField"] = def.rowField.value_or("");
    root["filterDRAAIvalueField"] = def.valueField.value_or("");
    root["filterDRAAIbewerkingField"] = def.aggregate.value_or("");
    root["FilterOptions"] = listValue(def.conditions, [](const Condition& c) {
        Json o = Json::object();
        o["Veld"] = c.veld;
        o["Conditie"] = c.conditie;
        o["Waarde"] = c.waarde;
        return o;
    });
    const auto field = [](const std::string& name) {
        Json o = Json::object();
        o["FieldName"] = name;
        return o;
    };
    root["SelectedFields"] = listValue(def.selectedFields, field);
    root["UnselectedFields"] = listValue(def.unselectedFields, field);
    if (def.language) root["Taal"] = *def.language;
    // Texts of the controls are UTF-8; a broken sequence is replaced rather than refused.
    return root.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Parsed parse(std::string_view input) {
    Parsed out;
    // This local hides the helper text(), hence the qualified savedfilter::text calls below.
    const std::string text = trim(input);
    if (text.empty()) {
        out.ok = true;
        return out;
    }
    // With exceptions switched off, a syntax error yields a discarded value instead of a throw.
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        out.error = "no valid JSON";
        return out;
    }
    if (!root.is_object()) {
        out.error = "no JSON object";
        return out;
    }
    try {
        SavedFilter& d = out.def;
        d.filterModes = savedfilter::text(root, "FilterModes");
        d.amtAsSaldo = savedfilter::text(root, "AmtAsSaldo");
        d.tableName = savedfilter::text(root, "TableName");
        d.colField = savedfilter::text(root, "filterDRAAIcolField");
        d.rowField = savedfilter::text(root, "filterDRAAIrowField");
        d.valueField = savedfilter::text(root, "filterDRAAIvalueField");
        d.aggregate = savedfilter::text(root, "filterDRAAIbewerkingField");
        d.conditions = list<Condition>(root, "FilterOptions", [](const Json& e) {
            return Condition{member(e, "FilterOptions", "Veld"), member(e, "FilterOptions", "Conditie"),
                             member(e, "FilterOptions", "Waarde")};
        });
        d.selectedFields = list<std::string>(root, "SelectedFields",
                                             [](const Json& e) { return member(e, "SelectedFields", "FieldName"); });
        d.unselectedFields = list<std::string>(
            root, "UnselectedFields", [](const Json& e) { return member(e, "UnselectedFields", "FieldName"); });
        d.language = savedfilter::text(root, "Taal");
        out.ok = true;
    } catch (const Unreadable& u) {
        // Fields read before the failure are dropped, so no half-filled definition gets out.
        out.def = SavedFilter{};
        out.error = u.why;
    }
    return out;
}

std::string valueInLanguage(const Condition& condition, std::string_view from, std::string_view to) {
    if (!FilterQuery::comparesNumbers(condition.veld, condition.conditie)) return condition.waarde;
    const numbertext::Signs written = numbertext::signsFor(from);
    const numbertext::Signs wanted = numbertext::signsFor(to);
    if (written.decimal == wanted.decimal && written.thousands == wanted.thousands) return condition.waarde;
    std::string out;
    bool first = true;
    for (const std::string& item : split(condition.waarde, "|")) {
        const std::optional<double> number = numbertext::typedNumber(item, written);
        // The flag decides on the separator rather than an empty `out`, so an empty first item
        // would keep its bar. From NL to EN, "1.234,5|abc" becomes "1,234.5|abc".
        out += first ? "" : "|";
        out += number ? numbertext::groupedDecimal(formatNumber(*number), wanted) : item;
        first = false;
    }
    return out;
}

}  // namespace savedfilter
