#include "dialogs/MainConvertCurrency.h"

#include <QApplication>
#include <QCursor>

#include "core/Globals.h"
#include "core/NumberText.h"
#include "currency/CurrencyConversion.h"
#include "currency/ECBfunctions.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/WindowCURconversion.h"
#include "store/DataSetChange.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"

namespace DECLenFUNCT {

namespace {

// The conversion's messages: one list text of the language table. A failure is said in our words,
// the database's own message (technical, in English) follows on a line of its own.
constexpr const char* kMessages =
    "De database van de dataset kan niet worden geopend.\nEr zijn geen transacties in de valuta van de dataset om om "
    "te rekenen.\nDe bedragen konden niet worden omgerekend; de dataset is ongewijzigd gebleven.\nTechnische "
    "details: %1";
enum Message { kNoDatabase, kNoRows, kNotConverted, kDetails };
QString message(Message which, const std::string& detail = {}) {
    return qtekstRegel(TextId::TheDataSetsDatabase, which, kMessages, {detail});
}

// A wait cursor while the fetch and the conversion hold the window.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

void tell(QWidget* owner, ui::MessageIcon icon, const QString& text) {
    ui::dialogs().message(owner, icon, QString(), text);
}

}  // namespace

std::string unconvertedText(std::int64_t transactions, std::int64_t balances) {
    // One list text: a transaction, transactions, a balance, balances, and the sentence around them.
    constexpr const char* kTexts =
        "%1 transactie\n%1 transacties\n%1 saldo\n%1 saldi\n%1 en %2 hadden geen koers voor hun datum en zijn "
        "ongewijzigd gebleven.";
    enum { kTransaction, kTransactions, kBalance, kBalances, kSentence };
    // French counts 0 and 1 in the singular, the other languages only 1.
    const bool french = sTaal == "FR";
    auto singular = [french](std::int64_t n) { return n == 1 || (french && n == 0); };
    const std::string t = numbertext::shownCount(transactions);
    const std::string b = numbertext::shownCount(balances);
    const std::string first =
        tekstRegel(TextId::Text1Transaction1Transactions, singular(transactions) ? kTransaction : kTransactions, kTexts, {t});
    const std::string second = tekstRegel(TextId::Text1Transaction1Transactions, singular(balances) ? kBalance : kBalances,
                                          kTexts, {b});
    return tekstRegel(TextId::Text1Transaction1Transactions, kSentence, kTexts, {first, second});
}

void MainConvertCurrencyFunction(QWidget* owner) {
    const std::string source = sValuta;
    WindowCURconversion::ask(owner);
    if (sSHARE != "OK") return;
    const std::string target = sOPTIONS;

    ECBfunctions ecb;
    Currency::ConversionRequest request;
    request.dataFile = fappDATA / "data.sqlite";
    request.source = source;
    request.target = target;
    Currency::ConversionReport report;
    bool fetched = true;
    {
        BusyCursor busy;
        if (bECBkoers) {
            // One side is the euro (the dialog made sure): the series of the other currency.
            const bool inverting = Currency::isEuro(target);
            const std::string code = inverting ? source : target;
            fetched = ecb.bGetExchangeRates(code, "EUR", "2019-01-01", Currency::today());
            request.rateFor = [&ecb, inverting](const std::string& date) {
                const double rate = ecb.GetRateForDate(date);
                if (!(rate > 0)) return -1.0;
                return inverting ? 1.0 / rate : rate;
            };
        } else {
            const double rate = dExchangeRate;
            request.rateFor = [rate](const std::string&) { return rate; };
        }
        if (fetched) report = Currency::convertDataDb(request);
    }
    if (!fetched) {
        // The data database has not been opened.
        tell(owner, ui::MessageIcon::Warning, QString::fromStdString(ecb.failureText()));
        return;
    }

    switch (report.outcome) {
        case Currency::ConversionOutcome::NoDatabase:
            tell(owner, ui::MessageIcon::Warning, message(kNoDatabase));
            return;
        case Currency::ConversionOutcome::NoRows:
            tell(owner, ui::MessageIcon::Information, message(kNoRows));
            return;
        case Currency::ConversionOutcome::DatabaseError:
            tell(owner, ui::MessageIcon::Critical,
                 message(kNotConverted) + QStringLiteral("\n\n") + message(kDetails, report.message));
            return;
        case Currency::ConversionOutcome::Converted: break;
    }
    if (report.converted > 0) {
        // The refresh reads the data set's currency fact; the conversion's target is what is used
        // from now on (rows left without a rate keep the old currency in the fact's derivation).
        DataSetChange::dataSetChanged(request.dataFile);
        sValuta = target;
    }
    QString text = qtekst(TextId::TheAmountsHaveBeen, "De bedragen zijn omgerekend.");
    if (report.withoutRate > 0 || report.balancesWithoutRate > 0)
        text += QStringLiteral("\n\n") + QString::fromStdString(unconvertedText(report.withoutRate,
                                                                                report.balancesWithoutRate));
    tell(owner, ui::MessageIcon::Information, text);
}

}  // namespace DECLenFUNCT
