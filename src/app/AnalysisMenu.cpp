#include "app/AnalysisMenu.h"

#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <memory>

#include "analyses/Dunmere.h"
#include "app/ScreeningMenu.h"
#include "charts/BANKWindowGraphic.h"
#include "core/Globals.h"
#include "core/Text.h"
#include "dialogs/WindowDoubleTRANsettings.h"
#include "dialogs/WindowRiskScore.h"
#include "results/ADFWindowDetails.h"
#include "results/ResultLogic.h"
#include "results/ResultServices.h"

namespace {

// Shows a result table under the item's caption in a new result window, modal over owner.
void showResult(QWidget* owner, std::shared_ptr<Dataset> table, int captionText) {
    DECLenFUNCT::Dshare = table ? std::move(table) : std::make_shared<Dataset>();
    DECLenFUNCT::sInstruct = "1";
    DECLenFUNCT::sWindowName = results::lt(captionText);
    ADFWindowDetails::showNew(owner);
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
    showResult(owner, Dunmere::DSdubbeleTransacties(fields[1], days), 361);
}

struct Item {
    std::function<std::shared_ptr<Dataset>()> analysis;
    int caption;
};

const std::map<QString, Item>& resultItems() {
    static const std::map<QString, Item> items = {
        {QStringLiteral("MIriscSCOREsummary"), {[] { return Dunmere::DSanalyse(70); }, 383}},
        {QStringLiteral("MIriscSCOREflags"), {[] { return Dunmere::DSanalyse(71); }, 384}},
        {QStringLiteral("MItoonTransactiesDetails"), {[] { return Dunmere::DSanalyse(1); }, 52}},
        {QStringLiteral("MItransPerPartyIBAN"), {[] { return Dunmere::DSanalyse(2); }, 53}},
        {QStringLiteral("MItegenrekeningPerPeriode"), {[] { return Dunmere::DStransactiesPerPeriode(); }, 368}},
        {QStringLiteral("MIsaldoRek"), {[] { return Dunmere::DSSaldoOverzicht(); }, 54}},
        {QStringLiteral("MIbenfordLaw"), {[] { return Dunmere::DSbenfordLaw(false, false); }, 55}},
        {QStringLiteral("MIdayofweek"), {[] { return Dunmere::DSdayoftheweek(); }, 56}},
        {QStringLiteral("MIfeestdagen"), {[] { return Dunmere::DSfeestdagen(); }, 385}},
        {QStringLiteral("MIrondeBedragen"), {[] { return Dunmere::DSrondeBedragen(1000); }, 386}},
        {QStringLiteral("MIdoubleUseIBAN"), {[] { return Dunmere::DSanalyse(4); }, 57}},
        {QStringLiteral("MInameAndDoubeIBAN"), {[] { return Dunmere::DSanalyse(5); }, 359}},
        {QStringLiteral("MIinvalidIBAN"), {[] { return Dunmere::DSongeldigeIBAN(); }, 61}},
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
    const auto& items = resultItems();
    const bool isInfo = itemName == QStringLiteral("MIinfoBANKfile");
    const bool isDouble = itemName == QStringLiteral("MIDoubleTransactions");
    const bool isBalanceChart = itemName == QStringLiteral("MIGrapverloop");
    const bool isMonthChart = itemName == QStringLiteral("MIGrapBijAf");
    auto it = items.find(itemName);
    if (!isInfo && !isDouble && !isBalanceChart && !isMonthChart && it == items.end()) return false;
    // Nothing escapes a menu handler: a failing analysis or window is reported in a message box.
    try {
        if (isInfo) {
            Dunmere::handOver(Dunmere::ShowInfoTable());
            if (!DECLenFUNCT::Dshare) DECLenFUNCT::Dshare = std::make_shared<Dataset>();
            ADFWindowDetails::showNew(owner);
        } else if (isDouble) {
            doubleTransactions(owner);
        } else if (isBalanceChart) {
            BANKWindowGraphic::showNew(owner, "1", results::lt(58));
        } else if (isMonthChart) {
            BANKWindowGraphic::showNew(owner, "3", results::lt(59));
        } else {
            showResult(owner, it->second.analysis(), it->second.caption);
        }
    } catch (const std::exception& e) {
        results::services().message(owner, std::string("Analyse mislukt: ") + e.what());
    } catch (...) {
        results::services().message(owner, "Analyse mislukt: onbekende fout");
    }
    return true;
}
