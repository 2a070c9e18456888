// Every caption of the dialogs fits its control in all four languages: no text is cut off. The
// texts come straight from resources/language.tsv, so a translation that is too long fails here.
// With KV_SCREENSHOT_DIR set (scripts/screenshot-dialog-texts runs this under Xvfb) each dialog is also
// saved as a picture per language, to be looked at by eye.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/Text.h"
#include "dialogs/ResultServices.h"
#include "dialogs/WindowDoubleTRANsettings.h"
#include "dialogs/WindowFiLTERBEREIKkeuze.h"
#include "dialogs/WindowShowExtraInfo.h"
#include "dialogs/WindowTOPBOTTOMkeuze.h"
#include "importexport/ErrorWindows.h"
#include "results/ADFtextInputWindow.h"
#include "results/ModalHelper.h"

namespace {

// Loads the texts of one language column (1 NL, 2 EN, 3 DE, 4 FR) of the language table.
void loadLanguage(int column) {
    // Emptied first, so that an id missing from this column stays blank and does not keep the text
    // of the language loaded before.
    for (auto& t : DECLenFUNCT::sTeksten) t.clear();
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/resources/language.tsv");
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a Windows line ending, which would otherwise
        // become part of the last column's text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto fields = split(line, "\t");
        // Field 0 holds the id, so column 4 needs at least five fields. Shorter rows are skipped.
        if (fields.size() <= static_cast<std::size_t>(column)) continue;
        const int id = std::atoi(fields[0].c_str());
        // Ids outside the table are ignored, because writing them would go past its end.
        if (id >= 0 && id < static_cast<int>(DECLenFUNCT::sTeksten.size())) DECLenFUNCT::sTeksten[id] = fields[column];
    }
}

// The controls of a window whose text does not fit: "class 'text' needs N, has M".
std::vector<std::string> cutTexts(QWidget* window) {
    std::vector<std::string> cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Hidden controls cut nothing off. isVisibleTo asks whether the control would show with
        // its window, so the answer does not depend on the window being on screen.
        if (!w->isVisibleTo(window)) continue;
        int need = 0;
        int have = 0;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            if (text.isEmpty()) continue;
            // Wrapped text grows downwards, so the height it needs at the label's width is
            // compared. A single line is compared by width.
            if (label->wordWrap()) {
                need = label->heightForWidth(label->contentsRect().width());
                have = label->contentsRect().height();
            } else {
                need = label->fontMetrics().horizontalAdvance(text);
                have = label->contentsRect().width();
            }
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            need = button->fontMetrics().horizontalAdvance(text) + 8;  // the frame's inner margin
            have = button->width();
        } else if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
            auto* box = static_cast<QAbstractButton*>(w);
            text = box->text();
            // The size hint of a radio button or check box includes the indicator and the gap
            // before the text, so no margin is added here.
            need = box->sizeHint().width();
            have = box->width();
        } else {
            continue;
        }
        // An exact fit passes: a text that needs 80 in a control of 80 is not cut off.
        if (need > have)
            cut.push_back(std::string(w->metaObject()->className()) + " '" + text.toStdString() + "' needs " +
                          std::to_string(need) + ", has " + std::to_string(have));
    }
    return cut;
}

// open is a function and not a finished window, because the dialog must be built after the
// language has been loaded. name appears in the failure message and in the picture's file name.
struct Window {
    const char* name;
    std::function<QWidget*()> open;
};

class DialogTextFit : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        results::resetServices();
    }
    // Resets again afterwards, so that the texts and the last language do not reach tests of other
    // fixtures.
    void TearDown() override {
        DECLenFUNCT::resetToInitial();
        results::resetServices();
        testsupport::pump();
    }
};

}  // namespace

TEST_F(DialogTextFit, EveryCaptionFitsInEachLanguage) {
    // Dialogs that take their content from sSHARE get a sample request just before they are
    // opened. The text input's request also brings up its check box, so that caption is measured
    // too.
    const std::vector<Window> windows = {
        {"double-transaction-settings", [] { return static_cast<QWidget*>(WindowDoubleTRANsettings::instance()); }},
        {"range", [] { return static_cast<QWidget*>(WindowFiLTERBEREIKkeuze::instance()); }},
        {"top-bottom", [] { return static_cast<QWidget*>(WindowTOPBOTTOMkeuze::instance()); }},
        {"information",
         [] {
             DECLenFUNCT::sSHARE = "Omzetbelasting||jaar : 2024|";
             return static_cast<QWidget*>(WindowShowExtraInfo::instance());
         }},
        {"text-input",
         [] {
             DECLenFUNCT::sSHARE = "Geef filter voor veld PartyNm:|true|Exacte woorden";
             return static_cast<QWidget*>(ADFtextInputWindow::instance());
         }},
        {"error-report", [] { return static_cast<QWidget*>(new WindowSHOWerror()); }},
        {"import-error", [] { return static_cast<QWidget*>(new WindowError()); }},
    };
    const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    const std::pair<int, const char*> languages[] = {{1, "NL"}, {2, "EN"}, {3, "DE"}, {4, "FR"}};
    for (const auto& [column, code] : languages) {
        loadLanguage(column);
        DECLenFUNCT::sTaal = code;
        for (const Window& window : windows) {
            QWidget* w = window.open();
            w->show();
            // Lets the layout settle first; before that the controls may not have their final
            // widths.
            testsupport::pump();
            // Comparing with an empty list makes a failure print each cut text with its needed and
            // available size.
            EXPECT_EQ(cutTexts(w), std::vector<std::string>{}) << window.name << " in " << code;
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                w->grab().save(shots + "/dialog-" + window.name + "-" + code + ".png");
            }
            // Asked before closing, because afterwards the window may no longer exist. Windows
            // without the attribute are deleted by hand, and the others must not be, or they would
            // be deleted twice.
            const bool deletesItself = w->testAttribute(Qt::WA_DeleteOnClose);
            w->close();
            if (!deletesItself) delete w;
            testsupport::pump();
        }
    }
}
