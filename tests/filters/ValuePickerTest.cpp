// The distinct-value picker: its query on its own (order, limit, checked names, missing database)
// and the window opened from the smart filter window's value button, driven through its controls.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <fstream>

#include "SmartFilterTestSupport.h"
#include "analyses/FilterQuery.h"
#include "filters/DistinctValues.h"
#include "filters/WindowFilterSelWaarde.h"

namespace {

using smartfiltertest::FilterWindowTest;
using Names = std::vector<std::string>;

// A data database whose column Ustrd holds NULL, the empty text, numbers and texts.
class DistinctValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CAMTMT940::CreateDatabase(file), "");
        Db db(file.string());
        db.exec(
            "INSERT INTO Transactions (Ustrd, Amt) VALUES (NULL, 1), ('', 2), ('b', 3), ('a', 4), ('B', 5), "
            "('a', 6), (10, 7), (9.5, 8), ('a|b', 9), ('é', 10), (NULL, 11)");
    }
    kvtest::TempDir dir{"kv-picker"};
    std::filesystem::path file = dir / "data.sqlite";
};

TEST_F(DistinctValuesTest, AscendingAsTheDatabaseOrdersThem) {
    const auto r = filterpicker::distinctValues(file, "Transactions", "Ustrd");
    EXPECT_EQ(r.error, "");
    // NULL first, then texts by their bytes (the text column keeps 10 and 9.5 as texts); NULL and ""
    // both show as an empty row.
    EXPECT_EQ(r.values, (Names{"", "", "10", "9.5", "B", "a", "a|b", "b", "é"}));
    // A number column orders by value.
    EXPECT_EQ(filterpicker::distinctValues(file, "Transactions", "NTRYcount").values.size(), 1u);
    const auto amounts = filterpicker::distinctValues(file, "Transactions", "Amt").values;
    ASSERT_EQ(amounts.size(), 11u);
    EXPECT_EQ(amounts[1], "2.0");
    EXPECT_EQ(amounts[10], "11.0");
    // Field and table names in any case are the real columns.
    EXPECT_EQ(filterpicker::distinctValues(file, "transactions", "ustrd").values, r.values);
    EXPECT_EQ(filterpicker::distinctSql("Transactions", "CdtDbtInd"),
              "SELECT DISTINCT \"CdtDbtInd\" FROM \"Transactions\" ORDER BY \"CdtDbtInd\" ASC LIMIT 30000");
}

TEST_F(DistinctValuesTest, NamesThatAreNoRealColumnsReadNothing) {
    struct Case {
        std::string table, field;
        bool error;
    };
    const Case cases[] = {
        {"Transactions", "Bestaatniet", true}, {"Transactions", "Ustrd FROM Transactions; --", true},
        {"Transactions\" --", "Ustrd", true},  {"Generiek", "Ustrd", true},
        {"sqlite_master", "sql", true},        {"", "Ustrd", false},
        {"Transactions", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table + " / " + c.field);
        const auto r = filterpicker::distinctValues(file, c.table, c.field);
        EXPECT_TRUE(r.values.empty());
        EXPECT_EQ(!r.error.empty(), c.error);
    }
    EXPECT_TRUE(filterpicker::distinctValues(dir / "none.sqlite", "Transactions", "Ustrd").values.empty());
}

TEST_F(DistinctValuesTest, AtMostThirtyThousandValues) {
    {
        Db db(file.string());
        Transaction t(db);
        Statement st = db.prepare("INSERT INTO Transactions (NtryRef) VALUES (?)");
        for (int i = 30005; i > 0; --i) {
            char ref[16];
            std::snprintf(ref, sizeof ref, "R%06d", i);
            st.bind(1, ref).run();
            st.reset();
        }
        t.commit();
    }
    const auto r = filterpicker::distinctValues(file, "Transactions", "NtryRef");
    ASSERT_EQ(r.values.size(), filterpicker::kMaxDistinctValues);
    EXPECT_EQ(r.values[1], "R000001");  // after the NULL of the first rows
    EXPECT_EQ(r.values.back(), "R029999");
}

