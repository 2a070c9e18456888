// The parameter dialogs and the prompt: their answers in the hand-over slots, their checks and
// key filters, and the keys that must do nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <vector>

#include "core/Globals.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/ResultServices.h"
#include "dialogs/WindowDoubleTRANsettings.h"
#include "dialogs/WindowFiLTERBEREIKkeuze.h"
#include "dialogs/WindowShowExtraInfo.h"
#include "dialogs/WindowTOPBOTTOMkeuze.h"
#include "results/ADFtextInputWindow.h"
#include "results/ModalHelper.h"
#include "tables/ResultLogic.h"

using namespace dialogs;

namespace {

// Replaces the message box and the clipboard by members of the fixture, so that dialogs can be
// driven without blocking and their effects compared. The tests open a dialog with instance(),
// work its controls and read the answer from sSHARE, which is global and therefore reset before
// each test.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        results::resetServices();
        messages.clear();
        // Set after resetServices, which would remove it again. The functions capture this
        // fixture, so TearDown has to reset the services before the fixture is destroyed.
        results::services().message = [this](QWidget*, const std::string& t) { messages.push_back(t); };
        results::services().setClipboard = [this](const std::string& t) { clipboard = t; };
        // Fixed texts for the two refusals of the day check. Their numbers are the values
        // doubleDaysCheck returns, so a test can recognise the message by its words.
        DECLenFUNCT::sTeksten[365] = "Geen getal";
        DECLenFUNCT::sTeksten[366] = "Buiten bereik";
    }
    void TearDown() override {
        results::resetServices();
        testsupport::pump();
    }

    // Types one key into a widget.
    static void type(QWidget* w, int key, const QString& text) {
        // The event carries the text as well as the key code, since a line edit inserts the text
        // and not the code.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &release);
    }
    static void typeText(QWidget* w, const QString& s) {
        // One press and release for each UTF-16 unit, so that a key filter judges each character
        // against what is already in the field.
        for (QChar c : s) type(w, c.unicode(), QString(c));
    }

    std::vector<std::string> messages;
    std::string clipboard;
};

}  // namespace

TEST(DialogLogic, DayCheckAnswersAndCounts) {
    struct Case {
        const char* text;
        int refusal;
    };
    // 0 means accepted, otherwise the number is that of the text to show: 365 for something that
    // is not a number, 366 for one outside 0 to 366. Both ends are allowed, blanks around the
    // number are ignored, and an empty field passes.
    for (const Case& c : std::vector<Case>{{"", 0},
                                           {"   ", 0},
                                           {"14", 0},
                                           {" 30 ", 0},
                                           {"0", 0},
                                           {"366", 0},
                                           {"367", 366},
                                           {"400", 366},
                                           {"-1", 366},
                                           {"a", 365},
                                           {"1a", 365},
                                           {"-", 365}})
        EXPECT_EQ(static_cast<int>(doubleDaysCheck(c.text)), c.refusal) << c.text;
    EXPECT_EQ(doubleAnswer(true, "14"), "true|DBIT|14");
    // The days go into the answer as typed, including the leading blank; the answer itself does
    // not trim them.
    EXPECT_EQ(doubleAnswer(false, " 30"), "true|CRDT| 30");
    // The first two parts are flags for highest and lowest, so asking for both sets both to 1. The
    // count follows as text and may be empty.
    EXPECT_EQ(topBottomAnswer(TopBottomChoice::Highest, "10"), "1|0|10");
    EXPECT_EQ(topBottomAnswer(TopBottomChoice::Lowest, "25"), "0|1|25");
    EXPECT_EQ(topBottomAnswer(TopBottomChoice::Both, ""), "1|1|");
    // An empty count is treated as 0 and the result does not go below 0, so stepping down from ""
    // or "0" gives "0" and stepping up from "" gives "1".
    EXPECT_EQ(stepCount("1", -1), "0");
    EXPECT_EQ(stepCount("0", -1), "0");
    EXPECT_EQ(stepCount("", -1), "0");
    EXPECT_EQ(stepCount("", 1), "1");
    EXPECT_EQ(stepCount("10", 1), "11");
    // One sign for the choice, then both values just as typed. Decimal commas are kept and an
    // empty value leaves its place empty, so there are always three parts.
    EXPECT_EQ(rangeAnswer(RangeChoice::Between, "100", "250,75"), "t|100|250,75");
    EXPECT_EQ(rangeAnswer(RangeChoice::Greater, "0", "0"), ">|0|0");
    EXPECT_EQ(rangeAnswer(RangeChoice::Smaller, "12,5", "0"), "<|12,5|0");
    EXPECT_EQ(rangeAnswer(RangeChoice::NotBetween, "", "0"), "n||0");
}

