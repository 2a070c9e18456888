#include "app/ScreeningMenu.h"

#include <exception>

#include "analyses/Dunmere.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Utilities.h"
#include "dialogs/ResultServices.h"
#include "results/ADFWindowDetails.h"
#include "store/DatasetCache.h"
#include "tasks/TaskRunner.h"
#include "ui/Dialogs.h"

namespace screening {

namespace {

void message(QWidget* owner, const std::string& text) {
    ui::dialogs().message(owner, ui::MessageIcon::Information, QString(), QString::fromStdString(text));
}

// The task window runs the scan on its worker; it has shown the notices and a failure's message.
TaskRun runHere(QWidget* owner, std::int64_t code) {
    TaskInputs inputs;
    // The scan reads the transactions of the main filter, as the result window's title says.
    inputs.mainFilter = DECLenFUNCT::sGetFilter(1);
    TaskResult r = ::runTask(code, inputs, owner);
    TaskRun run;
    run.end = r.outcome == TaskOutcome::Finished    ? Dunmere::RunEnd::Finished
              : r.outcome == TaskOutcome::Cancelled ? Dunmere::RunEnd::Cancelled
                                                    : Dunmere::RunEnd::Failed;
    run.table = r.table;
    run.message = r.message;
    return run;
}

TaskRunner& installed() {
    static TaskRunner runner;
    return runner;
}

struct Item {
    const char* name;
    const char* cacheKey;
    std::int64_t code;
    TextId text;     // title text
    TextId subText;  // text in brackets behind it, kNoText for none
};

constexpr std::int64_t kSanctionsCode = 91;
// The list is the one built into this installation's resources; the program has no way to renew it,
// so the notice says where it lies, who can bring a newer one and where a party can be looked up now.
constexpr const char* kOldListNotice =
    "De sanctielijst is van %1, meer dan een jaar oud. Wie sindsdien op de lijst is gekomen, wordt niet gevonden: "
    "een uitkomst zonder treffers betekent niet dat geen tegenpartij gesanctioneerd is. De lijst is de SDN-lijst "
    "van OFAC zoals die met deze installatie van Korvalis is meegeleverd (%2); Korvalis werkt hem niet zelf bij. "
    "Een actuele lijst komt alleen met een installatie van Korvalis die met een bijgewerkte lijst is gebouwd: vraag "
    "daarom wie Korvalis voor u installeert. Zoek tegenpartijen tot dan ook zelf op in de actuele lijst op "
    "sanctionssearch.ofac.treas.gov.";

const Item kItems[] = {
    {"MIzoektermen", DatasetCACHE::kZOEKT, 90, TextId::SearchTerms, TextId::Summary},
    {"MIzoektermenDETAILS", DatasetCACHE::kZOEKTD, 92, TextId::SearchTerms, TextId::Details},
    {"MisanctiesPartyNM", DatasetCACHE::kSANCTIEPNM, kSanctionsCode, TextId::SanctionsListVersusParty, kNoText},
};

void runScanItem(QWidget* owner, const Item& item) {
    const bool filtered = !DECLenFUNCT::sGetFilter(1).empty();
    std::shared_ptr<Dataset> table;
    std::string suffix;
    if (!filtered && DatasetCACHE::DatasetCacheJSONExists(item.cacheKey)) {
        table = DatasetCACHE::LoadDatasetFromCacheAsJSON(item.cacheKey);
        if (table) suffix = " (cache)";
    }
    if (!table) {
        DECLenFUNCT::iTaskprogressBar = item.code;
        TaskRun run = runTask(owner, item.code);
        if (run.end != Dunmere::RunEnd::Finished || !run.table) return;
        table = run.table;
        if (!filtered) DatasetCACHE::SaveDatasetToCacheAsJSON(table, item.cacheKey, "", "", "");
    }
    if (item.code == kSanctionsCode) Dunmere::showSanctionHitsInLanguage(*table);
    std::string title = tekst(item.text);
    if (item.subText != kNoText) title += " (" + tekst(item.subText) + ")";
    if (item.code == kSanctionsCode) {
        // The hits are only as current as the list: its date stands in the title, and an old list
        // is said first, so that a table without hits does not read as "no sanctioned party".
        const std::string listDate = Dunmere::sanctionsListDate();
        if (!listDate.empty()) {
            title += " (" + tekst(TextId::ListOf1, "lijst van %1", {listDate}) + ")";
            if (Dunmere::sanctionsListIsOld(listDate, localDateToday()))
                ui::dialogs().message(owner, ui::MessageIcon::Warning, QString(),
                                      QString::fromStdString(tekst(TextId::TheSanctionsListDates, kOldListNotice,
                                                                   {listDate, Dunmere::sanctionsDbPath()})));
        }
    }
    // The table is also left in the hand-over slots, as every table shown is.
    DECLenFUNCT::Dshare = table;
    DECLenFUNCT::sWindowName = title + suffix;
    ADFWindowDetails::showNew(owner, table, DECLenFUNCT::sWindowName);
}

}  // namespace

void setTaskRunner(TaskRunner runner) { installed() = std::move(runner); }

TaskRun runTask(QWidget* owner, std::int64_t code) {
    if (installed()) return installed()(owner, code);
    return runHere(owner, code);
}

bool runScreeningMenuItem(QWidget* owner, const QString& itemName) {
    try {
        if (itemName == QStringLiteral("MIcasheverwijderen")) {
            // The item always answers: cleared, nothing to clear (also before the first import), or
            // a cache that could not be dropped.
            if (DatasetCACHE::DatasetCacheDelete())
                message(owner, tekst(TextId::CacheCleared, "Cache verwijderd!"));
            else if (!DatasetCACHE::DatasetCachePresent())
                message(owner, tekst(TextId::TheCacheIsAlready, "De cache is al leeg."));
            else
                message(owner, tekst(TextId::TheCacheCouldNot, "De cache kon niet worden verwijderd."));
            return true;
        }
        for (const Item& item : kItems) {
            if (itemName != QLatin1String(item.name)) continue;
            runScanItem(owner, item);
            return true;
        }
    } catch (const std::exception& e) {
        message(owner, tekst(TextId::TheAnalysisCouldNot, "Analyse mislukt: %1", {failureInWords(e)}));
        return true;
    }
    return false;
}

}  // namespace screening
