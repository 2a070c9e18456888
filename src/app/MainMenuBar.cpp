/*
 * Holds the rows of the menu tree and turns them into Qt menus and actions. The bar is built in a
 * single pass over items(), with a lookup from row name to QMenu that lets later rows find the
 * menu they belong in. languageCaptions() and commandNames() walk the same rows, so captions,
 * command names and built actions cannot drift apart. The row name is the shared key: it becomes
 * the object name that findMenuItem() searches for. MainMenuBar() keeps hold of the built bar and
 * builds again only when that bar has been destroyed.
 */
#include "app/MainMenuBar.h"

#include "app/MainMenuHandlers.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <vector>

namespace MainMenu {

namespace {
using K = ItemKind;
using T = TextId;
namespace H = menuhandlers;
}  // namespace

// The list is a function-local static, filled on the first call, so the returned reference stays
// valid for the rest of the run. Row order matters twice: it is the order on screen, and a menu or
// submenu holder must come before the rows that name it. MIhulpTools, for instance, stands ahead
// of MItoolsMergeFiles. Names must be unique, because both the build and findMenuItem() look items
// up by name, while captions may repeat: "Info" is a menu as well as the item inside it.
const std::vector<ItemSpec>& items() {
    static const std::vector<ItemSpec> list = {
        // name, menu, submenu holder, kind, Dutch caption, caption text, handler (nullptr: not built
        // yet), the text in brackets after the caption text
        // File
        {"FileMenu", nullptr, nullptr, K::Menu, "Bestand", T::File, nullptr},
        {"MexportDatabase", "FileMenu", nullptr, K::Action, "Export database", T::ExportDatabase, H::exportDatabase},
        {"MimportDatabase", "FileMenu", nullptr, K::Action, "Import database", T::ImportDatabase, H::importDatabase},
        {"MIhulpTools", "FileMenu", nullptr, K::Submenu, "Hulptools", T::Tools, nullptr},
        {"MItoolsMergeFiles", "FileMenu", "MIhulpTools", K::Action, "Samenvoegen tekstbestanden", T::MergeTextFiles,
         H::mergeTextFiles},
        {"UntitledSeparator", "FileMenu", nullptr, K::Separator, "-", kNoText, nullptr},
        {"FileQuit", "FileMenu", nullptr, K::Quit, "Einde", T::Quit, H::quit},
        // Analysis
        {"MIanalyse", nullptr, nullptr, K::Menu, "Analyse", T::Analysis, nullptr},
        {"MIinfoBANKfile", "MIanalyse", nullptr, K::Action, "Info bankbestand", T::BankFileInfo, H::analysis},
        {"MIsmartfilter", "MIanalyse", nullptr, K::Action, "Smartfilter", T::SmartFilter, H::smartFilter},
        {"MirisoscoreMAIN", "MIanalyse", nullptr, K::Submenu, "Risicoscore", T::RiskScore, nullptr},
        {"MIriscSCOREcalc", "MIanalyse", "MirisoscoreMAIN", K::Action, "Risicoscore berekenen", T::CalculateRiskScore,
         H::analysis},
        {"MIriscSCOREsummary", "MIanalyse", "MirisoscoreMAIN", K::Action, "Samenvatting riskscore", T::RiskScoreSummary,
         H::analysis},
        {"MIriscSCOREflags", "MIanalyse", "MirisoscoreMAIN", K::Action, "Samenvatting per flag", T::SummaryPerFlag,
         H::analysis},
        {"MIstreep1", "MIanalyse", nullptr, K::Separator, "-", kNoText, nullptr},
        {"MItoonTransactiesDetails", "MIanalyse", nullptr, K::Action, "Transactiedetails", T::TransactionDetails,
         H::analysis},
        {"MItransPerPartyIBAN", "MIanalyse", nullptr, K::Action, "Som per tegenrekening", T::SumPerCounterAccount,
         H::analysis},
        {"MItegenrekeningPerPeriode", "MIanalyse", nullptr, K::Action, "Tegenrekening per periode",
         T::CounterAccountPerPeriod, H::analysis},
        {"MIsaldoRek", "MIanalyse", nullptr, K::Action, "Saldo details per afschrift", T::BalanceDetailsPerStatement,
         H::analysis},
        {"MIstreep3", "MIanalyse", nullptr, K::Separator, "-", kNoText, nullptr},
        {"MIbenfordLaw", "MIanalyse", nullptr, K::Action, "Benford Law", T::BenfordsLaw, H::analysis},
        {"MIdayofweek", "MIanalyse", nullptr, K::Action, "Dag van de week", T::DayOfTheWeek, H::analysis},
        {"MIfeestdagen", "MIanalyse", nullptr, K::Action, "Transacties op feestdagen", T::TransactionsOnPublicHolidays,
         H::analysis},
        {"MIrondeBedragen", "MIanalyse", nullptr, K::Action, "Ronde bedragen", T::RoundAmounts, H::analysis},
        {"MIdoubleUseIBAN", "MIanalyse", nullptr, K::Action, "Dubbel gebr. tegenrekening", T::CounterAccountUsedTwice,
         H::analysis},
        {"MInameAndDoubeIBAN", "MIanalyse", nullptr, K::Action, "Naam en aantal tegenrekeningen", T::NameAndNumberOf,
         H::analysis},
        {"MIinvalidIBAN", "MIanalyse", nullptr, K::Action, "Ongeldige IBANs", T::InvalidIBANs, H::analysis},
        {"MIDoubleTransactions", "MIanalyse", nullptr, K::Action, "Dubbele transacties", T::DuplicateTransactions,
         H::analysis},
        {"MIzoektermen", "MIanalyse", nullptr, K::Action, "Zoektermen (samenvatting)", T::SearchTerms, H::analysis,
         T::Summary},
        {"MIzoektermenDETAILS", "MIanalyse", nullptr, K::Action, "Zoektermen (details)", T::SearchTerms, H::analysis,
         T::Details},
        {"MisanctiesPartyNM", "MIanalyse", nullptr, K::Action, "Sanctielijst versus PartyNM",
         T::SanctionsListVersusParty, H::analysis},
        {"MIstreep2", "MIanalyse", nullptr, K::Separator, "-", kNoText, nullptr},
        {"MIGrapverloop", "MIanalyse", nullptr, K::Action, "Grafisch verloop", T::BalanceChart, H::analysis},
        {"MIGrapBijAf", "MIanalyse", nullptr, K::Action, "Grafisch bij / af per maand", T::CreditDebitPerMonth,
         H::analysis},
        // Edit
        {"MIbewerken", nullptr, nullptr, K::Menu, "Bewerken", T::Edit, nullptr},
        {"MIafschriftnumDAG", "MIbewerken", nullptr, K::Action, "Afschriftnr op dagniveau", T::StatementNumberPerDay,
         H::statementNumbersPerDay},
        {"MIbeheerBANKrekeningen", "MIbewerken", nullptr, K::Action, "Beheer bankrekeningen", T::ManageBankAccounts,
         H::manageAccounts},
        {"MIconverteerValuta", "MIbewerken", nullptr, K::Action, "Converteer valuta", T::ConvertCurrency,
         H::convertCurrency},
        // Settings
        {"MIinstellingen", nullptr, nullptr, K::Menu, "Instellingen", T::Settings, nullptr},
        {"MIsoortCAMT", "MIinstellingen", nullptr, K::Submenu, "Soort CAMT053 / MT940 export",
         T::CAMT053MT940ExportType, nullptr},
        {"MICAMT053B01", "MIinstellingen", "MIsoortCAMT", K::Choice, "ING Bank (NL)", kNoText, H::settingChoice},
        {"MICAMT053B02", "MIinstellingen", "MIsoortCAMT", K::Choice, "ABN AMRO Bank (NL)", kNoText, H::settingChoice},
        {"MICAMT053B03", "MIinstellingen", "MIsoortCAMT", K::Choice, "Rabobank (NL)", kNoText, H::settingChoice},
        {"MICAMT053B05", "MIinstellingen", "MIsoortCAMT", K::Choice, "SNS / ASN (NL)", kNoText, H::settingChoice},
        {"MIexportSoortMTextensie", "MIinstellingen", nullptr, K::Submenu, "Soort MT940 extensie",
         T::MT940FileExtension, nullptr},
        {"MIexpEXTENSIEtxt", "MIinstellingen", "MIexportSoortMTextensie", K::Choice, ".txt", kNoText, H::settingChoice},
        {"MIexpEXTENSIEswi", "MIinstellingen", "MIexportSoortMTextensie", K::Choice, ".swi", kNoText, H::settingChoice},
        {"MIexpEXTENSIEsta", "MIinstellingen", "MIexportSoortMTextensie", K::Choice, ".sta", kNoText, H::settingChoice},
        {"UntitledSeparator0", "MIinstellingen", "MIexportSoortMTextensie", K::Separator, "-", kNoText, nullptr},
        {"MiextentieCapital", "MIinstellingen", "MIexportSoortMTextensie", K::Choice, "Hoofdletters", T::UpperCase,
         H::settingChoice},
        {"MiextentieSmall", "MIinstellingen", "MIexportSoortMTextensie", K::Choice, "Kleine letters", T::LowerCase,
         H::settingChoice},
        {"MIexportdatumsoort", "MIinstellingen", nullptr, K::Submenu, "Datum export soort", T::ExportDateType, nullptr},
        {"MIdatumEXPsoortBOEK", "MIinstellingen", "MIexportdatumsoort", K::Choice, "Boekdatum", T::BookingDate,
         H::settingChoice},
        {"MIdatumEXPsoortRENTE", "MIinstellingen", "MIexportdatumsoort", K::Choice, "Rentedatum", T::ValueDate,
         H::settingChoice},
        {"MIexportDagAfsluiting", "MIinstellingen", nullptr, K::Submenu, "Dagafsluiting export",
         T::DailyClosingInExport, nullptr},
        {"MIexpDafAFLaan", "MIinstellingen", "MIexportDagAfsluiting", K::Choice, "Aan", T::On, H::settingChoice},
        {"MIexpDafAFLuit", "MIinstellingen", "MIexportDagAfsluiting", K::Choice, "Uit", T::Off, H::settingChoice},
        {"MIafschriftNRinstel", "MIinstellingen", nullptr, K::Action, "Afschriftnummer instellen",
         T::SetStatementNumber, H::statementNumberSetting},
        {"MIcasheverwijderen", "MIinstellingen", nullptr, K::Action, "Cache verwijderen", T::ClearCache, H::analysis},
        {"MInieuwVensterOpties", "MIinstellingen", nullptr, K::Submenu, "Dataset kolom toevoeging",
         T::AddingDatasetColumns, nullptr},
        {"MInieuwVensterUIT", "MIinstellingen", "MInieuwVensterOpties", K::Choice, "In zelfde venster",
         T::InTheSameWindow, H::settingChoice},
        {"MInieuwVensterAAN", "MIinstellingen", "MInieuwVensterOpties", K::Choice, "In nieuw venster", T::InANewWindow,
         H::settingChoice},
        {"MIstreep7", "MIinstellingen", nullptr, K::Separator, "-", kNoText, nullptr},
        {"MIstreep8", "MIinstellingen", nullptr, K::Separator, "-", kNoText, nullptr},
        {"MIzoektermenSetup", "MIinstellingen", nullptr, K::Action, "Zoektermen bewerken", T::EditSearchTerms,
         H::searchTermsEditor},
        {"MIaiSleutel", "MIinstellingen", nullptr, K::Action, "AI-sleutel instellen", T::SetAIKey, H::aiKey},
        {"MIaiDienst", "MIinstellingen", nullptr, K::Action, "AI-dienst (adres en model)", T::AIServiceAddressAnd,
         H::aiService},
        // Info
        {"MIinfo", nullptr, nullptr, K::Menu, "Info", T::Info, nullptr},
        {"MIinfoshow", "MIinfo", nullptr, K::Action, "Info", T::About, H::about},
    };
    return list;
}

// Each caption carries the path of names from the top menu down to the item, with absent levels
// left out. FileMenu gets a path of one name, MexportDatabase gets FileMenu and MexportDatabase,
// and MItoolsMergeFiles gets FileMenu, MIhulpTools and MItoolsMergeFiles. The Dutch caption
// travels along as ownCaption.
std::vector<DECLenFUNCT::LanguageCaption> languageCaptions() {
    std::vector<DECLenFUNCT::LanguageCaption> captions;
    for (const auto& spec : items()) {
        // Separators and captions that are the same in every language, such as bank names and
        // ".txt", have no text number and keep their table caption.
        if (spec.text == kNoText) continue;
        DECLenFUNCT::LanguageCaption caption;
        if (spec.menu) caption.menuPath.emplace_back(spec.menu);
        if (spec.holder) caption.menuPath.emplace_back(spec.holder);
        caption.menuPath.emplace_back(spec.name);
        caption.text = spec.text;
        // The bracket text tells apart rows that share one caption text: MIzoektermen and
        // MIzoektermenDETAILS both use SearchTerms, with Summary and Details in brackets.
        caption.bracketText = spec.bracket;
        caption.ownCaption = spec.caption;
        captions.push_back(std::move(caption));
    }
    return captions;
}

// Selection goes by kind, not by the handler pointer. In the present table both give the same
// names, since each Action, Choice and Quit row has a handler and the menus, submenus and
// separators have none. A new command row with nullptr as its handler would still be listed here.
QStringList commandNames() {
    QStringList names;
    for (const auto& spec : items())
        if (spec.kind == K::Action || spec.kind == K::Choice || spec.kind == K::Quit)
            names << QString::fromLatin1(spec.name);
    return names;
}

}  // namespace MainMenu