TEST(DialogLogic, RangeKeyFilter) {
    // Per language: the text in the field, the key, where the selection starts, whether it may enter.
    struct Case {
        const char* language;
        const char* text;
        char32_t key;
        // The place where the key would be inserted. It matters for the minus sign, which is
        // allowed at 0 and nowhere else.
        int at;
        bool allowed;
    };
    // After a decimal mark neither a second one nor a thousands sign may follow: in Dutch "12,5"
    // refuses both "," and ".". A thousands sign does not block the decimal mark, so "1.234" still
    // takes ",". A second minus is refused even at the start. The "|" is refused too, since it
    // separates the parts of the answer.
    const std::vector<Case> cases = {
        {"NL", "12", U',', 2, true},
        {"NL", "12,5", U'.', 4, false},      // a thousands sign after the decimal mark
        {"NL", "12,5", U',', 4, false},      // a second decimal mark
        {"NL", "1.234", U',', 5, true},      // "1.234,56": the decimal mark after the thousands sign
        {"NL", "1.234", U'.', 5, true},      // "1.234.567"
        {"DE", "1.234", U',', 5, true},
        {"EN", "1,234", U'.', 5, true},      // "1,234.56"
        {"EN", "12.5", U',', 4, false},
        {"EN", "12.5", U'.', 4, false},
        {"EN", "1,234", U',', 5, true},
        {"FR", "12", U'.', 2, true},         // "." or "," as the decimal mark, once
        {"FR", "12.5", U',', 4, false},
        {"FR", "12,5", U'.', 4, false},
        {"FR", "1", U' ', 1, true},          // "1 234,56" with a blank,
        {"FR", "1", U'\u00A0', 1, true},     // a no-break blank
        {"FR", "1", U'\u202F', 1, true},     // or a narrow no-break blank
        {"NL", "1", U' ', 1, true},
        {"NL", "0", U'-', 0, true},
        {"NL", "0", U'-', 1, false},
        {"NL", "-0", U'-', 0, false},
        {"NL", "", 8, 0, true},
        {"NL", "1", U'7', 0, true},
        {"NL", "1", U'a', 1, false},
        {"NL", "1", U'+', 1, false},
        {"NL", "1", U'|', 1, false},
        {"NL", "1", U'\u2009', 1, false},    // a thin blank is not read as a thousands sign
    };
    // The message gives the key as a hexadecimal code, because the different blanks look the same
    // when printed.
    for (const Case& c : cases)
        EXPECT_EQ(rangeKeyAllowed(c.text, c.key, c.at, numbertext::signsFor(c.language)), c.allowed)
            << c.language << " '" << c.text << "' U+" << std::hex << static_cast<unsigned>(c.key);
}

