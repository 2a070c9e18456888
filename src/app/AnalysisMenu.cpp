#include "app/AnalysisMenu.h"

#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <memory>

#include "analyses/Dunmere.h"
#include "analyses/RiskClassification.h"
#include "app/ScreeningMenu.h"
#include "charts/BANKWindowGraphic.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Text.h"
#include "dialogs/ResultServices.h"
#include "dialogs/WindowDoubleTRANsettings.h"
#include "dialogs/WindowRiskScore.h"
#include "results/ADFWindowDetails.h"
#include "store/DataDb.h"
#include "tables/ResultLogic.h"

namespace {

// Shows a result table under the item's caption in a new result window, modal over owner.
void showResult(QWidget* owner, std::shared_ptr<Dataset> table, TextId caption) {
    // A data set that could not be read (held by another program, damaged) gave a table of what
    // could be read: not the analysis's result, so not shown as one.
    if (const std::string told = Dunmere::takeDataSetFailureText(); !told.empty()) {
        results::services().message(owner, told);
        return;
    }
    // The table is also left in the hand-over slots, as every table shown is.
    DECLenFUNCT::Dshare = table ? std::move(table) : std::make_shared<Dataset>();
    DECLenFUNCT::sWindowName = tekst(caption);
    ADFWindowDetails::showNew(owner, DECLenFUNCT::Dshare, DECLenFUNCT::sWindowName);
}

void doubleTransactions(QWidget* owner) {
    using namespace DECLenFUNCT;
    sSHARE.clear();
    WindowDoubleTRANsettings::ask(owner);
    if (sSHARE.empty()) return;
    auto fields = split(sSHARE, "|");
    fields.resize(std::max<std::size_t>(fields.size(), 3));
    if (fields[0] != "true") return;
    const auto days = static_cast<std::int64_t>(std::trunc(results::leadingNumber(fields[2])));
    showResult(owner, Dunmere::DSdubbeleTransacties(fields[1], days), TextId::DuplicateTransactions);
}

struct Item {
    std::function<std::shared_ptr<Dataset>()> analysis;
    TextId caption;
};

const std::map<QString, Item>& resultItems() {
    static const std::map<QString, Item> items = {
        {QStringLiteral("MIriscSCOREsummary"), {[] { return Dunmere::DSanalyse(70); }, TextId::RiskScoreSummary}},
        {QStringLiteral("MIriscSCOREflags"), {[] { return Dunmere::DSanalyse(71); }, TextId::SummaryPerFlag}},
        {QStringLiteral("MItoonTransactiesDetails"),
         {[] { return Dunmere::DSanalyse(1); }, TextId::TransactionDetails}},
        {QStringLiteral("MItransPerPartyIBAN"), {[] { return Dunmere::DSanalyse(2); }, TextId::SumPerCounterAccount}},
        {QStringLiteral("MItegenrekeningPerPeriode"),
         {[] { return Dunmere::DStransactiesPerPeriode(); }, TextId::CounterAccountPerPeriod}},
        {QStringLiteral("MIsaldoRek"),
         {[] { return Dunmere::DSSaldoOverzicht(); }, TextId::BalanceDetailsPerStatement}},
        {QStringLiteral("MIbenfordLaw"), {[] { return Dunmere::DSbenfordLaw(false, false); }, TextId::BenfordsLaw}},
        {QStringLiteral("MIdayofweek"), {[] { return Dunmere::DSdayoftheweek(); }, TextId::DayOfTheWeek}},
        {QStringLiteral("MIfeestdagen"),
         {[] { return Dunmere::DSfeestdagen(); }, TextId::TransactionsOnPublicHolidays}},
        {QStringLiteral("MIrondeBedragen"), {[] { return Dunmere::DSrondeBedragen(1000); }, TextId::RoundAmounts}},
        {QStringLiteral("MIdoubleUseIBAN"), {[] { return Dunmere::DSanalyse(4); }, TextId::CounterAccountUsedTwice}},
        {QStringLiteral("MInameAndDoubeIBAN"), {[] { return Dunmere::DSanalyse(5); }, TextId::NameAndNumberOf}},
        {QStringLiteral("MIinvalidIBAN"), {[] { return Dunmere::DSongeldigeIBAN(); }, TextId::InvalidIBANs}},
    };
    return items;
}

}  // namespace

bool runAnalysisMenuItem(QWidget* owner, const QString& itemName) {
    if (itemName == QStringLiteral("MIriscSCOREcalc")) {
        WindowRiskScore::showModal(owner);
        return true;
    }
    if (screening::runScreeningMenuItem(owner, itemName)) return true;
    // The risk summaries read the scores of the last calculation: before the first one, say where
    // to calculate them instead of showing an empty table.
    if ((itemName == QStringLiteral("MIriscSCOREsummary") || itemName == QStringLiteral("MIriscSCOREflags")) &&
        !risk::scoresCalculated(CAMTMT940::dataDbPath())) {
        results::services().message(owner, risk::calculateFirstText());
        return true;
    }
    const auto& items = resultItems();
    const bool isInfo = itemName == QStringLiteral("MIinfoBANKfile");
    const bool isDouble = itemName == QStringLiteral("MIDoubleTransactions");
    const bool isBalanceChart = itemName == QStringLiteral("MIGrapverloop");
    const bool isMonthChart = itemName == QStringLiteral("MIGrapBijAf");
    auto it = items.find(itemName);
    if (!isInfo && !isDouble && !isBalanceChart && !isMonthChart && it == items.end()) return false;
    // Nothing escapes a menu handler: a failing analysis or window is reported in a message box.
    try {
        Dunmere::takeDataSetFailure();  // what an earlier run met is no concern of this one
        if (isInfo) {
            const Dunmere::DrillDown info = Dunmere::ShowInfoTable();
            if (const std::string told = Dunmere::takeDataSetFailureText(); !told.empty()) {
                results::services().message(owner, told);
                return true;
            }
            Dunmere::handOver(info);
            ADFWindowDetails::showNew(owner, DECLenFUNCT::Dshare, info.windowName);
        } else if (isDouble) {
            doubleTransactions(owner);
        } else if (isBalanceChart) {
            BANKWindowGraphic::showNew(owner, "1", tekst(TextId::BalanceChart));
        } else if (isMonthChart) {
            BANKWindowGraphic::showNew(owner, "3", tekst(TextId::CreditDebitPerMonth));
        } else {
            showResult(owner, it->second.analysis(), it->second.caption);
        }
    } catch (const std::exception& e) {
        results::services().message(owner, tekst(TextId::TheAnalysisCouldNot, "Analyse mislukt: %1",
                                                 {failureInWords(e)}));
    } catch (...) {
        results::services().message(owner, tekst(TextId::TheAnalysisCouldNot, "Analyse mislukt: %1",
                                                 {tekst(TextId::UnknownError, "onbekende fout")}));
    }
    return true;
}
