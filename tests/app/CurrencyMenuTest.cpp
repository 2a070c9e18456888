// The currency-conversion menu item end to end: the real handler of the main window, the dialog
// answered by a script, the daily rates from a rate service on 127.0.0.1 (setting ECBHost) and the
// data database converted or left as it was.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "FaultTriggers.h"
#include "AppTestSupport.h"
#include "app/Hoofdscherm.h"
#include "core/Db.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "currency/CurrencyConversion.h"
#include "currency/CurrencyTestSupport.h"
#include "dialogs/MainConvertCurrency.h"
#include "dialogs/WindowCURconversion.h"
#include "results/ModalHelper.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;
using currencytest::dump;

namespace {

// Reads through a read-only connection of its own, so it sees what the conversion has committed
// and not what the window holds in memory. When several rows share the reference, the lowest ROWID
// decides. Without a row it gives -999, which equals none of the expected amounts, so a missing
// entry fails the comparison.
double amountOf(const fs::path& file, const char* ntryRef) {
    Db db(file.string(), std::string(), OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT Amt FROM Transactions WHERE NtryRef = ? ORDER BY ROWID");
    st.bind(1, ntryRef);
    return st.step() ? st.getDouble(0) : -999;
}

// Each test follows one order: start() opens the window, answerDialog() queues the answer, and
// only then is the menu item triggered. The answer has to be queued first, because the dialog
// appears inside trigger(). Messages collect in `script`, so a test that triggers several
// conversions finds them by rising index.
class CurrencyMenuTest : public apptest::ShellTest {
protected:
    void SetUp() override {
        apptest::ShellTest::SetUp();
        dataFile = dataFolder_ / "data.sqlite";
        modal = std::make_unique<testsupport::ModalScript>();  // its timer needs the application
    }
    void TearDown() override {
        // The window and the modal script go first, while the settings connection and the folder
        // overrides are still in place; the base class takes those away last.
        window.reset();
        modal.reset();
        testsupport::pump();
        apptest::ShellTest::TearDown();
    }
    // The main window on the fixture data set, the rate host pointing at `rateHost`.
    void start(const std::string& rateHost, bool withData = true) {
        // This call sets the key and creates the general database, so it has to come before the
        // SetALGEMEEN below, and both before the window is built.
        storeSettingsBeforeStart({{"UpdateHost", "127.0.0.1:1"}});
        DECLenFUNCT::SetALGEMEEN("ECBHost", rateHost);
        // With `withData` false, the data.sqlite of an earlier start in the same test stays as it
        // is.
        if (withData) currencytest::makeDataSet(dataFile);
        window = std::make_unique<Hoofdscherm>();
        window->Event_Open();
    }
    // Answers the conversion dialog with these entries (or cancels it when target is null).
    void answerDialog(bool ecb, const char* target, const char* rate = "1,0") {
        // The lambda runs later, when a dialog is open, and copies the pointers but not their
        // text. `target` and `rate` must therefore live until then, as the string literals passed
        // by the tests do. A widget that is not the conversion dialog is left alone and answered
        // with false.
        modal->add([=](QWidget* w) {
            auto* d = qobject_cast<WindowCURconversion*>(w);
            if (!d) return false;
            if (!target) {
                d->PBannuleren()->click();
                return true;
            }
            d->CBuseECB()->setChecked(ecb);
            // Types the currency code instead of picking it from the list. Qt ignores setEditText
            // on a combo box that is not editable.
            d->CBtargetCUR()->setEditText(QString::fromUtf8(target));
            d->TFkoers()->setText(QString::fromUtf8(rate));
            d->PBOK()->click();
            return true;
        });
    }
    // Looks the text up at the moment of the call, so it follows the interface language loaded by
    // then.
    QString text(int n) const { return QString::fromStdString(DECLenFUNCT::sTeksten[n]); }

    fs::path dataFile;
    std::unique_ptr<Hoofdscherm> window;
    ui::ScriptedDialogs script;
    // Has to stay below `script`: members are destroyed in reverse order, so the installation ends
    // before the object it refers to. The window is declared above both, but TearDown has already
    // released it by then.
    ui::ScopedDialogs installed{script};
    std::unique_ptr<testsupport::ModalScript> modal;
};

}  // namespace

// The whole path with daily rates: one request to the service, euro rows converted, rows without a
// rate or in another currency kept, and the new currency taken over by the globals.
TEST_F(CurrencyMenuTest, DailyRatesFromTheRateServiceConvertTheDataSet) {
    // Declared before start() because its address goes into the ECBHost setting, and kept alive
    // until the conversion has fetched its rates.
    kvtest::TinyHttpServer rates(
        {{currencytest::kSeriesPath,
          {200, currencytest::readFile(currencytest::fixture("ecb/usd-easter-2024-generic.xml"))}}});
    start("http://" + rates.host());
    ASSERT_EQ(DECLenFUNCT::sValuta, "EUR");
    const QString statusLine = window->LBcurrentFile()->text();
    answerDialog(true, "USD");
    window->MIconverteerValuta()->trigger();
    EXPECT_TRUE(modal->done());

    const auto seen = rates.seen();
    // Stops the test here when the count differs, so that seen[0] below cannot read past the end.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, currencytest::kSeriesPath);
    // The period begins in 2019, which is why the rows of 2018 get no rate.
    EXPECT_EQ(seen[0].query, "startPeriod=2019-01-01&endPeriod=" + Currency::today());
    EXPECT_EQ(seen[0].headers.at("accept"), "application/xml");

    ASSERT_EQ(script.messages().size(), 1u);
    // Text 358, and the rows of 2018 that have no daily rate (one entry, two balances).
    EXPECT_EQ(script.messages()[0],
              text(358) + "\n\n1 transactie en 2 saldi hadden geen koers voor hun datum en zijn ongewijzigd gebleven.");
    // The rate counts dollars per euro, so it multiplies: 200 becomes 216.22 and 100 becomes
    // 108.11. E0 is the entry without a rate and keeps its 75.5. U1 is not in euros, so it keeps
    // its 500 and is not counted in the note.
    EXPECT_DOUBLE_EQ(amountOf(dataFile, "E1"), 200 * 1.0811);
    EXPECT_DOUBLE_EQ(amountOf(dataFile, "E2"), 100 * 1.0811);
    EXPECT_DOUBLE_EQ(amountOf(dataFile, "E0"), 75.5);
    EXPECT_DOUBLE_EQ(amountOf(dataFile, "U1"), 500);
    EXPECT_EQ(DECLenFUNCT::sValuta, "USD");
    // The refreshed status line reads as before: the same accounts and count.
    EXPECT_EQ(window->LBcurrentFile()->text(), statusLine);
}

// The series gives dollars per euro, so going from dollars to euros divides by it: 500 / 1.0850 is
// about 460.83.
TEST_F(CurrencyMenuTest, IntoEurosTheSeriesOfTheDataSetsCurrencyIsInverted) {
    kvtest::TinyHttpServer rates(
        {{currencytest::kSeriesPath, {200, currencytest::genericSeries("USD", {{"2024-03-28", "1.0850"}})}}});
    start("http://" + rates.host());
    {
        // Removes the euro rows after start() has filled the file. The inner block closes this
        // connection before the menu item works on the same database.
        Db db(dataFile.string());
        db.exec("DELETE FROM Transactions WHERE StmtCcy = 'EUR'");
    }
    // Set after start(), which leaves EUR here. This value decides which rows are converted, now
    // those in dollars.
    DECLenFUNCT::sValuta = "USD";
    answerDialog(true, "EUR");
    window->MIconverteerValuta()->trigger();
    ASSERT_EQ(script.messages().size(), 1u);
    // The bare text 358 without a note shows that each remaining row found a rate, although the
    // series holds a single day.
    EXPECT_EQ(script.messages()[0], text(358));
    EXPECT_NEAR(amountOf(dataFile, "U1"), 500 / 1.0850, 1e-9);
    EXPECT_EQ(DECLenFUNCT::sValuta, "EUR");
}

// Nothing listens on the given port, so a request for rates would end in an error message instead
// of text 358. The rate is typed with a decimal comma: 200 * 0.85 = 170.
TEST_F(CurrencyMenuTest, AFixedRateNeedsNoRateService) {
    start("http://127.0.0.1:1");
    answerDialog(false, "GBP", "0,85");
    window->MIconverteerValuta()->trigger();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0], text(358));
    EXPECT_DOUBLE_EQ(amountOf(dataFile, "E1"), 170);
    EXPECT_EQ(DECLenFUNCT::sValuta, "GBP");
    // The new currency has to be stored in the data set as well as in the global.
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("Currency", dataFile), "GBP");
}