TEST_F(DialogsTest, DoubleTransactionSettingsAnswerAndChecks) {
    auto* d = WindowDoubleTRANsettings::instance();
    EXPECT_EQ(d->TTFdays()->text(), "14");
    EXPECT_TRUE(d->RBdebit()->isChecked());
    EXPECT_EQ(d->TTFdays()->maxLength(), 3);
    // The untouched dialog is answered first, which pins the defaults: debit and 14 days.
    d->PBuitvoeren()->click();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "true|DBIT|14");
    // Runs the events so that the closed dialog is gone before the next one is opened.
    testsupport::pump();

    DECLenFUNCT::sSHARE.clear();
    d = WindowDoubleTRANsettings::instance();
    EXPECT_EQ(d->TTFdays()->text(), "14") << "every opening starts from the defaults";
    d->Rbcredit()->setChecked(true);
    d->TTFdays()->setText("30");
    d->PBuitvoeren()->click();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "true|CRDT|30");
    testsupport::pump();

    d = WindowDoubleTRANsettings::instance();
    // The check runs as soon as the text changes. It reports the refusal and empties the field;
    // that second change is checked as well but adds no message, because an empty field is
    // accepted.
    d->TTFdays()->setText("4x");
    EXPECT_EQ(messages, (std::vector<std::string>{"Geen getal"}));
    EXPECT_EQ(d->TTFdays()->text(), "");
    d->TTFdays()->setText("400");
    d->TTFdays()->setText("-1");
    // One message for "4x", one for 400 and one for -1. The accepted " 7 " below leaves the count
    // at three.
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], "Buiten bereik");
    d->TTFdays()->setText(" 7 ");
    EXPECT_EQ(messages.size(), 3u);
    // Emptied so that the check after cancelling can tell a missing answer from the one given
    // earlier.
    DECLenFUNCT::sSHARE.clear();
    d->PBannuleren()->click();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
}

TEST_F(DialogsTest, TopBottomDialogAnswersAndClosesEmpty) {
    // A leftover value, to show that opening the dialog clears it and closing without an answer
    // cannot hand it on.
    DECLenFUNCT::sSHARE = "old";
    auto* d = WindowTOPBOTTOMkeuze::instance();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "") << "opening empties the hand-over";
    EXPECT_EQ(d->windowTitle(), "Top 10 instellingen");
    d->PBOK()->click();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "1|0|10");
    testsupport::pump();

    d = WindowTOPBOTTOMkeuze::instance();
    d->RBbeide()->setChecked(true);
    // The arrow changes the default count from 10 to 9. In the emptied field the other arrow
    // starts from 0 and gives 1.
    d->UpDownArrows1_Down();
    EXPECT_EQ(d->TFaantal()->text(), "9");
    d->TFaantal()->clear();
    d->UpDownArrows1_Up();
    EXPECT_EQ(d->TFaantal()->text(), "1");
    d->PBOK()->click();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "1|1|1");
    testsupport::pump();

    DECLenFUNCT::sSHARE = "something";
    d = WindowTOPBOTTOMkeuze::instance();
    d->RBlaagste()->setChecked(true);
    // Closing by the window itself counts as cancelling, even after a choice was made.
    d->close();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
}

