// The add-column submenu of the result window: which entries it offers, and every entry run through
// the window's own context-menu handler on a small data database, in place and in a new window.

#include <gtest/gtest.h>

#include <algorithm>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "dialogs/ResultServices.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "results/ResultTableModel.h"
#include "results/WindowVeldenKiezen.h"
#include "store/DataDb.h"

using testsupport::ModalScript;

namespace {

// Runs the add-column entries of the result window against a small database in a temporary folder.
// A test builds a Dataset, opens it with open(), clicks a cell to choose the column the new one
// goes after, and calls the menu handler with a caption and a tag; then it looks at the shown
// headings and at DataSetAdd, the widened table. Row tags tie rows to transactions: "17" is the
// one record SetUp() stores, "18" has none. The DECLenFUNCT globals and the services outlive a
// test, so they are reset before and after it.
class AddColumnMenuTest : public ::testing::Test {
protected:
    // Serves as the application data folder and, in some tests, as the resources folder too, so
    // the databases that tests create or delete are all in here.
    kvtest::TempDir dir{"kv-addcolumn"};
    std::vector<std::string> messages;

    // The resets come first because they would undo what follows: the service replacements and the
    // two captions are laid over a fresh state.
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        results::resetServices();
        results::services().message = [this](QWidget*, const std::string& t) { messages.push_back(t); };
        results::services().darkMode = [] { return false; };
        results::services().getSetting = [](const std::string&) { return std::string(); };
        results::services().setSetting = [](const std::string&, const std::string&) {};
        // submenu() finds the menu by the second of these captions, so the texts must be set
        // before a menu is built.
        DECLenFUNCT::sTeksten[398] = "Verwijder kolom";
        DECLenFUNCT::sTeksten[399] = "Kolom toevoegen";
        DECLenFUNCT::fappDATA = dir.path();
        // An empty string means success. The assertion ends SetUp() with a fatal failure, and
        // googletest then skips the test body.
        ASSERT_EQ(CAMTMT940::CreateDatabase((dir.path() / "data.sqlite").string()), "");
        Db db((dir.path() / "data.sqlite").string());
        // rowid 17 equals the first row tag of table(), and the values return as the expected
        // cells of the field entries, such as 'REF-1' and 1.5.
        db.exec(
            "INSERT INTO Transactions (rowid, PartyNm, PartyIBAN, PartyBIC, RmtInfRef, XchgRate, BtchNbOfTxs) "
            "VALUES (17, 'Jansen', 'NL02BANK0000000002', 'BANKNL2A', 'REF-1', 1.5, 3)");
    }
    // The message service holds `this` of the test, so it is replaced before the fixture goes
    // away.
    void TearDown() override {
        results::resetServices();
        testsupport::pump();
        DECLenFUNCT::resetToInitial();
    }
    // Not part of SetUp(), because one test needs the table to be absent to get the message about
    // calculating the scores first.
    void riskTable() {
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Amt REAL, z2_abs REAL, roundScore INTEGER, "
            "flag_Z2 INTEGER, flag_Round INTEGER, flag_words INTEGER, Words TEXT, flag_weekend INTEGER, "
            "flag_holiday INTEGER, flag_amnt INTEGER, flag_rare_party INTEGER, flag_foreign_iban INTEGER, "
            "flag_currency INTEGER, flag_batch INTEGER, flag_missing_party INTEGER, RiskScore INTEGER, "
            "UNIQUE(trRowID))");
        db.exec(
            "INSERT INTO RisicoclassificatieKV (trRowID, RiskScore, flag_Round, flag_weekend, Words) "
            "VALUES (17, 5, 1, 1, 'loterij')");
    }

    // Two rows of two columns. Without tags the rows have no link to a transaction, and the window
    // then offers no field entries.
    static std::shared_ptr<Dataset> table(bool tags) {
        auto d = std::make_shared<Dataset>();
        d->AddHead("Naam", 1);
        d->AddHead("Bedrag", 2);
        // Cells are one flat list, row by row: with two headings "a", "1" is the first row and
        // "b", "2" the second. updateRowcount() comes after the last cell.
        for (const char* c : {"a", "1", "b", "2"}) d->appendCell(c);
        if (tags) d->sRowtag = {"17", "18"};
        d->bRowtag = tags;
        d->updateRowcount();
        return d;
    }
    ADFWindowDetails* open(std::shared_ptr<Dataset> t) {
        // Dshare gets its copy of the pointer before `t` is moved from; the other way round it
        // could be null. The global and the window so share one Dataset.
        DECLenFUNCT::Dshare = t;
        DECLenFUNCT::sWindowName = "Alle transacties";
        auto* w = new ADFWindowDetails(std::move(t), "Alle transacties");
        w->show();
        testsupport::pump();
        return w;
    }
    static QStringList texts(const QMenu& m) {
        QStringList out;
        for (QAction* a : m.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    static QMenu* submenu(const QMenu& m) {
        for (QAction* a : m.actions())
            if (a->menu() && a->text() == "Kolom toevoegen") return a->menu();
        return nullptr;
    }
    // Reads the model, so it tells what is shown. The model counts columns from 0, while
    // GetCell(row, column) of a Dataset counts from 1.
    static std::vector<std::string> shownHeads(ADFWindowDetails* w) {
        std::vector<std::string> h;
        for (int c = 0; c < w->model()->columnCount(); ++c) h.push_back(w->model()->heading(c));
        return h;
    }
};

}  // namespace

