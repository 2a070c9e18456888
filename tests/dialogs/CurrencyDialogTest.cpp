// The currency-conversion dialog offscreen: its opening state, the answers it hands over, the
// choices it refuses and its cancel.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "core/Globals.h"
#include "dialogs/WindowCURconversion.h"
#include "results/ModalHelper.h"
#include "ui/ScriptedDialogs.h"

namespace {

// Each test drives the real dialog and reads its answer from the DECLenFUNCT globals: sSHARE is
// "OK" after an accepted choice and empty otherwise, sOPTIONS holds the target currency, and
// bECBkoers and dExchangeRate hold the kind of rate and its value. The messages the dialog shows
// are collected in script.
class CurrencyDialogTest : public ::testing::Test {
protected:
    // The globals outlive a test, so they are reset first and then given texts that are
    // recognisable in the checks. The application must exist before the owner widget is made.
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        for (int n = 351; n <= 358; ++n) DECLenFUNCT::sTeksten[n] = "text " + std::to_string(n);
        // XXX stands twice to show that only the first one is replaced by the currency code: for
        // RUB the message reads "No euro rate for RUB (XXX stays)".
        DECLenFUNCT::sTeksten[356] = "No euro rate for XXX (XXX stays)";
        DECLenFUNCT::sTeksten[207] = "Cancel";
        DECLenFUNCT::sTeksten[208] = "OK";
        DECLenFUNCT::sTeksten[455] = "rate must be positive";
        DECLenFUNCT::sTeksten[456] = "target missing";
        owner = std::make_unique<QWidget>();
        // Position and size are fixed because the test of the opening state works out the centred
        // place of the dialog from them.
        owner->setGeometry(100, 50, 745, 532);
    }
    // The dialog is closed and the pending events are handled while its owner still exists; only
    // then is the owner deleted. instance() gives null when no dialog is left.
    void TearDown() override {
        if (auto* d = WindowCURconversion::instance()) d->close();
        testsupport::pump();
        owner.reset();
    }
    // A fresh dialog (the previous one closed and gone).
    WindowCURconversion* open() {
        // Handles what a preceding close() left pending, so that instance() makes a new dialog
        // instead of returning the old one.
        testsupport::pump();
        return WindowCURconversion::instance(owner.get());
    }
    // Sets the dialog's entries and presses OK.
    void choose(WindowCURconversion* d, bool ecb, const QString& target, const QString& rate) {
        d->CBuseECB()->setChecked(ecb);
        d->CBtargetCUR()->setEditText(target);
        d->TFkoers()->setText(rate);
        d->PBOK()->click();
    }

    std::unique_ptr<QWidget> owner;
    // Declared before installed, which refers to it: members are destroyed in reverse order, so
    // the script is still there when installed goes.
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed{script};
};

}  // namespace

