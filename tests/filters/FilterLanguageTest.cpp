// The smart filter in every interface language: its operator label and operators, its pivot
// aggregates, and a filter and a pivot run through the window's own controls with those captions.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <cstdlib>

#include "SmartFilterTestSupport.h"
#include "core/FilterDefinition.h"
#include "results/ADFWindowDetails.h"
#include "results/ResultTableModel.h"
#include "store/Dataset.h"

namespace {

using smartfiltertest::FilterWindowTest;

struct Language {
    const char* code;
    const char* operatorLabel;
    const char* equalTo;
    const char* greaterThan;
    const char* sum;
    const char* highest;
};

const Language kLanguages[] = {
    {"NL", "Operator:", "gelijk aan", "groter dan", "Som", "Hoogste"},
    {"EN", "Operator:", "equal to", "greater than", "Sum", "Highest"},
    {"DE", "Operator:", "gleich", "größer als", "Summe", "Höchster"},
    {"FR", "Opérateur:", "égal à", "supérieur à", "Somme", "Maximum"},
};

std::vector<std::string> column(const Dataset& d, std::int64_t c) {
    std::vector<std::string> out;
    for (std::int64_t r = 1; r <= d.rowcount; ++r) out.push_back(d.GetCell(r, c));
    return out;
}

}  // namespace

TEST_F(FilterWindowTest, EveryCaptionFollowsTheLanguageAndTheRunsStillWork) {
    for (const Language& l : kLanguages) {
        SCOPED_TRACE(l.code);
        DECLenFUNCT::sTaal = l.code;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        Filter* f = open();
        EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("LBsoort"))->text().toStdString(), l.operatorLabel);
        EXPECT_EQ(f->POPMbewerking()->itemText(0).toStdString(), l.equalTo);
        EXPECT_EQ(f->POPMbewerking()->itemText(4).toStdString(), l.greaterThan);
        EXPECT_EQ(f->PMdraaiBEWERKING()->itemText(0).toStdString(), l.sum);
        EXPECT_EQ(f->PMdraaiBEWERKING()->itemText(4).toStdString(), l.highest);

        // A filter with the language's "equal to": the three rent payments.
        chooseTable(f, "Transactions");
        f->LBfilter()->setRowCount(0);
        addCondition(f, "PartyNm", 0, "Huur BV");
        f->RBfilter()->click();
        DECLenFUNCT::Dshare.reset();
        f->PBuitvoeren()->click();
        testsupport::pump();
        ASSERT_NE(DECLenFUNCT::Dshare, nullptr);
        EXPECT_EQ(DECLenFUNCT::Dshare->rowcount, 3);

        // A pivot with the language's "Sum": the amounts per party, whatever the caption reads.
        f = open();
        f->RBdraaitabel()->click();
        f->LBfilter()->setRowCount(0);
        f->PMdraaiCOL()->setCurrentText(QStringLiteral("CdtDbtInd"));
        f->PMdraaiROW()->setCurrentText(QStringLiteral("PartyNm"));
        f->PMdraaiVALUE()->setCurrentText(QStringLiteral("Amt"));
        f->PMdraaiBEWERKING()->setCurrentIndex(0);
        DECLenFUNCT::Dshare.reset();
        f->PBuitvoeren()->click();
        testsupport::pump();
        // The query word, not the caption, goes into the run and its title.
        EXPECT_EQ(CAMTMT940::filterDRAAIbewerkingField, "Som");
        EXPECT_EQ(DECLenFUNCT::sWindowName, "Draaitabel op tabel: Transactions|CdtDbtInd|PartyNm|Amt|Som");
        ASSERT_NE(DECLenFUNCT::Dshare, nullptr);
        const Dataset& pivot = *DECLenFUNCT::Dshare;
        ASSERT_GT(pivot.rowcount, 0);
        bool rentSummed = false;
        for (std::int64_t r = 1; r <= pivot.rowcount; ++r)
            if (pivot.GetCell(r, 1) == "Huur BV")
                for (std::int64_t c = 2; c <= pivot.colcount; ++c)
                    rentSummed = rentSummed || pivot.GetCell(r, c).rfind("2850", 0) == 0;
        EXPECT_TRUE(rentSummed) << testing::PrintToString(column(pivot, 1));
    }
}

TEST_F(FilterWindowTest, ASavedAggregateComesBackInAnotherLanguage) {
    // Saved in Dutch ...
    Filter* f = open();
    chooseTable(f, "Transactions");
    f->RBdraaitabel()->click();
    f->PMdraaiBEWERKING()->setCurrentIndex(4);
    f->SAVEfilter();
    const std::string saved = DECLenFUNCT::sSHARE;
    EXPECT_NE(saved.find("\"Hoogste\""), std::string::npos) << saved;
    closeWindow(f);

    // ... loaded in French: the same aggregate, shown with its French caption.
    DECLenFUNCT::sTaal = "FR";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    f = open();
    f->PMdraaiBEWERKING()->setCurrentIndex(0);
    DECLenFUNCT::sSHARE = saved;
    f->LOADfilter();
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentIndex(), 4);
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText().toStdString(), "Maximum");
}