TEST_F(AddColumnMenuTest, SubmenuStandsBeforeRemoveColumnOnlyForTablesWithRowTags) {
    auto* w = open(table(true));
    QMenu menu;
    w->buildContextMenu(menu, 0);
    QMenu* sub = submenu(menu);
    ASSERT_NE(sub, nullptr);
    const QStringList top = texts(menu);
    EXPECT_EQ(top.mid(top.size() - 3), (QStringList{"Kolom toevoegen", "-", "Verwijder kolom"}));
    // The separator at the end divides off the country entries, of which this table gets none.
    EXPECT_EQ(texts(*sub),
              (QStringList{"Transactiesoort (PrtryCd)", "Transactiesoort (ISO)", "-", "RiskScore toevoegen",
                           "RiskScore zoektermen toevoegen", "-", "RmtInfRef toevoegen", "PartyNm toevoegen",
                           "PartyIBAN toevoegen", "PartyBIC toevoegen", "XchgRate toevoegen", "BtchNbOfTxs toevoegen",
                           "Overige velden", "-"}));
    // The table has no PartyIBAN column, so no country entry.
    QStringList tags;
    for (QAction* a : sub->actions())
        if (!a->isSeparator()) tags << a->data().toString();
    EXPECT_EQ(tags, (QStringList{"AddKindPrtryCd", "AddKindISO", "AddRiskScore", "AddRiskScoreWords", "RmtInfRef",
                                 "PartyNm", "PartyIBAN", "PartyBIC", "XchgRate", "BtchNbOfTxs", "OtherAddField"}));
    w->close();

    auto* plain = open(table(false));
    QMenu none;
    plain->buildContextMenu(none, 0);
    EXPECT_EQ(submenu(none), nullptr);
    // Without row tags the entries do nothing even when called by name.
    DECLenFUNCT::bNewWindow = false;
    plain->LBdetails_ContextualMenuAction("PartyNm toevoegen", "PartyNm");
    EXPECT_EQ(plain->model()->columnCount(), 2);
    plain->close();
}

TEST_F(AddColumnMenuTest, ColumnsTheTableShowsAreNotOfferedAgain) {
    riskTable();
    DECLenFUNCT::bNewWindow = false;  // the columns are added in place
    auto* w = open(table(true));
    w->LBdetails_CellClick(0, 0);
    // Added through the menu, each column disappears from the menu; a group that offers nothing
    // more loses its separator.
    struct Step {
        const char* text;
        const char* tag;
        const char* gone;
    } steps[] = {{"PartyNm toevoegen", "PartyNm", "PartyNm toevoegen"},
                 {"RiskScore toevoegen", "AddRiskScore", "RiskScore toevoegen"},
                 {"RiskScore zoektermen toevoegen", "AddRiskScoreWords", "RiskScore zoektermen toevoegen"}};
    for (const Step& s : steps) {
        // The steps add up: each works on the table the previous one widened, in the same window.
        w->LBdetails_ContextualMenuAction(s.text, s.tag);
        QMenu menu;
        w->buildContextMenu(menu, 0);
        const QStringList sub = texts(*submenu(menu));
        EXPECT_FALSE(sub.contains(s.gone)) << s.text;
        // The risk group holds two entries, so its separator goes only after both are added: 3, 3,
        // then 2. The std::string makes this a comparison of text and not of pointers.
        EXPECT_EQ(sub.count("-"), s.tag == std::string("AddRiskScoreWords") ? 2 : 3) << s.text;
    }
    w->close();
}