TEST_F(CurrencyDialogTest, OpensInItsDesignStateCentredOnTheMainWindow) {
    // Left-overs of an earlier dialog; the checks further down show that merely opening this one
    // empties both.
    DECLenFUNCT::sSHARE = "stale";
    DECLenFUNCT::sOPTIONS = "stale";
    auto* d = open();
    EXPECT_EQ(d, WindowCURconversion::instance());  // one shared instance
    EXPECT_EQ(d->windowTitle(), "text 351");
    EXPECT_EQ(d->LBuitleg()->text(), "text 352");
    EXPECT_TRUE(d->LBuitleg()->wordWrap());
    EXPECT_EQ(d->CBuseECB()->text(), "text 353");
    EXPECT_EQ(d->LBkoers()->text(), "text 354");
    EXPECT_EQ(d->LBdoelCUR()->text(), "text 355");
    EXPECT_EQ(d->PBannuleren()->text(), "Cancel");
    EXPECT_EQ(d->PBOK()->text(), "OK");
    EXPECT_TRUE(d->CBuseECB()->isChecked());
    EXPECT_FALSE(d->TFkoers()->isEnabled());
    EXPECT_EQ(d->TFkoers()->text(), "1,0");
    ASSERT_EQ(d->CBtargetCUR()->count(), 4);
    EXPECT_EQ(d->CBtargetCUR()->itemText(0), "EUR");
    EXPECT_EQ(d->CBtargetCUR()->itemText(1), "USD");
    EXPECT_EQ(d->CBtargetCUR()->itemText(2), "GBP");
    EXPECT_EQ(d->CBtargetCUR()->itemText(3), "PLN");
    EXPECT_EQ(d->CBtargetCUR()->currentText(), "EUR");
    EXPECT_TRUE(d->CBtargetCUR()->isEditable());
    // Qt gives an editable combo box a completer by default, which could complete a typed code to
    // one from the list.
    EXPECT_EQ(d->CBtargetCUR()->completer(), nullptr);
    EXPECT_FALSE(d->PBOK()->isDefault());
    EXPECT_FALSE(d->PBannuleren()->isDefault());
    EXPECT_EQ(d->size(), QSize(468, 258));
    // 100 + (745 - 468) / 2 = 238.5 and 50 + (532 - 258) / 2 = 187, fractions cut off.
    EXPECT_EQ(d->geometry().topLeft(), QPoint(238, 187));
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
    EXPECT_EQ(DECLenFUNCT::sOPTIONS, "");

    // What the user changed does not survive a closed dialog.
    d->CBuseECB()->setChecked(false);
    // All three entries are moved away from their opening values, so the checks on the next dialog
    // cannot pass by chance.
    d->TFkoers()->setText("2,5");
    d->CBtargetCUR()->setCurrentIndex(3);
    d->close();
    auto* again = open();
    EXPECT_TRUE(again->CBuseECB()->isChecked());
    EXPECT_EQ(again->TFkoers()->text(), "1,0");
    EXPECT_EQ(again->CBtargetCUR()->currentText(), "EUR");
}

// The box starts ticked, so the first click unticks it and frees the rate field. The text typed
// then has to survive the field being disabled and enabled again.
TEST_F(CurrencyDialogTest, TickingTheCheckBoxSwitchesTheRateFieldKeepingItsText) {
    auto* d = open();
    d->CBuseECB()->click();
    EXPECT_TRUE(d->TFkoers()->isEnabled());
    d->TFkoers()->setText("0,85");
    d->CBuseECB()->click();
    EXPECT_FALSE(d->TFkoers()->isEnabled());
    d->CBuseECB()->click();
    EXPECT_TRUE(d->TFkoers()->isEnabled());
    EXPECT_EQ(d->TFkoers()->text(), "0,85");
}

// Every row is accepted without a message. A typed code is trimmed and put in capitals, so " gbp "
// is handed over as "GBP", and both "0,92" and "0.92" give 0.92.
TEST_F(CurrencyDialogTest, AcceptedChoicesAreHandedOver) {
    struct Case {
        const char* current;
        bool ecb;
        const char* target;
        const char* rate;
        const char* handedTarget;
        double handedRate;
    };
    const std::vector<Case> cases = {
        {"EUR", true, "USD", "1,0", "USD", 1.0},    // the untouched rate field reads as 1
        {"USD", true, "EUR", "1,0", "EUR", 1.0},    // into euros: the data set's currency is tested
        {"EUR", true, "usd", "1,0", "USD", 1.0},    // codes in capitals
        {"eur", true, " gbp ", "1,0", "GBP", 1.0},  // the euro in any letter case
        {"EUR", false, "GBP", "0,92", "GBP", 0.92}, {"EUR", false, "GBP", "0.92", "GBP", 0.92},
        {"EUR", false, "EUR", "1,1", "EUR", 1.1},    // a fixed rate to the own currency is allowed
        {"USD", false, "GBP", "0,79", "GBP", 0.79},  // a fixed rate needs no euro
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " -> " + c.target + " " + c.rate);
        DECLenFUNCT::sValuta = c.current;
        // Starts as the opposite of the expected value, so the check below passes only if the
        // dialog has written it.
        DECLenFUNCT::bECBkoers = !c.ecb;
        auto* d = open();
        choose(d, c.ecb, c.target, c.rate);
        EXPECT_EQ(DECLenFUNCT::sSHARE, "OK");
        EXPECT_EQ(DECLenFUNCT::sOPTIONS, c.handedTarget);
        EXPECT_EQ(DECLenFUNCT::bECBkoers, c.ecb);
        EXPECT_DOUBLE_EQ(DECLenFUNCT::dExchangeRate, c.handedRate);
        // The data set's currency changes only once the conversion is committed.
        EXPECT_EQ(DECLenFUNCT::sValuta, c.current);
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(script.messages().empty());
    }
}

