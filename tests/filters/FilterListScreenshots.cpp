// scripts/screenshot-filters asks for pictures of the saved-filter list and the main filter window
// through KV_FILTERS_SCREENSHOTS (a folder); without it the test has nothing to do.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>

#include "FiltersTestSupport.h"
#include "core/Db.h"
#include "core/Text.h"
#include "dialogs/DatepickField.h"
#include "filters/FILTERwindow.h"
#include "filters/WindowFilter.h"
#include "store/DataDb.h"
#include "store/SavedFilters.h"

namespace filterstest {
namespace {

TEST_F(FiltersTest, SavedListAndMainFilterScreenshots) {
    const char* folder = std::getenv("KV_FILTERS_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "KV_FILTERS_SCREENSHOTS not set";
    const QString out = QString::fromLocal8Bit(folder);

    const std::vector<std::string> accounts = {"NL91ABNA0417164300", "NL20INGB0001234567", "BE71096123456769"};
    ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile()), "");
    // The account numbers go in as one text joined by " | ", before the main window starts and
    // updateFileOpen() runs.
    CAMTMT940::SetBANKalgemeen("IBAN", join(accounts, " | "), dataFile());
    CAMTMT940::SetBANKalgemeen("StartDate", "2024-01-02", dataFile());
    CAMTMT940::SetBANKalgemeen("EndDate", "2024-06-28", dataFile());
    Hoofdscherm* main = startMainWindow();
    main->show();
    main->updateFileOpen();
    SavedFilters::add("Maandoverzicht huur", "{}", "2024-05-06");
    SavedFilters::add("Contante opnames > 1000", "{}", "2024-05-21");
    SavedFilters::add("Jan Piet's crediteuren", "{}", "2024-06-11");

    // Events run between raising and grabbing, so that pending show and layout work is done.
    // save() returns false when the folder cannot be written, which fails the test instead of
    // leaving a picture out.
    auto snap = [&](QWidget* win, const char* name) {
        win->show();
        win->raise();
        testsupport::pump(600);
        EXPECT_TRUE(win->grab().save(out + "/" + name, "PNG"));
    };
    DECLenFUNCT::sSHARE = "{}";
    FILTERwindow* list = FILTERwindow::instance(main);
    // Index 1 is the second row, which exists because three filters were added above.
    list->LBfilters()->setCurrentItem(list->LBfilters()->topLevelItem(1));
    list->TFnaam()->setText(QStringLiteral("Kwartaal 2 betalingen"));
    snap(list, "filters-saved-list.png");
    list->PBannuleren()->click();

    // Puts "0" in place of the entry's first character and keeps the rest. The entry must hold at
    // least one character, since substr(1) on an empty string throws. This and the date option are
    // set before the filter window is made.
    DECLenFUNCT::sFILTERoptionsIBAN[1] = "0" + DECLenFUNCT::sFILTERoptionsIBAN[1].substr(1);
    DECLenFUNCT::sFilteroptionDATE = "true|2024-02-01|2024-03-31";
    WindowFilter* filter = WindowFilter::instance(main, main->LBfilteractief());
    snap(filter, "filters-main-filter.png");
    filter->PBannuleren()->click();
    testsupport::pump(50);
}

}  // namespace
}  // namespace filterstest
