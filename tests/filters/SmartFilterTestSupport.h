/*
 * Gives the filter window tests a fixture that builds a database, language texts and process-wide
 * settings before each test and puts the settings back afterwards. SetUp writes the data file
 * before a test can open a window; open() then hands out a fresh Filter, which the static helpers
 * drive through its own controls. The globals, the services and the timer period outlive a test,
 * so TearDown closes the window first and resets them after that.
 */
#pragma once
// A small data set for the filter window tests: data.sqlite in a temporary application-data folder
// with eight transactions of three parties and two balance rows; the Dutch language texts loaded from
// the built Language.db; fresh globals; scripted message boxes; the smart filter's services of the
// program installed (task window and prompt) with a short task-window tick.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "TempDir.h"
#include "app/SmartFilterMenu.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "results/ModalHelper.h"
#include "store/DataDb.h"
#include "tasks/WindowSTATUSgeneral.h"
#include "ui/ScriptedDialogs.h"

namespace smartfiltertest {

// A failed ASSERT leaves only the function it stands in, which is why this helper returns void and
// reports through the test framework.
inline void writeDataSet(const std::filesystem::path& file) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(file), "");
    Db db(file.string());
    // One transaction holds all the inserts, so the rows become visible to other connections
    // together at the commit.
    Transaction t(db);
    Statement st = db.prepare(
        "INSERT INTO Transactions (StmtIBAN, PartyNm, PartyIBAN, Amt, CdtDbtInd, BookgDt, Ustrd) VALUES (?, ?, ?, ?, "
        "?, ?, ?)");
    struct Row {
        const char* party;
        const char* iban;
        double amt;
        const char* ind;
        const char* date;
        const char* ustrd;
    };
    // The eight rows give four distinct PartyNm values, so a distinct list is shorter than the
    // table. The quote in "O'Neill & Zn", the bar in "factuur 17|18" and the accent in "Café Noir"
    // test quoting, the value separator and the text encoding.
    const Row rows[] = {
        {"Bakkerij de Korst", "NL02ABNA0123456789", 12.5, "DBIT", "2024-03-01", "brood"},
        {"Bakkerij de Korst", "NL02ABNA0123456789", 8.25, "DBIT", "2024-03-04", "taart"},
        {"Huur BV", "NL91INGB0001234567", 950.0, "DBIT", "2024-03-01", "huur maart"},
        {"Huur BV", "NL91INGB0001234567", 950.0, "DBIT", "2024-04-01", "huur april"},
        {"O'Neill & Zn", "BE68539007547034", 300.0, "CRDT", "2024-03-15", "factuur 17|18"},
        {"O'Neill & Zn", "BE68539007547034", 120.0, "CRDT", "2024-04-15", "factuur 21"},
        {"Café Noir", "NL20INGB0001234567", 4.8, "DBIT", "2024-04-02", "koffie"},
        {"Huur BV", "NL91INGB0001234567", 950.0, "DBIT", "2024-05-01", "huur mei"},
    };
    for (const Row& r : rows) {
        st.bind(1, "NL44RABO0123456789")
            .bind(2, r.party)
            .bind(3, r.iban)
            .bind(4, r.amt)
            .bind(5, r.ind)
            .bind(6, r.date)
            .bind(7, r.ustrd);
        st.run();
        // SQLite accepts new bindings on a statement that has run only after a reset.
        st.reset();
    }
    // There is no column list, so the nine values must match the number and order of the columns
    // in Balansen.
    db.exec(
        "INSERT INTO Balansen VALUES ('NL44RABO0123456789', 'OPBD', 1000, 'EUR', 'CRDT', '2024-03-01', '1', '1', "
        "'a.xml')");
    db.exec(
        "INSERT INTO Balansen VALUES ('NL44RABO0123456789', 'CLBD', 1200, 'EUR', 'CRDT', '2024-05-31', '1', '1', "
        "'a.xml')");
    t.commit();
}

class FilterWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
        // The resources folder has to be set before Taalkeuze(), which reads the language texts.
        Platform::setResourcesFolder(std::filesystem::path(KV_BINARY_DIR) / "resources");
        DECLenFUNCT::sTaal = "NL";
        // When this fails the test body is skipped, but TearDown still runs and resets the
        // globals.
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        DECLenFUNCT::fappDATA = dir.path();
        writeDataSet(dir / "data.sqlite");
        smartfilter::installServices();
        WindowSTATUSgeneral::timerPeriodMs = 20;
    }
    void TearDown() override {
        // The window goes before the globals and services it works with are reset, and the pump
        // handles the events its closing leaves behind. A test may already have closed it, hence
        // the null check.
        if (Filter* f = Filter::openInstance()) f->close();
        testsupport::pump();
        WindowSTATUSgeneral::timerPeriodMs = 500;
        filters::services() = filters::Services{};
        Platform::setResourcesFolder({});
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
    }

    // A new smart filter window (restored from the globals), not shown.
    Filter* open() {
        // An earlier window is closed first, so that instance() builds a new one from the current
        // globals.
        if (Filter* f = Filter::openInstance()) f->close();
        testsupport::pump();
        Filter* f = Filter::instance();
        EXPECT_NE(f, nullptr);
        return f;
    }
    static void closeWindow(Filter* f) {
        f->close();
        testsupport::pump();
    }

    static std::vector<std::string> rows(const QListWidget* l) {
        std::vector<std::string> out;
        for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
        return out;
    }
    static std::vector<std::string> rows(const QComboBox* c) {
        std::vector<std::string> out;
        for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
        return out;
    }
    static std::vector<std::vector<std::string>> conditions(const Filter* f) { return f->conditionRows(); }
    // A name that is not in the list gives index -1, which clears the choice instead of failing
    // here.
    static void chooseTable(Filter* f, const char* table) {
        f->POPMtabel()->setCurrentIndex(f->POPMtabel()->findText(QString::fromLatin1(table)));
    }
    // The op argument is a position in the operator list, not its text, so it depends on the order
    // of that list.
    static void addCondition(Filter* f, const char* field, int op, const std::string& value) {
        f->POPMveld()->setCurrentIndex(f->POPMveld()->findText(QString::fromLatin1(field)));
        f->POPMbewerking()->setCurrentIndex(op);
        f->TFfilterwaarde()->setText(QString::fromStdString(value));
        f->PBtoevoegen()->click();
    }
    // Clearing first makes the selection exactly the given names. An unknown name fails the test
    // and leaves the names after it unselected.
    static void selectFields(QListWidget* l, std::initializer_list<const char*> names) {
        l->clearSelection();
        for (const char* n : names) {
            auto found = l->findItems(QString::fromLatin1(n), Qt::MatchExactly);
            ASSERT_FALSE(found.isEmpty()) << n;
            found.front()->setSelected(true);
        }
    }

    // Members are destroyed in reverse order: the installation ends before the dialogs object it
    // uses, and the folder goes last.
    kvtest::TempDir dir{"kv-filter"};
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
};

}  // namespace smartfiltertest