// With the ECB box ticked, one side must be the euro and the other a different currency with a
// euro rate: USD to GBP gets text 357, while RUB to EUR names RUB. An empty target has its own
// message, ahead of the one for an unknown code. With a fixed rate, the rate must be a number
// above zero, which also rules out "nan".
TEST_F(CurrencyDialogTest, RefusedChoicesShowTheirMessageAndKeepTheDialogOpen) {
    struct Case {
        const char* current;
        bool ecb;
        const char* target;
        const char* rate;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"EUR", true, "EUR", "1,0", "No euro rate for EUR (XXX stays)"},  // OK at once on a euro data set
        {"EUR", true, "XYZ", "1,0", "No euro rate for XYZ (XXX stays)"},
        {"USD", true, "GBP", "1,0", "text 357"},
        {"RUB", true, "EUR", "1,0", "No euro rate for RUB (XXX stays)"},
        {"EUR", true, "", "1,0", "target missing"},
        {"EUR", false, "  ", "0,85", "target missing"},
        {"EUR", false, "GBP", "abc", "rate must be positive"},
        {"EUR", false, "GBP", "0", "rate must be positive"},
        {"EUR", false, "GBP", "-1", "rate must be positive"},
        {"EUR", false, "GBP", "", "rate must be positive"},
        {"EUR", false, "GBP", "nan", "rate must be positive"},
        {"EUR", false, "GBP", "1,0,5", "rate must be positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " -> '" + c.target + "' '" + c.rate + "'");
        // Messages add up in the script, so without this the count of one below would fail from
        // the second row on.
        script.clear();
        DECLenFUNCT::sValuta = c.current;
        DECLenFUNCT::sOPTIONS.clear();
        DECLenFUNCT::bECBkoers = false;
        // No row has 7 as its rate, so finding it unchanged shows that a refusal writes nothing.
        DECLenFUNCT::dExchangeRate = 7;
        auto* d = open();
        // Shown explicitly, because the check that the dialog stays open would fail for one that
        // was never visible.
        d->show();
        choose(d, c.ecb, c.target, c.rate);
        ASSERT_EQ(script.messages().size(), 1u);
        EXPECT_EQ(script.messages()[0], c.message);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(DECLenFUNCT::sSHARE, "");
        EXPECT_EQ(DECLenFUNCT::sOPTIONS, "");
        EXPECT_FALSE(DECLenFUNCT::bECBkoers);
        EXPECT_DOUBLE_EQ(DECLenFUNCT::dExchangeRate, 7);
        EXPECT_EQ(DECLenFUNCT::sValuta, c.current);
        // The entries stay as they were.
        EXPECT_EQ(d->CBtargetCUR()->currentText(), c.target);
        EXPECT_EQ(d->TFkoers()->text(), c.rate);
        d->close();
    }
}

// A refused choice must leave no trace once the user cancels. The dialog is run here through
// ask(), and the scripted step does the user's part while it is open.
TEST_F(CurrencyDialogTest, CancelAfterARefusalHandsNothingOver) {
    DECLenFUNCT::sValuta = "USD";
    // Proves that the scripted step met the dialog; without it the checks on empty globals could
    // pass with nothing done.
    bool shown = false;
    testsupport::ModalScript modal;
    modal.add([&](QWidget* w) {
        auto* d = qobject_cast<WindowCURconversion*>(w);
        if (!d) return false;
        shown = true;
        choose(d, true, "GBP", "1,0");  // refused: neither side is the euro
        d->PBannuleren()->click();
        return true;
    });
    WindowCURconversion::ask(owner.get());
    EXPECT_TRUE(shown);
    EXPECT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
    EXPECT_EQ(DECLenFUNCT::sOPTIONS, "");
    EXPECT_EQ(DECLenFUNCT::sValuta, "USD");
    // The refused choice had the ECB box ticked and a rate of 1,0, so false and 0 are the values
    // from the reset.
    EXPECT_FALSE(DECLenFUNCT::bECBkoers);
    EXPECT_DOUBLE_EQ(DECLenFUNCT::dExchangeRate, 0);

    // The close box is a cancel too.
    testsupport::ModalScript closeBox;
    closeBox.add([](QWidget* w) {
        if (!qobject_cast<WindowCURconversion*>(w)) return false;
        w->close();
        return true;
    });
    // Filled again, so that the empty value below comes from this second run and not from the
    // first.
    DECLenFUNCT::sSHARE = "stale";
    WindowCURconversion::ask(owner.get());
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
}

