#include "app/MainSettings.h"

#include <QAction>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Hoofdscherm.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"

namespace MainSettings {
namespace {

struct Choice {
    const char* item;    // menu item name
    const char* value;   // stored value
    bool inMenu = true;  // false: handled, but the menu has no item for it
};

// When the start-up falls back to the group's default (or finds it stored) it writes the default:
enum class StoreDefault {
    Never,         // never
    Always,        // every time the default is the choice
    UnlessStored,  // when the stored text is not the default's value (letter case ignored)
};

struct Group {
    const char* key;  // tag in table Algemeen
    std::vector<Choice> choices;
    std::size_t defaultChoice;
    StoreDefault store;
    void (*apply)(const std::string& value);  // sets the group's global; nullptr: none
};

void setBankProfile(const std::string& value) { DECLenFUNCT::iBankSELECTED.store(std::atoi(value.c_str())); }
void setValueDate(const std::string& value) { DECLenFUNCT::bUSEvalDT.store(value == "true"); }
void setNewWindow(const std::string& value) { DECLenFUNCT::bNewWindow.store(value == "true"); }

const std::vector<Group>& groups() {
    static const std::vector<Group> table = {
        {"CAMT053EXPORT",
         {{"MICAMT053B01", "1"},
          {"MICAMT053B02", "2"},
          {"MICAMT053B03", "3"},
          {"MICAMT053B05", "5"},
          {"MICAMT053B99", "99", false}},
         0,
         StoreDefault::Never,
         setBankProfile},
        {"DATETYPEEXPORT",
         {{"MIdatumEXPsoortBOEK", "false"}, {"MIdatumEXPsoortRENTE", "true"}},
         0,
         StoreDefault::Never,
         setValueDate},
        {"DAGAFSLUITINGAAN",
         {{"MIexpDafAFLaan", "true"}, {"MIexpDafAFLuit", "false"}},
         0,
         StoreDefault::Always,
         nullptr},
        {"MT940EXTENSION",
         {{"MIexpEXTENSIEtxt", "txt"}, {"MIexpEXTENSIEswi", "swi"}, {"MIexpEXTENSIEsta", "sta"}},
         1,
         StoreDefault::UnlessStored,
         nullptr},
        {"MT940EXTENSIONCAPS",
         {{"MiextentieCapital", "true"}, {"MiextentieSmall", "false"}},
         0,
         StoreDefault::UnlessStored,
         nullptr},
        {"NIEUWVENSTER",
         {{"MInieuwVensterAAN", "true"}, {"MInieuwVensterUIT", "false"}},
         1,
         StoreDefault::UnlessStored,
         setNewWindow},
    };
    return table;
}

// Marks the chosen item and clears the other items of its group.
void mark(Hoofdscherm& window, const Group& group, const Choice& chosen) {
    for (const Choice& c : group.choices)
        if (c.inMenu) window.item(QString::fromLatin1(c.item))->setChecked(&c == &chosen);
}

std::string storedValue(const char* key) { return DECLenFUNCT::settingOr(key); }

}  // namespace

bool choose(Hoofdscherm& window, const QString& item) {
    for (const Group& group : groups()) {
        for (const Choice& choice : group.choices) {
            if (item != QLatin1String(choice.item)) continue;
            if (group.apply) group.apply(choice.value);
            mark(window, group, choice);
            DECLenFUNCT::SetALGEMEEN(group.key, choice.value);
            return true;
        }
    }
    return false;
}

void applyStored(Hoofdscherm& window) {
    for (const Group& group : groups()) {
        const std::string stored = storedValue(group.key);
        const Choice* chosen = nullptr;
        for (const Choice& c : group.choices)
            if (c.inMenu && textEquals(stored, c.value)) chosen = &c;
        const Choice& fallback = group.choices[group.defaultChoice];
        if (!chosen) chosen = &fallback;
        if (group.apply) group.apply(chosen->value);
        mark(window, group, *chosen);
        if (chosen != &fallback) continue;
        // Already stored exactly so: writing it again would change nothing but cost a write and a
        // wait for the disk at every start.
        if (stored == fallback.value) continue;
        if (group.store == StoreDefault::Always ||
            (group.store == StoreDefault::UnlessStored && !textEquals(stored, fallback.value)))
            DECLenFUNCT::SetALGEMEEN(group.key, fallback.value);
    }
}

QStringList choiceNames() {
    QStringList names;
    for (const Group& group : groups())
        for (const Choice& c : group.choices) names << QString::fromLatin1(c.item);
    return names;
}

}  // namespace MainSettings
