#include "app/MainMenuBar.h"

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
}

const std::vector<ItemSpec>& items()
{
    static const std::vector<ItemSpec> list = {
        // File
        {"FileMenu", nullptr, nullptr, K::Menu, "Bestand", 1},
        {"MexportDatabase", "FileMenu", nullptr, K::Action, "Export database", 13},
        {"MimportDatabase", "FileMenu", nullptr, K::Action, "Import database", 14},
        {"MIhulpTools", "FileMenu", nullptr, K::Submenu, "Hulptools", 396},
        {"MItoolsMergeFiles", "FileMenu", "MIhulpTools", K::Action, "Samenvoegen tekstbestanden", 397},
        {"UntitledSeparator", "FileMenu", nullptr, K::Separator, "-", 0},
        {"FileQuit", "FileMenu", nullptr, K::Quit, "Einde", 12},
        // Analysis
        {"MIanalyse", nullptr, nullptr, K::Menu, "Analyse", 3},
        {"MIinfoBANKfile", "MIanalyse", nullptr, K::Action, "Info bankbestand", 50},
        {"MIsmartfilter", "MIanalyse", nullptr, K::Action, "Smartfilter", 51},
        {"MirisoscoreMAIN", "MIanalyse", nullptr, K::Submenu, "Risicoscore", 381},
        {"MIriscSCOREcalc", "MIanalyse", "MirisoscoreMAIN", K::Action, "Risicoscore berekenen", 382},
        {"MIriscSCOREsummary", "MIanalyse", "MirisoscoreMAIN", K::Action, "Samenvatting riskscore", 383},
        {"MIriscSCOREflags", "MIanalyse", "MirisoscoreMAIN", K::Action, "Samenvatting per flag", 384},
        {"MIstreep1", "MIanalyse", nullptr, K::Separator, "-", 0},
        {"MItoonTransactiesDetails", "MIanalyse", nullptr, K::Action, "Transactiedetails", 52},
        {"MItransPerPartyIBAN", "MIanalyse", nullptr, K::Action, "Som per tegenrekening", 53},
        {"MItegenrekeningPerPeriode", "MIanalyse", nullptr, K::Action, "Tegenrekening per periode", 368},
        {"MIsaldoRek", "MIanalyse", nullptr, K::Action, "Saldo details per afschrift", 54},
        {"MIstreep3", "MIanalyse", nullptr, K::Separator, "-", 0},
        {"MIbenfordLaw", "MIanalyse", nullptr, K::Action, "Benford Law", 55},
        {"MIdayofweek", "MIanalyse", nullptr, K::Action, "Dag van de week", 56},
        {"MIfeestdagen", "MIanalyse", nullptr, K::Action, "Transacties op feestdagen", 385},
        {"MIrondeBedragen", "MIanalyse", nullptr, K::Action, "Ronde bedragen", 386},
        {"MIdoubleUseIBAN", "MIanalyse", nullptr, K::Action, "Dubbel gebr. tegenrekening", 57},
        {"MInameAndDoubeIBAN", "MIanalyse", nullptr, K::Action, "Naam en aantal tegenrekeningen", 359},
        {"MIinvalidIBAN", "MIanalyse", nullptr, K::Action, "Ongeldige IBANs", 61},
        {"MIDoubleTransactions", "MIanalyse", nullptr, K::Action, "Dubbele transacties", 361},
        {"MIzoektermen", "MIanalyse", nullptr, K::Action, "Zoektermen (samenvatting)", 373},
        {"MIzoektermenDETAILS", "MIanalyse", nullptr, K::Action, "Zoektermen (details)", 373},
        {"MisanctiesPartyNM", "MIanalyse", nullptr, K::Action, "Sanctielijst versus PartyNM", 374},
        {"MIstreep2", "MIanalyse", nullptr, K::Separator, "-", 0},
        {"MIGrapverloop", "MIanalyse", nullptr, K::Action, "Grafisch verloop", 58},
        {"MIGrapBijAf", "MIanalyse", nullptr, K::Action, "Grafisch bij / af per maand", 59},
        // Edit
        {"MIbewerken", nullptr, nullptr, K::Menu, "Bewerken", 6},
        {"MIafschriftnumDAG", "MIbewerken", nullptr, K::Action, "Afschriftnr op dagniveau", 244},
        {"MIbeheerBANKrekeningen", "MIbewerken", nullptr, K::Action, "Beheer bankrekeningen", 253},
        {"MIconverteerValuta", "MIbewerken", nullptr, K::Action, "Converteer valuta", 351},
        // Settings
        {"MIinstellingen", nullptr, nullptr, K::Menu, "Instellingen", 2},
        {"MIsoortCAMT", "MIinstellingen", nullptr, K::Submenu, "Soort CAMT053 / MT940 export", 60},
        {"MICAMT053B01", "MIinstellingen", "MIsoortCAMT", K::Choice, "ING Bank (NL)", 0},
        {"MICAMT053B02", "MIinstellingen", "MIsoortCAMT", K::Choice, "ABN AMRO Bank (NL)", 0},
        {"MICAMT053B03", "MIinstellingen", "MIsoortCAMT", K::Choice, "Rabobank (NL)", 0},
        {"MICAMT053B05", "MIinstellingen", "MIsoortCAMT", K::Choice, "SNS / ASN (NL)", 0},
        {"MIexportSoortMTextensie", "MIinstellingen", nullptr, K::Submenu, "Soort MT940 extensie", 376},
        {"MIexpEXTENSIEtxt", "MIinstellingen", "MIexportSoortMTextensie", K::Choice, ".txt", 0},
        {"MIexpEXTENSIEswi", "MIinstellingen", "MIexportSoortMTextensie", K::Choice, ".swi", 0},
        {"MIexpEXTENSIEsta", "MIinstellingen", "MIexportSoortMTextensie", K::Choice, ".sta", 0},
        {"UntitledSeparator0", "MIinstellingen", "MIexportSoortMTextensie", K::Separator, "-", 0},
        {"MiextentieCapital", "MIinstellingen", "MIexportSoortMTextensie", K::Choice, "Hoofdletters", 379},
        {"MiextentieSmall", "MIinstellingen", "MIexportSoortMTextensie", K::Choice, "Kleine letters", 380},
        {"MIexportdatumsoort", "MIinstellingen", nullptr, K::Submenu, "Datum export soort", 241},
        {"MIdatumEXPsoortBOEK", "MIinstellingen", "MIexportdatumsoort", K::Choice, "Boekdatum", 242},
        {"MIdatumEXPsoortRENTE", "MIinstellingen", "MIexportdatumsoort", K::Choice, "Rentedatum", 243},
        {"MIexportDagAfsluiting", "MIinstellingen", nullptr, K::Submenu, "Dagafsluiting export", 389},
        {"MIexpDafAFLaan", "MIinstellingen", "MIexportDagAfsluiting", K::Choice, "Aan", 387},
        {"MIexpDafAFLuit", "MIinstellingen", "MIexportDagAfsluiting", K::Choice, "Uit", 388},
        {"MIafschriftNRinstel", "MIinstellingen", nullptr, K::Action, "Afschriftnummer instellen", 236},
        {"MIcasheverwijderen", "MIinstellingen", nullptr, K::Action, "Cache verwijderen", 377},
        {"MInieuwVensterOpties", "MIinstellingen", nullptr, K::Submenu, "Dataset kolom toevoeging", 390},
        {"MInieuwVensterUIT", "MIinstellingen", "MInieuwVensterOpties", K::Choice, "In zelfde venster", 391},
        {"MInieuwVensterAAN", "MIinstellingen", "MInieuwVensterOpties", K::Choice, "In nieuw venster", 392},
        {"MIstreep7", "MIinstellingen", nullptr, K::Separator, "-", 0},
        {"MIstreep8", "MIinstellingen", nullptr, K::Separator, "-", 0},
        {"MIzoektermenSetup", "MIinstellingen", nullptr, K::Action, "Zoektermen bewerken", 375},
        {"MIaiSleutel", "MIinstellingen", nullptr, K::Action, "AI-sleutel instellen", 0},
        // Info
        {"MIinfo", nullptr, nullptr, K::Menu, "Info", 5},
        {"MIinfoshow", "MIinfo", nullptr, K::Action, "Info", 40},
    };
    return list;
}

