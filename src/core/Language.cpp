#include "core/Language.h"

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Text.h"

namespace {

std::string withArguments(std::string text, std::initializer_list<std::string_view> args) {
    int number = 1;
    for (std::string_view arg : args) {
        const std::string key = "%" + std::to_string(number++);
        const std::size_t p = text.find(key);
        if (p != std::string::npos) text.replace(p, key.size(), arg);
    }
    return text;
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
    const auto n = static_cast<std::size_t>(id);
    std::string text = n < DECLenFUNCT::sTeksten.size() ? DECLenFUNCT::sTeksten[n] : std::string();
    if (text.empty()) text = fallback;
    return withArguments(std::move(text), args);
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
    return withArguments(line < lines.size() ? lines[line] : std::string(), args);
}

namespace DECLenFUNCT {
namespace {

LanguageCaptionTarget& captionTarget() {
    static LanguageCaptionTarget target;
    return target;
}

// The caption of one entry from the loaded texts.
std::string captionText(const LanguageCaption& caption) {
    std::string text = sTeksten.at(static_cast<std::size_t>(caption.text));
    if (caption.bracketText > 0) text += " (" + sTeksten.at(static_cast<std::size_t>(caption.bracketText)) + ")";
    return text;
}

}  // namespace

const std::vector<LanguageCaption>& controlCaptions() {
    static const std::vector<LanguageCaption> captions = {
        {{}, "PBopen", 200, 0, "Open"},
        {{}, "PBexport", 100, 0, "Exporteren"},
        {{}, "PBdeleteDB", 101, 0, "Verwijder database"},
        {{}, "PBswap", 102, 0, "Verwissel database"},
        {{}, "LBexportopties", 103, 0, "Export opties:"},
        {{}, "LBimportopties", 117, 0, "Import opties:"},
        {{}, "LBcurrentFile", 104, 0, "geen bankbestand geopend"},
        {{}, "CBfolderOPEN", 118, 0, "Folder (inclusief onderliggend folders)"},
        {{}, "CBspecialTekens", 369, 0, "Speciale tekens verwijderen (CAMT)"},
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
            // The table has slots 0 to 500; a number outside them has no place and is skipped.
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

}  // namespace DECLenFUNCT