TEST_F(AddColumnMenuTest, TranslatedItemsStillActOnTheirTags) {
    // The German captions of the list text; the items act on their tags, not on these captions.
    DECLenFUNCT::sTeksten[static_cast<int>(TextId::AddCountryFromPartyIBAN)] =
        "Country aus PartyIBAN hinzuf\u00fcgen\nCountryname zum Datensatz hinzuf\u00fcgen\nCPI-Index %1 zum Datensatz "
        "hinzuf\u00fcgen\nTransaktionsart (PrtryCd)\nTransaktionsart (ISO)\nRiskScore hinzuf\u00fcgen\nRiskScore "
        "Suchbegriffe hinzuf\u00fcgen\n%1 hinzuf\u00fcgen\nWeitere Felder";
    // The list above has one caption per line in a fixed order, with %1 for the field or the year;
    // its eighth line gives "PartyNm hinzufügen".
    DECLenFUNCT::bNewWindow = false;
    auto* w = open(table(true));
    w->LBdetails_CellClick(0, 0);
    QMenu menu;
    w->buildContextMenu(menu, 0);
    QMenu* sub = submenu(menu);
    ASSERT_NE(sub, nullptr);
    QAction* partyName = nullptr;
    for (QAction* a : sub->actions())
        if (a->text() == QStringLiteral("PartyNm hinzuf\u00fcgen")) partyName = a;
    ASSERT_NE(partyName, nullptr) << texts(*sub).join('|').toStdString();
    w->LBdetails_ContextualMenuAction(partyName->text().toStdString(), partyName->data().toString().toStdString());
    EXPECT_EQ(shownHeads(w), (std::vector<std::string>{"Naam", "PartyNm", "Bedrag"}));
    EXPECT_EQ(w->DataSetAdd->GetCell(1, 2), "Jansen");
    w->close();
}

TEST_F(AddColumnMenuTest, EveryFieldEntryAddsItsColumnAfterTheClickedOneInPlace) {
    riskTable();
    {
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "UPDATE Transactions SET PrtryCd = '1234', PrtryIssr = 'TRIODOS', DomnCd = 'PMNT', FmlyCd = 'RCDT', "
            "SubFmlyCd = 'ESCT'");
        Db ref((dir.path() / "banktransactioncodes.db").string(), std::string(), OpenMode::CreateReadWrite);
        ref.exec(
            "CREATE TABLE BankTransCodes (Key TEXT, Issuer TEXT, Code TEXT, Description_EN TEXT, "
            "Description_NL TEXT)");
        ref.exec("CREATE TABLE ISO20022Codetabel (Code TEXT, DescriptionEN TEXT, DescriptionNL TEXT)");
        // The key is issuer and code joined by a bar; the transaction has the two parts in
        // PrtryIssr and PrtryCd. The expected cells are the Dutch descriptions, the last column.
        ref.exec("INSERT INTO BankTransCodes VALUES ('TRIODOS|1234', 'TRIODOS', '1234', 'Transfer', 'Overboeking')");
        // Here the key is the three codes joined by dots: PMNT, RCDT and ESCT give PMNT.RCDT.ESCT.
        ref.exec("INSERT INTO ISO20022Codetabel VALUES ('PMNT.RCDT.ESCT', 'SEPA credit transfer', 'SEPA-overboeking')");
    }
    // The two description entries find their database through this folder. It is a global that
    // TearDown() does not name, so the test empties it again at its end.
    Platform::setResourcesFolder(dir.path());
    DECLenFUNCT::bNewWindow = false;
    struct Case {
        const char* text;
        const char* tag;
        // All headings in order, so a column in the wrong place fails too. RiskScore is the entry
        // that brings two columns.
        std::vector<std::string> heads;
        std::string cell;  // the first new cell of row 1
    } cases[] = {
        {"Transactiesoort (PrtryCd)", "AddKindPrtryCd", {"Naam", "Transactiesoort", "Bedrag"}, "Overboeking"},
        {"Transactiesoort (ISO)", "AddKindISO", {"Naam", "Transactiesoort ISO", "Bedrag"}, "SEPA-overboeking"},
        {"RmtInfRef toevoegen", "RmtInfRef", {"Naam", "RmtInfRef", "Bedrag"}, "REF-1"},
        {"PartyNm toevoegen", "PartyNm", {"Naam", "PartyNm", "Bedrag"}, "Jansen"},
        {"PartyIBAN toevoegen", "PartyIBAN", {"Naam", "PartyIBAN", "Bedrag"}, "NL02BANK0000000002"},
        {"PartyBIC toevoegen", "PartyBIC", {"Naam", "PartyBIC", "Bedrag"}, "BANKNL2A"},
        {"XchgRate toevoegen", "XchgRate", {"Naam", "XchgRate", "Bedrag"}, "1.5"},
        {"BtchNbOfTxs toevoegen", "BtchNbOfTxs", {"Naam", "BtchNbOfTxs", "Bedrag"}, "3"},
        {"RiskScore toevoegen", "AddRiskScore", {"Naam", "RiskScore", "RiskExplanation", "Bedrag"}, "5"},
        {"RiskScore zoektermen toevoegen", "AddRiskScoreWords", {"Naam", "Zoektermen", "Bedrag"}, "loterij"},
    };
    for (const Case& c : cases) {
        // A new window per case, since an in-place addition would otherwise stay for the next one.
        auto* w = open(table(true));
        w->LBdetails_CellClick(0, 0);
        w->LBdetails_ContextualMenuAction(c.text, c.tag);
        EXPECT_EQ(shownHeads(w), c.heads) << c.text;
        ASSERT_TRUE(w->DataSetAdd);
        EXPECT_EQ(w->DataSetAdd->GetCell(1, 2), c.cell) << c.text;
        // Row 2 has tag 18, for which there is no transaction: the cell is there but empty.
        EXPECT_EQ(w->DataSetAdd->GetCell(2, 2), "") << c.text;
        EXPECT_EQ(w->windowTitle(), "Details - Alle transacties");
        EXPECT_TRUE(w->bRowtag);
        EXPECT_EQ(DECLenFUNCT::Dshare, w->DataSetAdd) << c.text;  // handed over while shown
        w->close();
    }
    Platform::setResourcesFolder({});
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(DECLenFUNCT::Dshare);  // and let go of with its window
}