// A pivot on a real-valued field (column, row and value field Amt of the balances) through the
// window in every language: the column headings are the amounts in the language's number form in the
// order of their values (not "14542", "100000" as text), and the row headings too.
TEST_F(FilterWindowTest, APivotOnAmountsIsHeadedByTheAmountsInTheLanguagesForm) {
    {
        Db db((dir / "data.sqlite").string());
        db.exec("INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt) VALUES "
                "('NL44RABO0123456789', 'CLBD', 145.42, 'EUR', 'CRDT', '2024-06-30'),"
                "('NL44RABO0123456789', 'CLBD', 188046.3, 'EUR', 'CRDT', '2024-07-31')");
    }
    struct Case {
        const char* code;
        std::vector<std::string> heads, rows;
    };
    const std::string nb = "\u00a0";
    const Case cases[] = {
        {"NL", {"Amt", "145,42", "1.000,00", "1.200,00", "188.046,30"}, {"145,42", "1.000,00", "1.200,00", "188.046,30"}},
        {"EN", {"Amt", "145.42", "1,000.00", "1,200.00", "188,046.30"}, {"145.42", "1,000.00", "1,200.00", "188,046.30"}},
        {"DE", {"Amt", "145,42", "1.000,00", "1.200,00", "188.046,30"}, {"145,42", "1.000,00", "1.200,00", "188.046,30"}},
        {"FR",
         {"Amt", "145,42", "1" + nb + "000,00", "1" + nb + "200,00", "188" + nb + "046,30"},
         {"145,42", "1" + nb + "000,00", "1" + nb + "200,00", "188" + nb + "046,30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        DECLenFUNCT::sTaal = c.code;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        Filter* f = open();
        chooseTable(f, "Balansen");
        f->LBfilter()->setRowCount(0);
        f->RBdraaitabel()->click();
        f->PMdraaiCOL()->setCurrentText(QStringLiteral("Amt"));
        f->PMdraaiROW()->setCurrentText(QStringLiteral("Amt"));
        f->PMdraaiVALUE()->setCurrentText(QStringLiteral("Amt"));
        f->PMdraaiBEWERKING()->setCurrentIndex(0);
        DECLenFUNCT::Dshare.reset();
        f->PBuitvoeren()->click();
        testsupport::pump();
        ASSERT_NE(DECLenFUNCT::Dshare, nullptr);
        const Dataset& pivot = *DECLenFUNCT::Dshare;
        EXPECT_EQ(pivot.sHead, c.heads);
        EXPECT_EQ(column(pivot, 1), c.rows);

        // As the result window shows it.
        auto* w = new ADFWindowDetails(DECLenFUNCT::Dshare, DECLenFUNCT::sWindowName);
        w->show();
        testsupport::pump();
        for (std::size_t h = 0; h < c.heads.size(); ++h) EXPECT_EQ(w->model()->heading(static_cast<std::int64_t>(h)), c.heads[h]);
        if (const char* folder = std::getenv("KV_SMARTFILTER_SCREENSHOTS")) {
            EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(folder) + "/pivot-amounts-" + c.code + ".png", "PNG"));
        }
        w->close();
        delete w;
        testsupport::pump();
    }
}

// A number typed in a condition keeps its value when the filter comes back in another language: from
// a saved filter, and from the last definition after the language was switched. Dutch "1.000" is a
// thousand; English reads the same text as one.
TEST_F(FilterWindowTest, ATypedNumberKeepsItsValueInAnotherLanguage) {
    Filter* f = open();
    chooseTable(f, "Balansen");
    f->LBfilter()->setRowCount(0);
    addCondition(f, "Amt", 0, "1.000|1.200,00");
    addCondition(f, "Tp", 1, "X.1");
    addCondition(f, "Amt", 2, "1200.0");  // "contains" matches the stored text: never rewritten
    f->SAVEfilter();
    const std::string saved = DECLenFUNCT::sSHARE;
    closeWindow(f);

    struct Case {
        const char* code;
        const char* amounts;
    };
    const Case cases[] = {
        {"EN", "1,000|1,200"}, {"FR", "1\u00a0000|1\u00a0200"}, {"DE", "1.000|1.200,00"}, {"NL", "1.000|1.200,00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        DECLenFUNCT::sTaal = c.code;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        f = open();
        DECLenFUNCT::sSHARE = saved;
        f->LOADfilter();
        EXPECT_EQ(conditions(f),
                  (std::vector<std::vector<std::string>>{
                      {"Amt", "gelijk aan", c.amounts}, {"Tp", "ongelijk aan", "X.1"}, {"Amt", "bevat", "1200.0"}}));
        DECLenFUNCT::Dshare.reset();
        f->PBuitvoeren()->click();
        testsupport::pump();
        ASSERT_NE(DECLenFUNCT::Dshare, nullptr);
        EXPECT_EQ(DECLenFUNCT::Dshare->rowcount, 1) << "the balance of 1,200.00: " << DECLenFUNCT::sWindowName;
    }

    // A text of an earlier version names no language: its values are taken as they stand.
    std::string earlier = saved;
    const auto at = earlier.find(",\"Taal\":\"NL\"");
    ASSERT_NE(at, std::string::npos) << saved;
    earlier.erase(at, std::string(",\"Taal\":\"NL\"").size());
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    f = open();
    DECLenFUNCT::sSHARE = earlier;
    f->LOADfilter();
    ASSERT_EQ(conditions(f).size(), 3u);
    EXPECT_EQ(conditions(f)[0][2], "1.000|1.200,00");
    closeWindow(f);

    // The last definition of this run, typed in Dutch, reopened after a switch to English.
    DECLenFUNCT::sTaal = "NL";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    f = open();
    f->LBfilter()->setRowCount(0);
    addCondition(f, "Amt", 0, "1.000");
    closeWindow(f);
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    f = open();
    EXPECT_EQ(conditions(f), (std::vector<std::vector<std::string>>{{"Amt", "gelijk aan", "1,000"}}));
    DECLenFUNCT::Dshare.reset();
    f->PBuitvoeren()->click();
    testsupport::pump();
    ASSERT_NE(DECLenFUNCT::Dshare, nullptr);
    EXPECT_EQ(DECLenFUNCT::Dshare->rowcount, 1) << "the balance of 1,000.00";
}
