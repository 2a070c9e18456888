#include "core/Language.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"

namespace {

// A StoredLanguageLoad in progress: set before its thread starts, cleared (under the mutex) once
// the texts are loaded. The thread itself never waits for its own texts.
std::atomic<bool> languageLoading{false};
std::mutex languageMutex;
std::condition_variable languageLoaded;
thread_local bool loadingThread = false;

// One pass over the text: every "%n" (n = 1 to 9) with an argument n is replaced, wherever and however
// often it stands; what an argument brings in is never looked at again, and a "%n" without an
// argument stays as it is.
std::string withArguments(std::string_view text, std::initializer_list<std::string_view> args) {
    const std::string_view* values = args.begin();
    std::string out;
    out.reserve(text.size() + 16 * args.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto k = static_cast<std::size_t>(text[i + 1] - '1');
            if (k < args.size()) {
                out += values[k];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find('\n', from);
        lines.emplace_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos) return lines;
        from = end + 1;
    }
}

}  // namespace

std::string tekst(TextId id, std::string_view fallback, std::initializer_list<std::string_view> args) {
    DECLenFUNCT::awaitLanguage();
    const auto n = static_cast<std::size_t>(id);
    const bool known = id != kNoText && n < DECLenFUNCT::sTeksten.size();
    const std::string_view loaded = known ? std::string_view(DECLenFUNCT::sTeksten[n]) : "";
    return withArguments(loaded.empty() ? fallback : loaded, args);
}

std::vector<std::string> tekstRegels(TextId id, std::string_view fallback) {
    std::vector<std::string> lines = linesOf(tekst(id));
    const std::vector<std::string> own = linesOf(fallback);
    // A loaded text with fewer lines than the caller expects keeps the caller's own for the rest.
    if (lines.size() == 1 && lines.front().empty()) lines.clear();
    for (std::size_t i = lines.size(); i < own.size(); ++i) lines.push_back(own[i]);
    return lines;
}

std::string tekstRegel(TextId id, std::size_t line, std::string_view fallback,
                       std::initializer_list<std::string_view> args) {
    const std::vector<std::string> lines = tekstRegels(id, fallback);
    return withArguments(line < lines.size() ? std::string_view(lines[line]) : std::string_view(), args);
}

TextId weekdayText(int day) {
    static constexpr TextId kDays[] = {TextId::Sunday,   TextId::Monday, TextId::Tuesday, TextId::Wednesday,
                                       TextId::Thursday, TextId::Friday, TextId::Saturday};
    return day >= 0 && day < 7 ? kDays[day] : kNoText;
}

TextId monthText(int month) {
    static constexpr TextId kMonths[] = {TextId::Jan, TextId::Feb, TextId::Mar, TextId::Apr, TextId::May, TextId::Jun,
                                         TextId::Jul, TextId::Aug, TextId::Sep, TextId::Oct, TextId::Nov, TextId::Dec};
    return month >= 0 && month < 12 ? kMonths[month] : kNoText;
}