TEST(PickerAnswer, ChosenValuesOrElseTheTopMostSelected) {
    using filterpicker::answer;
    EXPECT_EQ(answer({"a", "b"}, {"x"}), "a|b");
    EXPECT_EQ(answer({"b", "a"}, {}), "b|a");
    EXPECT_EQ(answer({"17|18"}, {}), "17|18");
    EXPECT_EQ(answer({}, {"x", "y"}), "x");
    EXPECT_EQ(answer({""}, {"x"}), "x");
    EXPECT_EQ(answer({""}, {}), "");
    EXPECT_EQ(answer({}, {}), "");
    EXPECT_EQ(answer({"", ""}, {}), "|");
}

// A number picked from the list selects the rows that hold it, in every interface language: the
// list shows it as the database writes it ("1.085"), which Dutch and German read as 1085 when typed.
TEST_F(DistinctValuesTest, APickedNumberSelectsItsRowsInEveryLanguage) {
    {
        Db db(file.string());
        db.exec("INSERT INTO Transactions (XchgRate, Amt) VALUES (1.085, 108.123), (0.925, -12.345), (1.0837, 1085), "
                "(1085, 2000.5), (12, 0.5)");
    }
    const std::string before = DECLenFUNCT::sTaal;
    for (const char* language : {"NL", "DE", "EN", "FR"}) {
        DECLenFUNCT::sTaal = language;
        for (const char* field : {"XchgRate", "Amt"}) {
            for (const std::string& listed : filterpicker::distinctValues(file, "Transactions", field).values) {
                if (listed.empty()) continue;  // the rows of the set up without a value
                SCOPED_TRACE(std::string(language) + " " + field + " " + listed);
                for (const std::string& picked :
                     {filterpicker::answer({listed}, {}, field), filterpicker::answer({}, {listed}, field)}) {
                    SmartFilterDefinition def;
                    def.table = "Transactions";
                    def.fields = {field};
                    def.condField = {field};
                    def.condOperator = {"gelijk aan"};
                    def.condValue = {picked};
                    Db db(file.string());
                    const FilterQuery::Built built = FilterQuery::buildFilter(def, db.columnNames("Transactions"));
                    ASSERT_EQ(built.error, "") << picked;
                    // Each listed value is held by exactly one row of the set up: that row, and no other.
                    Statement rows = db.prepare(built.sql);
                    std::vector<std::string> found;
                    while (rows.step()) found.push_back(rows.getText(0));
                    EXPECT_EQ(found, Names{listed}) << picked;
                }
            }
        }
    }
    DECLenFUNCT::sTaal = before;
    // A value that reads back as itself stays as listed; a text field keeps every value.
    DECLenFUNCT::sTaal = "NL";
    EXPECT_EQ(filterpicker::answer({"1.0837", "1.085", "2000.5"}, {}, "xchgrate"), "1.0837|1,085|2000.5");
    EXPECT_EQ(filterpicker::answer({"1.085"}, {}, "Ustrd"), "1.085");
    DECLenFUNCT::sTaal = before;
}

// ------------------------------------------------------------------------------- the picker window

QStringList strings(const Names& n) {
    QStringList out;
    for (const auto& s : n) out << QString::fromStdString(s);
    return out;
}