QStringList commandNames()
{
    QStringList names;
    for (const auto& spec : items())
        if (spec.kind == K::Action || spec.kind == K::Choice || spec.kind == K::Quit)
            names << QString::fromLatin1(spec.name);
    return names;
}

}  // namespace MainMenu

namespace {

QPointer<QMenuBar> gMenuBar;

QMenuBar* buildMenuBar()
{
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
            menu->menuAction()->setObjectName(name);
            menus.insert(name, menu);
            continue;
        }
        QMenu* parent = menus.value(QString::fromLatin1(spec.holder ? spec.holder : spec.menu));
        Q_ASSERT(parent);
        QAction* action = nullptr;
        switch (spec.kind) {
        case ItemKind::Submenu: {
            QMenu* sub = parent->addMenu(caption);
            sub->setObjectName(name);
            action = sub->menuAction();
            menus.insert(name, sub);
            break;
        }
        case ItemKind::Separator:
            action = parent->addSeparator();
            break;
        case ItemKind::Quit:
            action = parent->addAction(caption);
            action->setMenuRole(QAction::QuitRole);
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
            break;
        case ItemKind::Choice:
            action = parent->addAction(caption);
            action->setCheckable(true);
            action->setChecked(false);
            action->setMenuRole(QAction::NoRole);
            break;
        default:
            action = parent->addAction(caption);
            action->setMenuRole(QAction::NoRole);
            break;
        }
        action->setObjectName(name);
    }
    return bar;
}

}  // namespace

QMenuBar* MainMenuBar()
{
    if (!gMenuBar) gMenuBar = buildMenuBar();
    return gMenuBar.data();
}

QAction* findMenuItem(QMenuBar* bar, const QString& name)
{
    if (!bar || name.isEmpty()) return nullptr;
    for (QAction* a : bar->findChildren<QAction*>(name, Qt::FindChildrenRecursively))
        return a;
    return nullptr;
}
