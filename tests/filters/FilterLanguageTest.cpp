// The smart filter in every interface language: its operator label and operators, its pivot
// aggregates, and a filter and a pivot run through the window's own controls with those captions.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include "SmartFilterTestSupport.h"
#include "core/FilterDefinition.h"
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