TEST_F(AddColumnMenuTest, NewWindowModeOpensTheWidenedTableAndAMissingRiskTableIsReported) {
    DECLenFUNCT::bNewWindow = true;
    auto* w = open(table(true));
    w->LBdetails_CellClick(0, 1);
    std::shared_ptr<Dataset> seen;
    QString title;
    // Answers the result window: it copies out table and title before close(), because the window
    // may be gone afterwards, while the shared pointer keeps the table alive. A window of another
    // class gives false.
    ModalScript::Step capture = [&](QWidget* win) {
        auto* r = qobject_cast<ADFWindowDetails*>(win);
        if (!r) return false;
        seen = r->DataSetAdd;
        title = r->windowTitle();
        r->close();
        return true;
    };
    {
        // Set up before the call, because the new window opens and has to be closed while the
        // handler is still running.
        ModalScript script;
        script.add(capture);
        w->LBdetails_ContextualMenuAction("PartyNm toevoegen", "PartyNm");
    }
    ASSERT_TRUE(seen);
    // The click was on column 1, Bedrag, so the new column goes last; the window it came from
    // keeps its two columns.
    EXPECT_EQ(seen->sHead, (std::vector<std::string>{"Naam", "Bedrag", "PartyNm"}));
    EXPECT_EQ(title, "Details - Alle transacties");
    EXPECT_EQ(w->model()->columnCount(), 2);

    // No risk table yet: the message names the menu item that calculates the scores, and the same
    // table is shown again.
    seen.reset();
    {
        ModalScript script;
        script.add(capture);
        w->LBdetails_ContextualMenuAction("RiskScore toevoegen", ADFWindowDetails::kTagRisk);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Bereken eerst de risicoscores: kies Analyse \xE2\x80\xBA Risicoscore \xE2\x80\xBA "
                           "Risicoscore berekenen.");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->colcount, 2);
    w->close();
}

namespace {
// Ticks the picker's row whose field is `field`.
void tick(WindowVeldenKiezen* p, const QString& field, bool on = true) {
    // Column 2 holds the field name and column 0 the tick box. Only listed rows are searched: a
    // field hidden by the search text or not offered is passed over without a failure.
    for (int r = 0; r < p->LBvelden()->rowCount(); ++r)
        if (p->LBvelden()->item(r, 2)->text() == field)
            p->LBvelden()->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}
}  // namespace