TEST_F(DialogsTest, RangeDialogFiltersKeysAndAnswers) {
    auto* d = WindowFiLTERBEREIKkeuze::instance();
    d->show();
    auto* v1 = d->TFwaarde1();
    v1->setFocus();
    // Places the cursor behind the starting "0". Of the keys "2,.5a" the point is refused after
    // the decimal comma and the letter is refused as well, which leaves "02,5".
    v1->setCursorPosition(1);
    typeText(v1, "2,.5a");
    EXPECT_EQ(v1->text(), "02,5");
    v1->setCursorPosition(0);
    type(v1, '-', "-");
    EXPECT_EQ(v1->text(), "-02,5");
    // A second minus is tried in the middle of the text and has to be refused. The cursor stays at
    // 2, so the later check can show that the arrow key does not move it.
    v1->setCursorPosition(2);
    type(v1, '-', "-");
    type(v1, Qt::Key_Left, QString());
    EXPECT_EQ(v1->text(), "-02,5");
    EXPECT_EQ(v1->cursorPosition(), 2) << "arrow keys are swallowed";
    // Moves to the end because Backspace removes the character before the cursor, here the 5. That
    // leaves "-02,", which the dialog hands over without tidying it.
    v1->setCursorPosition(v1->text().size());
    type(v1, Qt::Key_Backspace, QString());
    EXPECT_EQ(v1->text(), "-02,");
    d->RBkleiner()->setChecked(true);
    d->PBOK()->click();
    // The values as typed: the result window reads them in the language's number form.
    EXPECT_EQ(DECLenFUNCT::sSHARE, "<|-02,|0");
    testsupport::pump();

    // The dialog starts from its defaults again and keeps neither the choice nor the value of the
    // previous opening.
    d = WindowFiLTERBEREIKkeuze::instance();
    EXPECT_TRUE(d->RBgroter()->isChecked());
    EXPECT_EQ(d->TFwaarde1()->text(), "0");
    d->PBOK()->click();
    EXPECT_EQ(DECLenFUNCT::sSHARE, ">|0|0");
    testsupport::pump();
    d = WindowFiLTERBEREIKkeuze::instance();
    d->close();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
}

TEST_F(DialogsTest, RangeValueTypedInTheLanguagesNumberFormIsReadAsTyped) {
    // Each key typed into the value field as the keyboard sends it; the answer read back as the result
    // window reads it. A thousands sign, then the decimal mark, as each language writes them.
    struct Case {
        const char* language;
        const char* typed;  // UTF-8
        double value;
    };
    // The blanks are written as UTF-8 bytes. Their literals are split in two because a hexadecimal
    // escape would otherwise take in the digits that follow it.
    const std::vector<Case> cases = {
        {"NL", "1.234,56", 1234.56},
        {"DE", "-1.234.567,5", -1234567.5},
        {"EN", "1,234.56", 1234.56},
        {"FR", "1 234,56", 1234.56},
        {"FR", "1\xC2\xA0" "234,56", 1234.56},   // a no-break blank
        {"FR", "1\xE2\x80\xAF" "234,56", 1234.56},  // a narrow no-break blank
        {"EN", "1 234.56", 1234.56},
        {"NL", "2000.5", 2000.5},  // the stored form stays typable
        {"FR", "2000.5", 2000.5},
        {"NL", "12,5", 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " '" + c.typed + "'");
        // Set before the dialog opens, because the signs a value field accepts depend on the
        // language.
        DECLenFUNCT::sTaal = c.language;
        auto* d = WindowFiLTERBEREIKkeuze::instance();
        d->show();
        auto* v1 = d->TFwaarde1();
        v1->setFocus();
        // With the starting "0" selected, the first key replaces it. It also puts the insertion
        // point at 0, where the minus of the German case is allowed.
        v1->selectAll();
        typeText(v1, QString::fromUtf8(c.typed));
        // Shows that the filter let every character through. A dropped thousands sign would not
        // change the number and so would go unnoticed below.
        EXPECT_EQ(v1->text(), QString::fromUtf8(c.typed));
        d->PBOK()->click();
        results::RangeRequest request;
        // Uses the parser of the result window, so the typed form and the form read back are
        // tested together. ASSERT guards the checks on request, which mean nothing if parsing
        // fails.
        ASSERT_TRUE(results::parseRangeAnswer(DECLenFUNCT::sSHARE, request));
        EXPECT_EQ(request.notANumber, 0);
        EXPECT_DOUBLE_EQ(request.value1, c.value);
        testsupport::pump();
    }
}