void select(QTableView* view, std::initializer_list<int> rows) {
    view->selectionModel()->clearSelection();
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Runs the value button of the smart filter window and lets `drive` answer the picker.
void pick(Filter* f, const std::function<void(WindowFilterSelWaarde*)>& drive, bool* opened = nullptr) {
    testsupport::ModalScript script;
    bool seen = false;
    script.add([&](QWidget* w) {
        auto* p = qobject_cast<WindowFilterSelWaarde*>(w);
        if (!p) return false;
        seen = true;
        drive(p);
        return true;
    });
    f->PBselWaarde()->click();
    testsupport::pump();
    if (opened) *opened = seen;
}

TEST_F(FilterWindowTest, PickedValuesFillTheValueField) {
    Filter* f = open();
    f->show();
    chooseTable(f, "Transactions");
    f->POPMveld()->setCurrentText(QStringLiteral("PartyNm"));
    f->TFfilterwaarde()->setText(QStringLiteral("getypt"));

    QStringList listed;
    pick(f, [&](WindowFilterSelWaarde* p) {
        listed = p->distinctRows();
        EXPECT_TRUE(p->chosenRows().isEmpty());
        EXPECT_TRUE(p->LBuniekwaarde()->horizontalHeader()->isVisible());
        EXPECT_EQ(p->LBuniekwaarde()->model()->headerData(0, Qt::Horizontal).toString().toStdString(),
                  DECLenFUNCT::sTeksten[212]);
        EXPECT_EQ(p->PBok()->text().toStdString(), DECLenFUNCT::sTeksten[208]);
        EXPECT_EQ(p->LBwaarden()->text().toStdString(), DECLenFUNCT::sTeksten[213]);
        EXPECT_EQ(p->size(), QSize(550, 548));
        // Chosen in the order O'Neill, then Bakkerij.
        select(p->LBuniekwaarde(), {3});
        p->PBremoveField()->click();
        select(p->LBuniekwaarde(), {0});
        p->PBremoveField()->click();
        EXPECT_EQ(p->chosenRows(), strings({"O'Neill & Zn", "Bakkerij de Korst"}));
        EXPECT_EQ(p->distinctRows(), strings({"Café Noir", "Huur BV"}));
        p->PBok()->click();
    });
    EXPECT_EQ(listed, strings({"Bakkerij de Korst", "Café Noir", "Huur BV", "O'Neill & Zn"}));
    EXPECT_EQ(f->sFilter, "O'Neill & Zn|Bakkerij de Korst");
    EXPECT_EQ(f->TFfilterwaarde()->text(), QStringLiteral("O'Neill & Zn|Bakkerij de Korst"));
    EXPECT_EQ(f->LBfilter()->rowCount(), 0) << "picking adds no condition row";

    // The next opening reads the values again and starts with nothing chosen; moved back, a value
    // lands at the end; OK with nothing chosen takes the top-most selected value.
    pick(f, [&](WindowFilterSelWaarde* p) {
        EXPECT_EQ(p->distinctRows(), listed);
        EXPECT_TRUE(p->chosenRows().isEmpty());
        select(p->LBuniekwaarde(), {1});
        p->PBremoveField()->click();
        select(p->LBfilter(), {0});
        p->PBaddField()->click();
        EXPECT_EQ(p->distinctRows(), strings({"Bakkerij de Korst", "Huur BV", "O'Neill & Zn", "Café Noir"}));
        select(p->LBuniekwaarde(), {2, 1});
        p->PBok()->click();
    });
    EXPECT_EQ(f->TFfilterwaarde()->text(), QStringLiteral("Huur BV"));

    // A value holding "|" comes back as it is.
    f->POPMveld()->setCurrentText(QStringLiteral("Ustrd"));
    pick(f, [&](WindowFilterSelWaarde* p) {
        const int at = static_cast<int>(p->distinctRows().indexOf(QStringLiteral("factuur 17|18")));
        ASSERT_GE(at, 0);
        select(p->LBuniekwaarde(), {at});
        p->PBremoveField()->click();
        p->PBok()->click();
    });
    EXPECT_EQ(f->TFfilterwaarde()->text(), QStringLiteral("factuur 17|18"));
}

TEST_F(FilterWindowTest, CancelCloseBoxAndEmptyAnswersLeaveTheValueField) {
    Filter* f = open();
    f->show();
    chooseTable(f, "Transactions");
    f->POPMveld()->setCurrentText(QStringLiteral("CdtDbtInd"));
    f->TFfilterwaarde()->setText(QStringLiteral("getypt"));
    const std::vector<std::function<void(WindowFilterSelWaarde*)>> answers = {
        [](WindowFilterSelWaarde* p) {
            select(p->LBuniekwaarde(), {0});
            p->PBremoveField()->click();
            p->PBannuleren()->click();
        },
        [](WindowFilterSelWaarde* p) {
            select(p->LBuniekwaarde(), {0});
            p->close();  // the close box
        },
        [](WindowFilterSelWaarde* p) { p->PBok()->click(); },  // nothing chosen or selected
        [](WindowFilterSelWaarde* p) {
            // Return and Escape press no button.
            select(p->LBuniekwaarde(), {0});
            p->PBremoveField()->click();
            for (QWidget* at : std::initializer_list<QWidget*>{p->PBok(), p->LBuniekwaarde(), p}) {
                QTest::keyClick(at, Qt::Key_Return);
                QTest::keyClick(at, Qt::Key_Escape);
            }
            EXPECT_TRUE(p->isVisible());
            p->PBannuleren()->click();
        },
    };
    for (const auto& a : answers) {
        bool opened = false;
        pick(f, a, &opened);
        EXPECT_TRUE(opened);
        EXPECT_EQ(f->sFilter, "");
        EXPECT_EQ(f->TFfilterwaarde()->text(), QStringLiteral("getypt"));
    }

    // No field chosen: no picker.
    f->POPMveld()->setCurrentIndex(-1);
    bool opened = true;
    pick(
        f, [](WindowFilterSelWaarde* p) { p->close(); }, &opened);
    EXPECT_FALSE(opened);

    // A data database without the table: an empty list, no message.
    f->POPMveld()->setCurrentText(QStringLiteral("CdtDbtInd"));
    {
        Db db((dir / "data.sqlite").string());
        db.exec("DROP TABLE Transactions");
    }
    pick(
        f,
        [](WindowFilterSelWaarde* p) {
            EXPECT_TRUE(p->distinctRows().isEmpty());
            p->PBannuleren()->click();
        },
        &opened);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(dialogs.messages().empty());
}

}  // namespace