TEST_F(AddColumnMenuTest, PickerListsTheFieldsAndKeepsHiddenTicks) {
    // The same table three times, with other case, blanks and separators (; | ,): it has to count
    // once, or there would be more than 52 rows.
    DECLenFUNCT::sSHARE = " Transactions ; transactions| Transactions,";
    WindowVeldenKiezen p;
    ASSERT_TRUE(p.Event_Opening());
    // sSHARE carries the table in and the answer out. It is emptied at opening, so a picker that
    // ends without OK leaves nothing that looks like an answer.
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
    EXPECT_EQ(p.size(), QSize(546, 645));
    ASSERT_EQ(p.LBvelden()->rowCount(), 52);
    EXPECT_EQ(p.LBvelden()->item(0, 1)->text(), "Transactions");
    EXPECT_EQ(p.LBvelden()->item(0, 2)->text(), "MsgId");
    EXPECT_EQ(p.LBvelden()->item(11, 2)->text(), "Amt");
    EXPECT_EQ(p.LBvelden()->item(11, 3)->text(), "REAL");

    tick(&p, "PartyNm");
    // Blanks around the search text and its case do not count: "  XCHG " leaves XchgRate.
    p.TFzoek()->setText("  XCHG ");
    ASSERT_EQ(p.LBvelden()->rowCount(), 1);
    tick(&p, "XchgRate");
    p.TFzoek()->setText("real");  // a declared type is not searched
    EXPECT_EQ(p.LBvelden()->rowCount(), 0);
    p.TFzoek()->setText("trans");  // the table name matches every field
    EXPECT_EQ(p.LBvelden()->rowCount(), 52);
    p.TFzoek()->setText("xchg");
    p.PBok()->click();
    // PartyNm is hidden by the search at this point but was ticked before, so it is in the answer.
    // The form is table|field, with commas between the fields.
    EXPECT_EQ(DECLenFUNCT::sSHARE, "Transactions|PartyNm,Transactions|XchgRate");
}