TEST_F(DialogsTest, TopAndRangeDialogsCloseOnEscapeWithoutAnAnswer) {
    // Escape from the window or from its focused value field: the window goes, nothing is answered.
    struct Case {
        const char* name;
        std::function<QDialog*()> open;
        // Takes the QDialog returned by open and casts it to the concrete class, so the two
        // functions of a case must belong to the same dialog.
        std::function<QWidget*(QDialog*)> field;
    };
    const std::vector<Case> cases = {
        {"top 10", [] { return WindowTOPBOTTOMkeuze::instance(); },
         [](QDialog* d) -> QWidget* { return static_cast<WindowTOPBOTTOMkeuze*>(d)->TFaantal(); }},
        {"range", [] { return WindowFiLTERBEREIKkeuze::instance(); },
         [](QDialog* d) -> QWidget* { return static_cast<WindowFiLTERBEREIKkeuze*>(d)->TFwaarde1(); }},
    };
    for (const Case& c : cases) {
        for (bool fromField : {false, true}) {
            // The dialog may be deleted once it has closed, so it is held by a QPointer and
            // checked before each later use.
            QPointer<QDialog> d = c.open();
            d->show();
            testsupport::pump();
            DECLenFUNCT::sSHARE.clear();
            // Escape is sent with its control character as text, so that a key filter looking at
            // the text is tested as well.
            type(fromField ? c.field(d) : d.data(), Qt::Key_Escape, QStringLiteral("\x1b"));
            testsupport::pump();
            EXPECT_TRUE(!d || !d->isVisible()) << c.name << " " << fromField;
            EXPECT_EQ(DECLenFUNCT::sSHARE, "") << c.name << " " << fromField;
            if (d) d->close();
            testsupport::pump();
        }
    }
}

TEST_F(DialogsTest, RangeValueFieldsSelectTheirTextOnClickAndTab) {
    auto* d = WindowFiLTERBEREIKkeuze::instance();
    d->show();
    // Keyboard focus needs an active window. Without it the hasFocus checks below would fail
    // whatever the field does.
    QApplication::setActiveWindow(d);
    d->activateWindow();
    testsupport::pump();
    auto* v1 = d->TFwaarde1();
    auto* v2 = d->TFwaarde2();
    // A real click on the field, then typing: the starting "0" is replaced.
    QTest::mouseClick(v1, Qt::LeftButton, {}, QPoint(v1->width() / 2, v1->height() / 2));
    // The events are run before the selection is checked, so that work the field puts off until
    // after the click is done as well.
    testsupport::pump();
    ASSERT_TRUE(v1->hasFocus());
    EXPECT_EQ(v1->selectedText(), "0");
    // The first key replaces the selected "0". Without the selection the text would not end up as
    // plain "1000".
    QTest::keyClicks(v1, "1000");
    EXPECT_EQ(v1->text(), "1000");
    // Tab to the second field selects its text too.
    QTest::keyClick(v1, Qt::Key_Tab);
    testsupport::pump();
    ASSERT_TRUE(v2->hasFocus());
    EXPECT_EQ(v2->selectedText(), "0");
    QTest::keyClicks(v2, "25,5");
    EXPECT_EQ(v2->text(), "25,5");
    d->RBtussen()->setChecked(true);
    d->PBOK()->click();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "t|1000|25,5");
    testsupport::pump();
}

TEST_F(DialogsTest, InformationWindowShowsLinesAndCopiesEditedText) {
    // Each "|" stands for a line break: the double one gives an empty line and the last one a
    // closing break.
    DECLenFUNCT::sSHARE = "Omzetbelasting||jaar : 2024|";
    auto* w = WindowShowExtraInfo::instance();
    EXPECT_EQ(w->TAinfo()->toPlainText(), "Omzetbelasting\n\njaar : 2024\n");
    // Edits the text before copying, to show that the button copies what is in the window and not
    // the text handed in through sSHARE.
    w->TAinfo()->setPlainText("bewerkt");
    w->PBklembord()->click();
    EXPECT_EQ(clipboard, "bewerkt");
    EXPECT_EQ(DECLenFUNCT::sSHARE, "Omzetbelasting||jaar : 2024|");
    w->show();
    // In a plain QDialog Escape closes the window, so this checks that the key is held back here.
    type(w, Qt::Key_Escape, QString());
    testsupport::pump();
    EXPECT_TRUE(w->isVisible()) << "Escape does not close the window";
    w->PBok()->click();
    testsupport::pump();
    DECLenFUNCT::sSHARE.clear();
    EXPECT_EQ(WindowShowExtraInfo::instance()->TAinfo()->toPlainText(), "");
    WindowShowExtraInfo::instance()->close();
}

