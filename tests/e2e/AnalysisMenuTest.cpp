// The analysis menu's dispatch without an imported data set: unknown items are not taken, a
// cancelled settings dialog opens nothing, and a missing data database still gives a result
// window (empty) instead of a failure.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "app/AnalysisMenu.h"
#include "core/Globals.h"
#include "dialogs/ResultServices.h"
#include "dialogs/WindowDoubleTRANsettings.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"

namespace fs = std::filesystem;

namespace {

// Shared fixture for the menu tests. The code under test reads globals in DECLenFUNCT and the
// hooks in results::services(), so both are reset before a test and the hooks again afterwards;
// otherwise one test's values would reach the next.
class AnalysisMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        results::resetServices();
        results::services().getSetting = [](const std::string&) { return std::string(); };
        results::services().setSetting = [](const std::string&, const std::string&) {};
        // The lambda captures the fixture, so it must not be called once the fixture is gone;
        // TearDown therefore starts with resetServices().
        results::services().message = [this](QWidget*, const std::string& t) { messages.push_back(t); };
        // The process id keeps test processes running at the same time in separate folders, and
        // remove_all clears what an earlier process with the same id left behind.
        dir = fs::temp_directory_path() / ("kv-menu-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        DECLenFUNCT::fappDATA = dir;  // no data.sqlite in it
        // These texts end up in the window titles: entry 54 gives "Details - Saldo details per
        // afschrift".
        DECLenFUNCT::sTeksten[54] = "Saldo details per afschrift";
        DECLenFUNCT::sTeksten[361] = "Dubbele transacties";
    }
    void TearDown() override {
        results::resetServices();
        testsupport::pump();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::vector<std::string> messages;
};

}  // namespace

TEST_F(AnalysisMenuTest, UnknownItemsAreNotTaken) {
    EXPECT_FALSE(runAnalysisMenuItem(nullptr, QStringLiteral("MIonbekend")));
}

TEST_F(AnalysisMenuTest, MissingDataDatabaseOpensAnEmptyResultWindow) {
    QString title;
    bool opened = false;
    testsupport::ModalScript script;
    // Registered before the menu call, because the window is opened and closed within that call.
    // Returning false declines a widget of another type.
    script.add([&](QWidget* w) {
        auto* r = qobject_cast<ADFWindowDetails*>(w);
        if (!r) return false;
        opened = true;
        title = r->windowTitle();
        // Without a model the comparison gets an empty string, so the check fails instead of
        // following a null pointer.
        EXPECT_EQ(r->model() ? r->LBnrShows()->text() : QString(), QStringLiteral(" 0 / 0"));
        r->close();
        return true;
    });
    EXPECT_TRUE(runAnalysisMenuItem(nullptr, QStringLiteral("MIsaldoRek")));
    // The checks inside the handler run only if a window appears, so this flag is what catches a
    // window that never opened.
    EXPECT_TRUE(opened);
    EXPECT_EQ(title, QStringLiteral("Details - Saldo details per afschrift"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(AnalysisMenuTest, CancelledDoubleTransactionSettingsOpenNothing) {
    // A recognisable data set and a non-empty sSHARE make both effects of cancelling visible: the
    // pointer stays the same, the string is emptied.
    auto before = std::make_shared<Dataset>();
    DECLenFUNCT::Dshare = before;
    DECLenFUNCT::sSHARE = "stale";
    bool resultOpened = false;
    testsupport::ModalScript script;
    script.add([&](QWidget* w) {
        if (qobject_cast<ADFWindowDetails*>(w)) {
            resultOpened = true;
            w->close();
            return true;
        }
        if (!qobject_cast<WindowDoubleTRANsettings*>(w)) return false;
        w->close();  // the close box: no answer
        return true;
    });
    // True means the item was recognised, not that it gave a result.
    EXPECT_TRUE(runAnalysisMenuItem(nullptr, QStringLiteral("MIDoubleTransactions")));
    testsupport::pump();
    EXPECT_FALSE(resultOpened);
    EXPECT_EQ(DECLenFUNCT::Dshare, before);
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");

    // Confirmed with an emptied day field: the analysis runs (0 days) and its window opens.
    QString title;
    testsupport::ModalScript confirm;
    confirm.add([](QWidget* w) {
        auto* d = qobject_cast<WindowDoubleTRANsettings*>(w);
        if (!d) return false;
        d->Rbcredit()->setChecked(true);
        d->TTFdays()->clear();
        d->PBuitvoeren()->click();
        return true;
    });
    confirm.add([&title](QWidget* w) {
        auto* r = qobject_cast<ADFWindowDetails*>(w);
        if (!r) return false;
        title = r->windowTitle();
        r->close();
        return true;
    });
    EXPECT_TRUE(runAnalysisMenuItem(nullptr, QStringLiteral("MIDoubleTransactions")));
    EXPECT_EQ(title, QStringLiteral("Details - Dubbele transacties"));
    // The part after the last bar is the day field, empty because it was cleared above.
    EXPECT_EQ(DECLenFUNCT::sSHARE, "true|CRDT|");
    // `before` still owns the old data set, so a new one cannot reuse its address and the pointer
    // comparison is reliable.
    EXPECT_NE(DECLenFUNCT::Dshare, before);
}
