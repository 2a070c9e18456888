// scripts/screenshot-filter asks for pictures of the smart filter window (both pages) and the value
// picker through KV_SMARTFILTER_SCREENSHOTS (a folder); without it the test has nothing to do.

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <cstdlib>

#include "SmartFilterTestSupport.h"
#include "filters/WindowFilterSelWaarde.h"

namespace {

using smartfiltertest::FilterWindowTest;

// Walks one window through both pages and then the picker. Each picture shows the state left by
// the steps above it, so moving a step changes the later pictures.
TEST_F(FilterWindowTest, SmartFilterAndPickerScreenshots) {
    const char* folder = std::getenv("KV_SMARTFILTER_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "KV_SMARTFILTER_SCREENSHOTS not set";
    const QString out = QString::fromLocal8Bit(folder);
    // KV_SMARTFILTER_LANG (EN, DE, FR) takes the pictures in another language than Dutch.
    if (const char* language = std::getenv("KV_SMARTFILTER_LANG")) {
        // SetUp has already loaded the Dutch texts, so the new code needs Taalkeuze() again, and
        // before open() builds the window with its captions.
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    }
    // Events are pumped before the grab so that the picture shows the finished window. A save that
    // fails, for instance because the folder does not exist, is reported but does not stop the
    // later pictures.
    auto snap = [&](QWidget* win, const char* name) {
        win->raise();
        testsupport::pump(400);
        EXPECT_TRUE(win->grab().save(out + "/" + name, "PNG"));
    };

    Filter* f = open();
    f->show();
    chooseTable(f, "Transactions");
    addCondition(f, "Amt", 4, "100");
    addCondition(f, "PartyNm", 0, "Huur BV|O'Neill & Zn");
    addCondition(f, "Ustrd", 2, "factuur");
    selectFields(f->ListBveldenAAN(), {"MsgId", "CreDtTm", "Nm", "StmtId"});
    f->PBremoveField()->click();
    f->POPMveld()->setCurrentText(QStringLiteral("PartyNm"));
    snap(f, "smartfilter-fields.png");

    f->RBdraaitabel()->click();
    f->PMdraaiCOL()->setCurrentText(QStringLiteral("CdtDbtInd"));
    f->PMdraaiROW()->setCurrentText(QStringLiteral("PartyNm"));
    f->PMdraaiVALUE()->setCurrentText(QStringLiteral("Amt"));
    snap(f, "smartfilter-pivot.png");

    // The script must be in place before PBselWaarde is clicked, as it answers the picker which
    // that click opens.
    testsupport::ModalScript script;
    script.add([&](QWidget* w) {
        auto* p = qobject_cast<WindowFilterSelWaarde*>(w);
        if (!p) return false;
        QTableView* values = p->LBuniekwaarde();
        // For PartyNm row 2 is "Huur BV". It moves to the chosen list, then "Bakkerij de Korst" in
        // row 0 is selected, so the picture shows both states.
        values->selectionModel()->select(values->model()->index(2, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        p->PBremoveField()->click();
        values->selectionModel()->select(values->model()->index(0, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        snap(p, "smartfilter-picker.png");
        p->PBannuleren()->click();
        return true;
    });
    f->PBselWaarde()->click();
    testsupport::pump(50);
    EXPECT_TRUE(script.done());
}

}  // namespace