namespace DECLenFUNCT {
namespace {

LanguageCaptionTarget& captionTarget() {
    static LanguageCaptionTarget target;
    return target;
}

// The caption of one entry from the loaded texts.
std::string captionText(const LanguageCaption& caption) {
    std::string text = tekst(caption.text);
    if (caption.bracketText != kNoText) text += " (" + tekst(caption.bracketText) + ")";
    return text;
}

}  // namespace

const std::vector<LanguageCaption>& controlCaptions() {
    static const std::vector<LanguageCaption> captions = {
        {{}, "PBopen", TextId::Open, kNoText, "Open"},
        {{}, "PBexport", TextId::Export, kNoText, "Exporteren"},
        {{}, "PBdeleteDB", TextId::DeleteDatabase, kNoText, "Verwijder database"},
        {{}, "PBswap", TextId::SwapDatabase, kNoText, "Verwissel database"},
        {{}, "LBexportopties", TextId::ExportOptions, kNoText, "Export opties:"},
        {{}, "LBimportopties", TextId::ImportOptions, kNoText, "Import opties:"},
        {{}, "LBcurrentFile", TextId::NoBankFileOpened, kNoText, "geen bankbestand geopend"},
        {{}, "CBfolderOPEN", TextId::FolderIncludingSubfolders, kNoText, "Folder (inclusief onderliggend folders)"},
        {{}, "CBspecialTekens", TextId::RemoveSpecialCharactersCAMT, kNoText, "Speciale tekens verwijderen (CAMT)"},
    };
    return captions;
}

std::string normalizedLanguage(const std::string& code) {
    for (const auto& known : kLanguageCodes)
        if (textEquals(code, known)) return known;
    return "NL";
}

void setLanguageCaptionTarget(LanguageCaptionTarget target) { captionTarget() = std::move(target); }

bool Taalkeuze() {
    const std::filesystem::path file = Platform::resourcesFolder() / "Language.db";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    Db db;
    try {
        db = Db(file.string(), {}, OpenMode::ReadOnly);
    } catch (const DbError&) {
        return false;  // no texts, captions as they were
    }

    // The code names a column: only the four known codes ever reach the query.
    sTaal = normalizedLanguage(sTaal);
    const LanguageCaptionTarget& target = captionTarget();
    bool menuBarHidden = false;
    try {
        if (target.setMenuBarVisible) {
            target.setMenuBarVisible(false);
            menuBarHidden = true;
        }
        Statement st = db.prepare("select ID, " + sTaal + " FROM language");
        while (st.step()) {
            const std::int64_t id = st.getInt64(0);
            // The table has slots 0 to kTextCount - 1; a number outside them has no place and is skipped.
            if (id < 0 || id >= kTextCount) continue;
            sTeksten[static_cast<std::size_t>(id)] = st.isNull(1) ? std::string() : st.getText(1);
        }
        bool menuBarShown = false;
        for (const LanguageCaption& caption : target.menuCaptions)
            if (target.setMenuCaption) target.setMenuCaption(caption.menuPath, captionText(caption));
        for (const LanguageCaption& caption : controlCaptions()) {
            if (!menuBarShown) {
                if (target.setMenuBarVisible) target.setMenuBarVisible(true);
                menuBarShown = true;
                menuBarHidden = false;
            }
            if (target.setControlCaption) target.setControlCaption(caption.control, captionText(caption));
        }
        if (target.textsChanged) target.textsChanged();
        return true;
    } catch (const DbError& e) {
        Platform::logDatabaseError("Taalkeuze", e.what());
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("Taalkeuze", e.what());
    }
    // Whatever failed, the menu bar stays usable and the texts loaded so far stay.
    if (menuBarHidden && target.setMenuBarVisible) {
        try {
            target.setMenuBarVisible(true);
        } catch (const std::exception& e) {
            Platform::logUnexpectedError("Taalkeuze", e.what());
        } catch (...) {
            Platform::logUnexpectedError("Taalkeuze", "unknown error");
        }
    }
    return false;
}

void awaitLanguage() {
    if (!languageLoading.load(std::memory_order_acquire) || loadingThread) return;
    std::unique_lock lock(languageMutex);
    languageLoaded.wait(lock, [] { return !languageLoading.load(std::memory_order_acquire); });
}

namespace {

// Ends a load: every text accessor waiting for it goes on.
void languageLoadEnded() {
    {
        std::lock_guard lock(languageMutex);
        languageLoading.store(false, std::memory_order_release);
    }
    languageLoaded.notify_all();
}

// The loading thread.
void loadStoredLanguage() {
    loadingThread = true;
    try {
        // Missing, locked or unreadable: no stored language, as for a window whose general
        // database did not open. The run goes on in Dutch; its own channel stays for its own
        // messages, so nothing is logged here.
        std::string stored;
        try {
            stored = sGetALGEMEEN("Taal");
        } catch (const std::exception&) {
            stored.clear();
        }
        closeSettingsConnection();
        sTaal = normalizedLanguage(stored);
        // Without the language table the texts stay the Dutch ones the code holds: the number
        // forms follow them.
        if (!Taalkeuze()) sTaal = "NL";
    } catch (const std::exception& e) {
        sTaal = "NL";
        Platform::logUnexpectedError("StoredLanguageLoad", e.what());
    } catch (...) {
        sTaal = "NL";
        Platform::logUnexpectedError("StoredLanguageLoad", "unknown error");
    }
    languageLoadEnded();
}

}  // namespace

StoredLanguageLoad::StoredLanguageLoad() {
    languageLoading.store(true, std::memory_order_release);
    try {
        thread_ = std::jthread(loadStoredLanguage);
    } catch (...) {
        // No thread to load the texts: nothing may wait for them.
        languageLoadEnded();
        throw;
    }
}

StoredLanguageLoad::~StoredLanguageLoad() { wait(); }

void StoredLanguageLoad::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace DECLenFUNCT