TEST_F(AddColumnMenuTest, PickerCancelCloseAndEmptyOkAnswerNothing) {
    DECLenFUNCT::sSHARE = "Transactions";
    {
        WindowVeldenKiezen p;
        ASSERT_TRUE(p.Event_Opening());
        // Ticked and cleared again counts as not ticked; OK then asks for a field and leaves the
        // answer empty.
        tick(&p, "Amt");
        tick(&p, "Amt", false);
        p.PBok()->click();
        EXPECT_EQ(messages, std::vector<std::string>{"Selecteer minimaal één veld."});
        EXPECT_EQ(DECLenFUNCT::sSHARE, "");
        // The same picker goes on after the message; a tick followed by Cancel must still leave no
        // answer.
        tick(&p, "Amt");
        p.PBannuleren()->click();
        EXPECT_EQ(DECLenFUNCT::sSHARE, "");
    }
    {
        DECLenFUNCT::sSHARE = "Transactions";
        WindowVeldenKiezen p;
        ASSERT_TRUE(p.Event_Opening());
        p.show();
        tick(&p, "Amt");
        p.close();
        EXPECT_EQ(DECLenFUNCT::sSHARE, "");
    }
    messages.clear();
    DECLenFUNCT::sSHARE = "  ";
    // No ModalScript stands ready, so ask() has to come back by itself after the message instead
    // of waiting in an open picker.
    WindowVeldenKiezen::ask(nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Geen tabel opgegeven."});
    // Only separators: an empty list, OK only asks for a field.
    messages.clear();
    DECLenFUNCT::sSHARE = " ,|; ";
    WindowVeldenKiezen q;
    ASSERT_TRUE(q.Event_Opening());
    EXPECT_EQ(q.LBvelden()->rowCount(), 0);
    q.PBok()->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Selecteer minimaal één veld."});
    // No data database: the message names the failure and nothing is created.
    std::filesystem::remove(dir.path() / "data.sqlite");
    messages.clear();
    DECLenFUNCT::sSHARE = "Transactions";
    WindowVeldenKiezen r;
    // Opening still returns true: the failure is told through the message and not through the
    // result.
    ASSERT_TRUE(r.Event_Opening());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Database kon niet worden geopend: ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data.sqlite"));
}

TEST_F(AddColumnMenuTest, OtherFieldsEntryAddsThePickedFieldsOrNothingWhenCancelled) {
    DECLenFUNCT::bNewWindow = false;
    auto* w = open(table(true));
    w->LBdetails_CellClick(0, 0);
    {
        ModalScript script;
        script.add([](QWidget* m) {
            auto* p = qobject_cast<WindowVeldenKiezen*>(m);
            if (!p) return false;
            tick(p, "PartyBIC");
            tick(p, "NTRYcount");
            p->PBok()->click();
            return true;
        });
        w->LBdetails_ContextualMenuAction("Overige velden", "OtherAddField");
    }
    EXPECT_EQ(shownHeads(w), (std::vector<std::string>{"Naam", "NTRYcount", "PartyBIC", "Bedrag"}));
    EXPECT_EQ(w->DataSetAdd->GetType(2), 5);
    EXPECT_EQ(w->DataSetAdd->GetCell(1, 3), "BANKNL2A");
    // Kept to compare pointers: after Cancel the window must still have this very object, not an
    // equal copy.
    auto before = w->DataSetAdd;
    {
        ModalScript script;
        script.add([](QWidget* m) {
            auto* p = qobject_cast<WindowVeldenKiezen*>(m);
            if (!p) return false;
            tick(p, "PartyNm");
            p->PBannuleren()->click();
            return true;
        });
        w->LBdetails_ContextualMenuAction("Overige velden", "OtherAddField");
    }
    EXPECT_EQ(w->DataSetAdd, before);
    w->close();
}

// Other fields offers no column the table already shows (headings compared without case), as the
// add-column menu does not: ticking StmtIBAN on a table that shows it would add a second StmtIBAN.
TEST_F(AddColumnMenuTest, OtherFieldsOffersNoColumnTheTableAlreadyShows) {
    DECLenFUNCT::bNewWindow = false;
    auto t = std::make_shared<Dataset>();
    // Three headings for three cases: a field name as it stands, one in another case, and one that
    // only resembles the field Amt.
    t->AddHead("StmtIBAN", 1);
    t->AddHead("partynm", 1);
    t->AddHead("Amount", 2);
    for (const char* c : {"NL01BANK0000000001", "Jansen", "10"}) t->appendCell(c);
    t->sRowtag = {"17"};
    t->bRowtag = true;
    t->updateRowcount();
    auto* w = open(t);
    w->LBdetails_CellClick(0, 0);
    std::vector<QString> offered;
    ModalScript script;
    script.add([&offered](QWidget* m) {
        auto* p = qobject_cast<WindowVeldenKiezen*>(m);
        if (!p) return false;
        for (int r = 0; r < p->LBvelden()->rowCount(); ++r) offered.push_back(p->LBvelden()->item(r, 2)->text());
        tick(p, "PartyBIC");
        p->PBok()->click();
        return true;
    });
    w->LBdetails_ContextualMenuAction("Overige velden", "OtherAddField");
    // Without this a picker that never opened would leave `offered` empty, and the two checks for
    // a count of 0 would pass.
    ASSERT_TRUE(script.done());
    for (const char* shown : {"StmtIBAN", "PartyNm"})
        EXPECT_EQ(std::count(offered.begin(), offered.end(), QString::fromLatin1(shown)), 0) << shown;
    EXPECT_EQ(std::count(offered.begin(), offered.end(), QStringLiteral("Amt")), 1);  // "Amount" is another name
    EXPECT_EQ(std::count(offered.begin(), offered.end(), QStringLiteral("PartyBIC")), 1);
    EXPECT_EQ(shownHeads(w), (std::vector<std::string>{"StmtIBAN", "PartyBIC", "partynm", "Amount"}));
    w->close();
}

// A picture of the picker with two ticked fields, when a folder for pictures is given.
TEST_F(AddColumnMenuTest, PickerScreenshot) {
    const char* out = std::getenv("KV_SCREENSHOT_DIR");
    // Runs on request only: without the variable the test is reported as skipped, not as passed.
    if (!out) GTEST_SKIP() << "no KV_SCREENSHOT_DIR";
    DECLenFUNCT::sSHARE = "Transactions";
    WindowVeldenKiezen p;
    ASSERT_TRUE(p.Event_Opening());
    tick(&p, "PartyNm");
    tick(&p, "Amt");
    p.show();
    testsupport::pump(300);
    // save() returns false when it cannot write, for example because the folder does not exist; it
    // does not create it.
    EXPECT_TRUE(p.grab().save(QString::fromUtf8(out) + "/field-picker.png"));
}

TEST_F(AddColumnMenuTest, CountryEntryFollowsThePartyIbanColumnWithOrWithoutTags) {
    auto t = std::make_shared<Dataset>();
    t->AddHead("Naam", 1);
    t->AddHead("PartyIBAN", 1);
    for (const char* c : {"a", "be71096123456769", "b", ""}) t->appendCell(c);
    t->updateRowcount();
    DECLenFUNCT::bNewWindow = false;
    auto* w = open(t);
    QMenu menu;
    w->buildContextMenu(menu, 0);
    QMenu* sub = submenu(menu);
    ASSERT_NE(sub, nullptr);
    // Without row tags the country entry is all there is: it works from the IBAN cells and needs
    // no transaction.
    EXPECT_EQ(texts(*sub), QStringList{"Country toevoegen obv PartyIBAN"});
    w->LBdetails_CellClick(0, 0);
    // The click was on Naam, so Country lands there and not after the IBAN column it is made from.
    w->LBdetails_ContextualMenuAction("Country toevoegen obv PartyIBAN", ADFWindowDetails::kTagCountry);
    EXPECT_EQ(shownHeads(w), (std::vector<std::string>{"Naam", "Country", "PartyIBAN"}));
    EXPECT_EQ(w->DataSetAdd->GetCell(1, 2), "BE");
    EXPECT_EQ(w->windowTitle(), "Details - Alle transacties MET COUNTRY");
    // The handler is called again past the menu. It answers with a message and adds no second
    // Country.
    w->LBdetails_ContextualMenuAction("Country toevoegen obv PartyIBAN", ADFWindowDetails::kTagCountry);
    EXPECT_EQ(messages, std::vector<std::string>{"Kolom Country bestaat al."});
    EXPECT_EQ(w->model()->columnCount(), 3);
    w->close();
}

TEST_F(AddColumnMenuTest, CountryNameAndScoreEntriesFollowTheCountryColumnAndChainTheTitle) {
    {
        Db iso((dir.path() / "countryiso.db").string(), std::string(), OpenMode::CreateReadWrite);
        iso.exec("CREATE TABLE \"ISO landen\" (countryname TEXT, ISO TEXT, alpha3 TEXT)");
        iso.exec("INSERT INTO \"ISO landen\" VALUES ('Belgium', 'BE', 'BEL'), ('Netherlands', 'NL', 'NLD')");
        Db cpi((dir.path() / "cpiindex.db").string(), std::string(), OpenMode::CreateReadWrite);
        cpi.exec("CREATE TABLE CPIindex (ISO2 TEXT, CPIscore INTEGER, YEAR INTEGER)");
        // Three years out of order and none for NL: the menu must list them from 2025 down to
        // 2023, and the NL row stays empty.
        cpi.exec("INSERT INTO CPIindex VALUES ('BE', 69, 2024), ('BE', 73, 2023), ('BE', 60, 2025)");
    }
    Platform::setResourcesFolder(dir.path());
    auto t = std::make_shared<Dataset>();
    t->AddHead("Naam", 1);
    t->AddHead("PartyIBAN", 1);
    for (const char* c : {"a", "BE71096123456769", "b", "NL02BANK0000000002"}) t->appendCell(c);
    t->sRowtag = {"17", "18"};
    t->bRowtag = true;
    t->updateRowcount();
    DECLenFUNCT::bNewWindow = false;
    auto* w = open(t);
    w->LBdetails_CellClick(0, 0);
    // Country has to be added first, since the name and index entries appear for a table with that
    // column.
    w->LBdetails_ContextualMenuAction("Country toevoegen obv PartyIBAN", ADFWindowDetails::kTagCountry);
    QMenu menu;
    w->buildContextMenu(menu, 0);
    const QStringList sub = texts(*submenu(menu));
    // The Country and PartyIBAN columns are shown, so neither is offered again.
    EXPECT_EQ(sub.mid(sub.size() - 5),
              (QStringList{"-", "Countryname toevoegen aan dataset", "CPI-index 2025 toevoegen aan dataset",
                           "CPI-index 2024 toevoegen aan dataset", "CPI-index 2023 toevoegen aan dataset"}));
    EXPECT_FALSE(sub.contains("Country toevoegen obv PartyIBAN"));
    EXPECT_FALSE(sub.contains("PartyIBAN toevoegen"));

    w->LBdetails_CellClick(1, 1);  // the Country column: the new one goes after it
    w->LBdetails_ContextualMenuAction("Countryname toevoegen aan dataset", ADFWindowDetails::kTagCountryName);
    EXPECT_EQ(shownHeads(w), (std::vector<std::string>{"Naam", "Country", "countryname", "PartyIBAN"}));
    EXPECT_EQ(w->DataSetAdd->GetCell(2, 3), "Netherlands");
    struct Case {
        const char* text;
        const char* tag;
        const char* heading;
        const char* cell;
    } cases[] = {{"CPI-index 2025 toevoegen aan dataset", "AddCPI2025", "CPIscore_2025", "60"},
                 {"CPI-index 2024 toevoegen aan dataset", "AddCPI2024", "CPIscore_2024", "69"},
                 {"CPI-index 2023 toevoegen aan dataset", "AddCPI2023", "CPIscore_2023", "73"}};
    for (const Case& c : cases) {
        w->LBdetails_ContextualMenuAction(c.text, c.tag);
        // The clicked column stays Country, so each new column goes to index 2 and pushes the
        // earlier ones to the right. heading(2) and GetCell(.., 3) are the same column, counted
        // from 0 and from 1.
        EXPECT_EQ(w->model()->heading(2), c.heading);
        EXPECT_EQ(w->DataSetAdd->GetCell(1, 3), c.cell);
        EXPECT_EQ(w->DataSetAdd->GetCell(2, 3), "");  // NL has no score
    }
    // Each addition puts its suffix behind the title, also when the same one is already there,
    // hence CPI-INDEX three times.
    EXPECT_EQ(w->windowTitle(),
              "Details - Alle transacties MET COUNTRY MET COUNTRYNAME MET CPI-INDEX MET CPI-INDEX "
              "MET CPI-INDEX");
    EXPECT_EQ(w->DataSetAdd->sRowtag, (std::vector<std::string>{"17", "18"}));
    EXPECT_TRUE(messages.empty());

    // Without cpiindex.db: the message says how to import, the table and title stay.
    std::filesystem::remove(dir.path() / "cpiindex.db");
    // Both failures below must leave this very object in the window.
    auto before = w->DataSetAdd;
    w->LBdetails_ContextualMenuAction("CPI-index 2024 toevoegen aan dataset", "AddCPI2024");
    ASSERT_EQ(messages.size(), 1u);
    // It names the import program beside this program and the resources folder it reads, not a
    // script of the source tree that an installed copy does not have.
    EXPECT_EQ(messages[0].find("scripts/import-cpi"), std::string::npos);
    // The expected piece is a full command: the program path, a word for the file to import, and
    // the resources folder set above.
    EXPECT_NE(messages[0].find((Platform::executableFolder() / "korvalis-import-cpi").string() + " BESTAND " +
                               Platform::resourcesFolder().string()),
              std::string::npos);
    EXPECT_EQ(w->DataSetAdd, before);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cpiindex.db"));
    // A countryiso.db that is no database: the message names it.
    std::filesystem::remove(dir.path() / "countryiso.db");
    { std::ofstream(dir.path() / "countryiso.db") << "no database at all, only some text of a fair length....."; }
    w->LBdetails_ContextualMenuAction("Countryname toevoegen aan dataset", ADFWindowDetails::kTagCountryName);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[1].find("countryiso.db"), std::string::npos);
    EXPECT_EQ(w->DataSetAdd, before);
    w->close();
    Platform::setResourcesFolder({});
}