// Five attempts on one window and one data set, each building on the state the previous one left.
// The four that are not cancelled add one message each, so the expected index rises from 0 to 3.
TEST_F(CurrencyMenuTest, FailuresLeaveTheDataSetAndItsCurrencyAsTheyWere) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    kvtest::TinyHttpServer rates({{currencytest::kSeriesPath, {404, "No results found."}}});
    start("http://" + rates.host());
    // Taken before the first attempt, so the comparison further down covers the first three
    // together.
    const auto before = dump(dataFile, "Transactions");

    // Cancelled: no message, no request.
    answerDialog(true, nullptr);
    window->MIconverteerValuta()->trigger();
    EXPECT_TRUE(script.messages().empty());
    EXPECT_EQ(rates.requests(), 0);

    // The service has no data: said in the interface language, the database untouched.
    answerDialog(true, "USD");
    window->MIconverteerValuta()->trigger();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0], "De ECB heeft geen koersen voor deze valuta in deze periode.");
    EXPECT_EQ(DECLenFUNCT::sValuta, "EUR");

    // A database failure in the middle: rolled back, its message shown.
    {
        Db db(dataFile.string());
        // The trigger fires at E3 only, so other rows may already have been updated. ABORT undoes
        // just the failing statement and leaves an open transaction open; restoring earlier
        // statements is up to the conversion's rollback.
        db.exec(
            "CREATE TRIGGER refuse BEFORE UPDATE ON Transactions WHEN old.NtryRef = 'E3' "
            "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    }
    answerDialog(false, "GBP", "0,85");
    window->MIconverteerValuta()->trigger();
    ASSERT_EQ(script.messages().size(), 2u);
    EXPECT_TRUE(script.messages()[1].startsWith("De bedragen konden niet worden omgerekend; de dataset is ongewijzigd "
                                                "gebleven.\n\nTechnische details: "))
        << script.messages()[1].toStdString();
    EXPECT_TRUE(script.messages()[1].endsWith("injected failure")) << script.messages()[1].toStdString();
    EXPECT_EQ(DECLenFUNCT::sValuta, "EUR");
    EXPECT_TRUE(dump(dataFile, "Transactions") == before);
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("Currency", dataFile), "EUR");

    // No rows of the data set's currency.
    DECLenFUNCT::sValuta = "CHF";
    // A fixed rate keeps the service's 404 out of this step; with daily rates that failure could
    // be reported instead.
    answerDialog(false, "GBP", "0,85");
    window->MIconverteerValuta()->trigger();
    ASSERT_EQ(script.messages().size(), 3u);
    EXPECT_EQ(script.messages()[2], "Er zijn geen transacties in de valuta van de dataset om om te rekenen.");

    // No data database at all.
    fs::remove(dataFile);
    answerDialog(false, "GBP", "0,85");
    window->MIconverteerValuta()->trigger();
    ASSERT_EQ(script.messages().size(), 4u);
    EXPECT_EQ(script.messages()[3], "De database van de dataset kan niet worden geopend.");
    // SQLite creates a missing file when it opens one for writing, so this guards against an empty
    // database being left behind.
    EXPECT_FALSE(fs::exists(dataFile));
    EXPECT_TRUE(modal->done());
}

