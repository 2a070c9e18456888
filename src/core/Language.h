#pragma once
// The interface texts (DECLenFUNCT::sTeksten, by TextId) of the current language DECLenFUNCT::sTaal,
// loaded from "Language.db" (table language: ID, NL, EN, DE, FR) in the resources folder.
//
// Taalkeuze also puts the new texts on the menu bar and on nine controls of the main window. The
// headless code cannot reach widgets, so the main window registers a LanguageCaptionTarget once
// (setLanguageCaptionTarget) with the captions of its menu; without one, Taalkeuze only loads the
// texts.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/TextIds.h"

// The one accessor of the language texts: the loaded text of id in the current language, or
// fallback when that text is empty or not loaded; every "%1", "%2", ... "%9" is replaced by its
// argument in one pass (an argument that itself holds "%2" is not substituted again; a place without
// an argument stays as written). TextId is generated from resources/language.tsv (core/TextIds.h).
std::string tekst(TextId id, std::string_view fallback = {}, std::initializer_list<std::string_view> args = {});

// A text that holds a short list, one item per line ("\n" in language.tsv), such as the headings of
// one list or the entries of one menu: the items of the current language, completed from fallback
// (the Dutch items) where the loaded text has fewer. tekstRegel gives item `line` with its arguments.
std::vector<std::string> tekstRegels(TextId id, std::string_view fallback);
std::string tekstRegel(TextId id, std::size_t line, std::string_view fallback,
                       std::initializer_list<std::string_view> args = {});

// The name of a weekday (0 Sunday ... 6 Saturday) and of a month (0 January ... 11 December);
// kNoText outside those ranges.
TextId weekdayText(int day);
TextId monthText(int month);

namespace DECLenFUNCT {

// The four interface languages, in the order of the language button.
inline const std::vector<std::string> kLanguageCodes = {"NL", "EN", "DE", "FR"};

// The language code that the texts are loaded for: code in upper case when it is one of the four
// (any letter case), "NL" otherwise.
std::string normalizedLanguage(const std::string& code);

// One caption that Taalkeuze sets: the menu path (menu items) or the control name (controls), and
// the texts that make the caption (with a bracket text: text, " (", bracket text, ")").
struct LanguageCaption {
    std::vector<std::string> menuPath;  // empty for a main-window control
    std::string control;                // empty for a menu item
    TextId text = kNoText;
    TextId bracketText = kNoText;  // kNoText: none
    const char* ownCaption = "";   // the Dutch caption before any language is loaded
};
// The captions of the main window's controls, in the order Taalkeuze sets them (after the menu).
const std::vector<LanguageCaption>& controlCaptions();

struct LanguageCaptionTarget {
    // The captions of the menu bar's items, in the order Taalkeuze sets them: the menu table's own
    // (app/MainMenuBar.cpp), so a menu caption is written in one place.
    std::vector<LanguageCaption> menuCaptions;
    // Shows or hides the main window's menu bar.
    std::function<void(bool visible)> setMenuBarVisible;
    // Sets the caption of a menu or menu item found by name, one level at a time from the menu
    // bar: {"FileMenu"}, {"FileMenu", "MIhulpTools", "MItoolsMergeFiles"}. Throws when a name is
    // not found.
    std::function<void(const std::vector<std::string>& path, const std::string& caption)> setMenuCaption;
    // Sets the text of a main-window control by its name ("PBopen", "LBcurrentFile", ...).
    // Throws when the control is not found.
    std::function<void(const std::string& control, const std::string& caption)> setControlCaption;
    // Called once every caption is set: the main window builds again the texts it composed itself
    // from language texts (the filter label). May be empty.
    std::function<void()> textsChanged;
};

void setLanguageCaptionTarget(LanguageCaptionTarget target);

// Loads the texts of sTaal and sets the captions. An unknown language code is loaded as "NL" (and
// sTaal becomes "NL"). When "Language.db" cannot be opened nothing changes. A failure later on
// (no table language, a missing menu item) is written to the debug log; the texts loaded up to
// then stay and the menu bar is shown again. Answers true when everything was loaded and set.
bool Taalkeuze();

// ---- The language of a run without a window -------------------------------------------------

// A run without a window (the command-line conversion) speaks the language the window would: the
// stored setting "Taal" of the general database DBfolderALG (opened with sALGkey), Dutch when none
// is stored or when the database is missing, locked or unreadable. Opening the keyed general
// database costs tens of milliseconds (its key is derived), so the setting is read and its texts
// are loaded on a thread of its own while the run goes on. Until they are loaded, every text asked
// for (tekst, tekstRegel, tekstRegels, the number forms of core/NumberText.h) waits for them, so
// no text is ever made in another language; a run that has nothing to say never waits.
//
// One load at a time. DBfolderALG and sALGkey are set before the load starts and stay as they are
// while it runs; the loading thread writes sTaal and the texts, nothing else.
class StoredLanguageLoad {
public:
    StoredLanguageLoad();
    ~StoredLanguageLoad();  // waits for the thread
    StoredLanguageLoad(const StoredLanguageLoad&) = delete;
    StoredLanguageLoad& operator=(const StoredLanguageLoad&) = delete;
    // Waits until the texts are loaded; sTaal then names the language loaded.
    void wait();

private:
    std::jthread thread_;
};

// Returns once no StoredLanguageLoad is loading (at once when none runs). The text accessors call
// it; code that reads sTaal or sTeksten itself while a load may run calls it first.
void awaitLanguage();

}  // namespace DECLenFUNCT