TEST_F(AddColumnMenuTest, CountryNameInNewWindowModeAndNoEntriesForABlankPaddedHeading) {
    {
        Db iso((dir.path() / "countryiso.db").string(), std::string(), OpenMode::CreateReadWrite);
        iso.exec("CREATE TABLE \"ISO landen\" (countryname TEXT, ISO TEXT, alpha3 TEXT)");
        iso.exec("INSERT INTO \"ISO landen\" VALUES ('Belgium', 'BE', 'BEL')");
    }
    Platform::setResourcesFolder(dir.path());
    auto t = std::make_shared<Dataset>();
    t->AddHead("Country", 4);
    // Two headings that differ in one leading blank: the code must come from the exact one, "be",
    // and not from "x".
    t->AddHead(" Country", 4);
    for (const char* c : {"be", "x"}) t->appendCell(c);
    t->updateRowcount();
    DECLenFUNCT::bNewWindow = true;
    auto* w = open(t);
    std::shared_ptr<Dataset> seen;
    QString title;
    {
        ModalScript script;
        script.add([&](QWidget* win) {
            auto* r = qobject_cast<ADFWindowDetails*>(win);
            if (!r) return false;
            seen = r->DataSetAdd;
            title = r->windowTitle();
            r->close();
            return true;
        });
        // The click is on " Country", which sets the place of the new column and not its source:
        // "be" in the first column gives Belgium, though the table stores the code as BE.
        w->LBdetails_CellClick(0, 1);
        w->LBdetails_ContextualMenuAction("Countryname toevoegen aan dataset", ADFWindowDetails::kTagCountryName);
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->sHead, (std::vector<std::string>{"Country", " Country", "countryname"}));
    EXPECT_EQ(seen->GetCell(1, 3), "Belgium");
    EXPECT_EQ(title, "Details - Alle transacties MET COUNTRYNAME");
    EXPECT_EQ(w->model()->columnCount(), 2);
    w->close();

    auto padded = std::make_shared<Dataset>();
    padded->AddHead(" Country", 4);
    padded->appendCell("BE");
    padded->updateRowcount();
    auto* p = open(padded);
    QMenu menu;
    p->buildContextMenu(menu, 0);
    // With only the blank-padded heading there is no Country column and there are no row tags, so
    // nothing is left to offer.
    EXPECT_EQ(submenu(menu), nullptr);
    p->close();
    Platform::setResourcesFolder({});
}