// Three rounds per language, each with its own window: the service has no data, the service cannot
// be reached, and a conversion that leaves some rows without a rate.
TEST_F(CurrencyMenuTest, TheRateServicesFailuresAndTheNoteSpeakTheInterfaceLanguage) {
    struct Case {
        const char* language;
        const char* noResults;
        const char* fetchFailed;  // start of the text when the service cannot be reached
        const char* note;         // one entry and two balances without a rate
    };
    const Case cases[] = {
        {"NL", "De ECB heeft geen koersen voor deze valuta in deze periode.",
         "De wisselkoersen konden niet bij de ECB worden opgehaald.",
         "1 transactie en 2 saldi hadden geen koers voor hun datum en zijn ongewijzigd gebleven."},
        {"EN", "The ECB has no rates for this currency in this period.",
         "The exchange rates could not be fetched from the ECB.",
         "1 transaction and 2 balances had no rate for their date and were left unchanged."},
        {"DE", "Die EZB hat keine Kurse für diese Währung in diesem Zeitraum.",
         "Die Wechselkurse konnten nicht von der EZB abgerufen werden.",
         "1 Buchung und 2 Salden hatten keinen Kurs für ihr Datum und blieben unverändert."},
        {"FR", "La BCE n'a pas de taux pour cette devise sur cette période.",
         "Les taux de change n'ont pas pu être obtenus auprès de la BCE.",
         "1 transaction et 2 soldes n'avaient pas de taux pour leur date et sont restés inchangés."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Empties the message list, so that indexes 0 to 2 belong to this language alone.
        script.clear();
        // start() opens this same database again and does not write Taal, so the language stored
        // here holds for all three rounds.
        storeSettingsBeforeStart({{"Taal", c.language}});
        {
            kvtest::TinyHttpServer empty({{currencytest::kSeriesPath, {404, "No results found."}}});
            start("http://" + empty.host());
            answerDialog(true, "USD");
            window->MIconverteerValuta()->trigger();
            window.reset();
        }
        // The first round changed nothing, so its data set serves again.
        start("http://127.0.0.1:1", false);
        answerDialog(true, "USD");
        window->MIconverteerValuta()->trigger();
        window.reset();
        {
            kvtest::TinyHttpServer rates(
                {{currencytest::kSeriesPath,
                  {200, currencytest::readFile(currencytest::fixture("ecb/usd-easter-2024-generic.xml"))}}});
            // start() builds the data set anew for the round that does convert it.
            fs::remove(dataFile);
            start("http://" + rates.host());
            answerDialog(true, "USD");
            window->MIconverteerValuta()->trigger();
            window.reset();
        }
        ASSERT_EQ(script.messages().size(), 3u);
        EXPECT_EQ(script.messages()[0].toStdString(), c.noResults);
        EXPECT_TRUE(script.messages()[1].startsWith(QString::fromUtf8(c.fetchFailed)))
            << script.messages()[1].toStdString();
        // Only the end is compared, because the note follows the success text in the same message.
        EXPECT_TRUE(script.messages()[2].endsWith(QString::fromUtf8(c.note))) << script.messages()[2].toStdString();
        // The settings database lies in the folder removed next, so its connection is closed
        // first. The globals are reset last, so the next language begins as a first start would.
        DECLenFUNCT::closeSettingsConnection();
        fs::remove_all(dataFolder_);
        DECLenFUNCT::resetToInitial();
    }
    EXPECT_TRUE(modal->done());
}

// A conversion the database refuses: our words in the interface language, the database's own
// message after them.
TEST_F(CurrencyMenuTest, AFailedConversionSaysSoInTheInterfaceLanguageWithTheDetailAfterIt) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    struct Case {
        const char* language;
        const char* expected;
    };
    const Case cases[] = {
        {"NL", "De bedragen konden niet worden omgerekend; de dataset is ongewijzigd gebleven.\n\nTechnische details: "},
        {"EN", "The amounts could not be converted; the data set was left unchanged.\n\nTechnical details: "},
        {"DE", "Die Beträge konnten nicht umgerechnet werden; der Datenbestand blieb unverändert.\n\nTechnische "
               "Einzelheiten: "},
        {"FR", "Les montants n'ont pas pu être convertis ; le jeu de données est resté inchangé.\n\nDétails "
               "techniques : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        script.clear();
        storeSettingsBeforeStart({{"Taal", c.language}});
        start("http://127.0.0.1:1");
        {
            // Added after start(), because that call creates the table the trigger belongs to.
            Db db(dataFile.string());
            db.exec(
                "CREATE TRIGGER refuse BEFORE UPDATE ON Transactions WHEN old.NtryRef = 'E3' "
                "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        }
        const auto before = dump(dataFile, "Transactions");
        answerDialog(false, "GBP", "0,85");
        window->MIconverteerValuta()->trigger();
        // The window is released before the settings connection is closed and its folder removed.
        window.reset();
        ASSERT_EQ(script.messages().size(), 1u);
        // Our sentence, then the database's own message on its own line.
        EXPECT_TRUE(script.messages()[0].startsWith(QString::fromUtf8(c.expected))) << script.messages()[0].toStdString();
        EXPECT_TRUE(script.messages()[0].endsWith(QStringLiteral("injected failure"))) << script.messages()[0].toStdString();
        EXPECT_TRUE(dump(dataFile, "Transactions") == before);
        DECLenFUNCT::closeSettingsConnection();
        fs::remove_all(dataFolder_);
        DECLenFUNCT::resetToInitial();
    }
    EXPECT_TRUE(modal->done());
}

// Runs without the fixture, so it sets up the application and the resources folder itself and puts
// the globals and the folder back at the end.
TEST(UnconvertedNote, TheSingularWhereTheCountAsksForIt) {
    apptest::app();
    Platform::setResourcesFolder(fs::path(KV_BINARY_DIR) / "resources");
    struct Case {
        const char* language;
        std::int64_t transactions, balances;
        const char* text;
    };
    // Each count chooses its own noun, while the verb stays plural even for 1 and 1. Zero takes
    // the plural in Dutch and German (0 transacties, 0 Salden) but the singular in French (0
    // transaction, 0 solde).
    const Case cases[] = {
        {"NL", 1, 1, "1 transactie en 1 saldo hadden geen koers voor hun datum en zijn ongewijzigd gebleven."},
        {"NL", 0, 3, "0 transacties en 3 saldi hadden geen koers voor hun datum en zijn ongewijzigd gebleven."},
        {"EN", 2, 1, "2 transactions and 1 balance had no rate for their date and were left unchanged."},
        {"DE", 1, 0, "1 Buchung und 0 Salden hatten keinen Kurs für ihr Datum und blieben unverändert."},
        {"FR", 0, 1, "0 transaction et 1 solde n'avaient pas de taux pour leur date et sont restés inchangés."},
        {"FR", 5, 2, "5 transactions et 2 soldes n'avaient pas de taux pour leur date et sont restés inchangés."},
        // Counts of a thousand and more are grouped as the language writes numbers.
        {"NL", 1234, 1000, "1.234 transacties en 1.000 saldi hadden geen koers voor hun datum en zijn ongewijzigd gebleven."},
        {"EN", 12345, 2, "12,345 transactions and 2 balances had no rate for their date and were left unchanged."},
        {"DE", 2000, 1, "2.000 Buchungen und 1 Saldo hatten keinen Kurs für ihr Datum und blieben unverändert."},
        {"FR", 1000000, 0,
         "1\u00a0000\u00a0000 transactions et 0 solde n'avaient pas de taux pour leur date et sont restés inchangés."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.text);
        DECLenFUNCT::sTaal = c.language;
        // Loads the texts of the language set just above; without this call the sentence would
        // still come from the previous case.
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        EXPECT_EQ(DECLenFUNCT::unconvertedText(c.transactions, c.balances), c.text);
    }
    DECLenFUNCT::resetToInitial();
    Platform::setResourcesFolder({});
}