TEST_F(DialogsTest, PromptAnswersOkReturnAndCancel) {
    using DECLenFUNCT::sOPTIONS;
    using DECLenFUNCT::sSHARE;
    using DECLenFUNCT::sVALUE;
    // A request without "|": the whole text is the prompt, no check box, sOPTIONS untouched.
    sSHARE = "Geef waarde";
    // The starting value is shown with its blanks. Opening takes over both the request and the
    // value and empties their slots, so that old text cannot be read as an answer.
    sVALUE = "  standaard  ";
    sOPTIONS = "keep";
    auto* p = ADFtextInputWindow::instance();
    EXPECT_EQ(p->LBdialoog()->text(), "Geef waarde");
    EXPECT_TRUE(p->CBoption()->isHidden());
    EXPECT_EQ(p->TFinput()->text(), "  standaard  ");
    EXPECT_EQ(sVALUE, "");
    EXPECT_EQ(sSHARE, "");
    p->PBok()->click();
    // OK trims the blanks at both ends before it hands the text over.
    EXPECT_EQ(sSHARE, "standaard");
    testsupport::pump();

    // Quick filter request: check box shown, ticked, sOPTIONS emptied; Return answers as OK does,
    // with the check box's state.
    sSHARE = "Geef filter voor veld PartyNm:|true|Exacte woorden";
    // The request has three parts: the prompt, whether the check box is shown, and its caption. A
    // second part of "false" hides the box, as the last case shows.
    p = ADFtextInputWindow::instance();
    EXPECT_FALSE(p->CBoption()->isHidden());
    EXPECT_EQ(p->CBoption()->text(), "Exacte woorden");
    EXPECT_EQ(sOPTIONS, "");
    p->show();
    p->TFinput()->setText(" acme ");
    type(p->TFinput(), Qt::Key_Return, "\r");
    EXPECT_EQ(sSHARE, "acme");
    // The state of the check box is written on answering, as "true" or "false"; until then
    // sOPTIONS is empty.
    EXPECT_EQ(sOPTIONS, "true");
    testsupport::pump();
    sSHARE = "Geef filter voor veld PartyNm:|true|Exacte woorden";
    p = ADFtextInputWindow::instance();
    p->show();
    p->CBoption()->setChecked(false);
    p->TFinput()->setText("acme");
    type(p->TFinput(), Qt::Key_Return, "\r");
    EXPECT_EQ(sOPTIONS, "false");
    testsupport::pump();

    sSHARE = "x|true|Exact";
    p = ADFtextInputWindow::instance();
    // The empty sSHARE is the sign of a cancelled prompt, so OK on an empty field cannot be told
    // from cancelling by that slot. The check box state is written all the same.
    p->PBok()->click();
    EXPECT_EQ(sSHARE, "");  // empty field: cancelled
    EXPECT_EQ(sOPTIONS, "true");
    testsupport::pump();

    sSHARE = "x|false|Exact";
    p = ADFtextInputWindow::instance();
    EXPECT_TRUE(p->CBoption()->isHidden());
    p->show();
    // The prompt ignores Escape and stays open. The text typed afterwards is dropped by the cancel
    // button.
    type(p, Qt::Key_Escape, QString());
    testsupport::pump();
    EXPECT_TRUE(p->isVisible());
    p->TFinput()->setText("iets");
    p->PBannuleren()->click();
    EXPECT_EQ(sSHARE, "");
}