namespace {

// A QPointer turns null by itself when the bar is deleted, for example together with the window
// that owns it. MainMenuBar() relies on that to notice that it must build again instead of
// returning a dangling pointer.
QPointer<QMenuBar> gMenuBar;

// Makes the bar without a parent, so it belongs to nobody until a window installs it. The menus
// and actions are created through their parent menu or the bar, which owns them, so deleting the
// bar deletes the whole tree. Handlers are not connected here; the actions only get their names,
// by which a command can be matched to its row.
QMenuBar* buildMenuBar() {
    using MainMenu::ItemKind;
    auto* bar = new QMenuBar;
    bar->setObjectName(QStringLiteral("MainMenuBar"));
    QHash<QString, QMenu*> menus;  // menus and submenu holders by name
    for (const auto& spec : MainMenu::items()) {
        const QString name = QString::fromLatin1(spec.name);
        const QString caption = QString::fromUtf8(spec.caption);
        if (spec.kind == ItemKind::Menu) {
            QMenu* menu = bar->addMenu(caption);
            menu->setObjectName(name);
            // The menu's own action gets the name as well, because findMenuItem() searches for
            // QAction objects and would not find the QMenu.
            menu->menuAction()->setObjectName(name);
            menus.insert(name, menu);
            continue;
        }
        // The holder wins over the menu: MItoolsMergeFiles goes into MIhulpTools, while
        // MIhulpTools itself has no holder and goes into FileMenu. QHash::value() gives nullptr
        // for an unknown name, so a misspelled holder, or one whose row comes later, stops at the
        // assert in a debug build.
        QMenu* parent = menus.value(QString::fromLatin1(spec.holder ? spec.holder : spec.menu));
        Q_ASSERT(parent);
        QAction* action = nullptr;
        switch (spec.kind) {
            case ItemKind::Submenu: {
                QMenu* sub = parent->addMenu(caption);
                sub->setObjectName(name);
                // A submenu is represented in its parent by its menu action, so the shared naming
                // step after the switch makes it findable like the other items.
                action = sub->menuAction();
                menus.insert(name, sub);
                break;
            }
            case ItemKind::Separator: action = parent->addSeparator(); break;
            case ItemKind::Quit:
                action = parent->addAction(caption);
                // On macOS this role moves the item to the application menu, where users expect
                // Quit; Qt also maps Ctrl to the Command key there.
                action->setMenuRole(QAction::QuitRole);
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
                break;
            case ItemKind::Choice:
                action = parent->addAction(caption);
                // Choices start unchecked and are not put in a QActionGroup, so Qt does not clear
                // the other choices of a submenu when one is picked. MIexportSoortMTextensie shows
                // why one group per submenu would not fit: it holds both the extension and the
                // upper or lower case choice.
                action->setCheckable(true);
                action->setChecked(false);
                action->setMenuRole(QAction::NoRole);
                break;
            default:
                action = parent->addAction(caption);
                // Without NoRole, Qt on macOS guesses a role from the caption and may move items
                // whose text resembles words such as "About" or "Settings" out of their menu.
                action->setMenuRole(QAction::NoRole);
                break;
        }
        action->setObjectName(name);
    }
    return bar;
}

}  // namespace

// Call this only after the QApplication exists and from the GUI thread, since it may create
// widgets. Repeated calls return the same bar for as long as that bar lives.
QMenuBar* MainMenuBar() {
    if (!gMenuBar) gMenuBar = buildMenuBar();
    return gMenuBar.data();
}

// An empty name is turned away first, because Qt takes a null name as "no filter" and the search
// would then return some arbitrary action.
QAction* findMenuItem(QMenuBar* bar, const QString& name) {
    if (!bar || name.isEmpty()) return nullptr;
    // The search must be recursive, as actions are children of their menus and not of the bar. The
    // loop returns the first match and simply does not run when there is none.
    for (QAction* a : bar->findChildren<QAction*>(name, Qt::FindChildrenRecursively)) return a;
    return nullptr;
}