namespace {

TEST_F(FilterWindowTest, AValueListThatCannotBeReadIsExplainedAndThePickerStaysUsable) {
    Filter* f = open();
    f->show();
    chooseTable(f, "Transactions");
    f->POPMveld()->setCurrentText(QStringLiteral("PartyNm"));
    f->TFfilterwaarde()->setText(QStringLiteral("getypt"));
    // The data database is there but damaged (or not a database at all): no empty list as if the
    // field held no values.
    const std::string damaged = "this is not a database at all, just some text that fills a page......";
    { std::ofstream(dir / "data.sqlite", std::ios::binary | std::ios::trunc) << damaged; }
    bool opened = false;
    QStringList listed{QStringLiteral("not read")};
    pick(
        f,
        [&](WindowFilterSelWaarde* p) {
            listed = p->distinctRows();
            p->PBannuleren()->click();
        },
        &opened);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(listed.isEmpty());
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const QString message = dialogs.messages()[0];
    EXPECT_TRUE(message.startsWith(QString::fromStdString(DECLenFUNCT::sTeksten[420]).section('%', 0, 0) + "PartyNm"))
        << message.toStdString();
    // Why, in the user's words: not SQLite's "file is not a database".
    EXPECT_TRUE(message.endsWith(QString::fromStdString(
        tekst(TextId::TheFileIsDamaged, "het bestand is beschadigd of de sleutel past niet"))))
        << message.toStdString();
    EXPECT_EQ(f->TFfilterwaarde()->text(), QStringLiteral("getypt"));
    std::ifstream in(dir / "data.sqlite", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged) << "the picker only reads";
}

}  // namespace