TEST_F(CurrencyDialogTest, AFixedRateIsReadAsTheLanguageWritesNumbersAndAnAmbiguousOneIsRefused) {
    // The amounts are divided by the rate: a rate read a thousand times too small or too large
    // changes every amount of the data set. The rate field as typed, per interface language.
    DECLenFUNCT::sTeksten[2960] = "rate %1 reads as %2 or as %3";
    struct Case {
        const char* language;
        const char* rate;     // UTF-8
        double handed;        // 0: refused
        const char* message;  // the refusal
    };
    // Three digits after a single sign decide the doubt. In English "1,450" could be 1450 or 1.45
    // and is refused, but "1,0850" has four digits there and can only be 1.085. In French the
    // thousands sign is a space, so "1.085" has one reading. The literals with a no-break space
    // are split in two because a hex escape would otherwise take the digits that follow it as its
    // own.
    const std::vector<Case> cases = {
        {"NL", "1.450,5", 1450.5, ""},
        {"DE", "1.450,5", 1450.5, ""},
        {"EN", "1,450.5", 1450.5, ""},
        {"EN", "17,000.25", 17000.25, ""},
        {"FR", "1 450,5", 1450.5, ""},
        {"FR", "1\xC2\xA0" "450,5", 1450.5, ""},
        {"FR", " 1\xE2\x80\xAF" "450,5 ", 1450.5, ""},
        // What the field has always taken stays taken: a decimal comma in every language, the stored form.
        {"NL", "0,92", 0.92, ""},
        {"EN", "1,0", 1.0, ""},
        {"EN", "1,0850", 1.085, ""},
        {"EN", "0.92", 0.92, ""},
        {"FR", "1.085", 1.085, ""},
        {"NL", "1450", 1450, ""},
        // A thousands sign of the language that was also a decimal mark here: told, not guessed.
        {"EN", "1,450", 0, "rate 1,450 reads as 1450 or as 1.45"},
        {"EN", "10,000", 0, "rate 10,000 reads as 10000 or as 10"},
        {"NL", "1.085", 0, "rate 1.085 reads as 1085 or as 1,085"},
        {"DE", "17.000", 0, "rate 17.000 reads as 17000 or as 17"},
        // No number in either reading.
        {"NL", "1.450.5", 0, "rate must be positive"},
        {"FR", "1 450 5", 0, "rate must be positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " '" + c.rate + "'");
        script.clear();
        // Set before the dialog is opened, so that each row runs wholly in its own language.
        DECLenFUNCT::sTaal = c.language;
        DECLenFUNCT::sValuta = "EUR";
        DECLenFUNCT::dExchangeRate = 7;
        auto* d = open();
        d->show();
        // The rates hold multi-byte spaces, hence the conversion from UTF-8. IDR is not in the
        // list, which a fixed rate allows.
        choose(d, false, "IDR", QString::fromUtf8(c.rate));
        if (c.handed > 0) {
            EXPECT_TRUE(script.messages().empty());
            EXPECT_EQ(DECLenFUNCT::sSHARE, "OK");
            EXPECT_DOUBLE_EQ(DECLenFUNCT::dExchangeRate, c.handed);
        } else {
            ASSERT_EQ(script.messages().size(), 1u);
            EXPECT_EQ(script.messages()[0], c.message);
            EXPECT_EQ(DECLenFUNCT::sSHARE, "");
            EXPECT_DOUBLE_EQ(DECLenFUNCT::dExchangeRate, 7);
            EXPECT_TRUE(d->isVisible());
            // The typed text stays exactly as it was, spaces included, so the user can correct it.
            EXPECT_EQ(d->TFkoers()->text(), QString::fromUtf8(c.rate));
        }
        d->close();
        // Clears the "OK" of an accepted row, so that it cannot be taken for the answer of the
        // next one.
        DECLenFUNCT::sSHARE.clear();
    }
}
