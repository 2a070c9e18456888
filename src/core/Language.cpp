#include "core/Language.h"


#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Text.h"

std::string tekst(TextId id, std::string_view fallback, std::initializer_list<std::string_view> args) {
    const auto n = static_cast<std::size_t>(id);
    std::string text = n < DECLenFUNCT::sTeksten.size() ? DECLenFUNCT::sTeksten[n] : std::string();
    if (text.empty()) text = fallback;
    int number = 1;
    for (std::string_view arg : args) {
        const std::string key = "%" + std::to_string(number++);
        const std::size_t p = text.find(key);
        if (p != std::string::npos) text.replace(p, key.size(), arg);
    }
    return text;
}

namespace DECLenFUNCT {
namespace {

LanguageCaptionTarget& captionTarget() {
    static LanguageCaptionTarget target;
    return target;
}

// The caption of one entry from the loaded texts.
std::string captionText(const LanguageCaption& caption) {
    std::string text = sTeksten.at(static_cast<std::size_t>(caption.text));
    if (caption.bracketText > 0) text += " (" + sTeksten.at(static_cast<std::size_t>(caption.bracketText)) + ")";
    return text;
}

}  // namespace

const std::vector<LanguageCaption>& languageCaptions() {
    static const std::vector<LanguageCaption> captions = {
    {{"FileMenu"}, "", 1, 0, "Bestand"},
    {{"MIinstellingen"}, "", 2, 0, "Instellingen"},
    {{"MIanalyse"}, "", 3, 0, "Analyse"},
    {{"MIbewerken"}, "", 6, 0, "Bewerken"},
    {{"MIinfo"}, "", 5, 0, "Info"},
    {{"FileMenu", "MexportDatabase"}, "", 13, 0, "Export database"},
    {{"FileMenu", "MimportDatabase"}, "", 14, 0, "Import database"},
    {{"FileMenu", "FileQuit"}, "", 12, 0, "Einde"},
    {{"FileMenu", "MIhulpTools"}, "", 396, 0, "Hulptools"},
    {{"FileMenu", "MIhulpTools", "MItoolsMergeFiles"}, "", 397, 0, "Samenvoegen tekstbestanden"},
    {{"MIinstellingen", "MIsoortCAMT"}, "", 60, 0, "Soort CAMT053 / MT940 export"},
    {{"MIinstellingen", "MIexportdatumsoort"}, "", 241, 0, "Datum export soort"},
    {{"MIinstellingen", "MIexportdatumsoort", "MIdatumEXPsoortBOEK"}, "", 242, 0, "Boekdatum"},
    {{"MIinstellingen", "MIexportdatumsoort", "MIdatumEXPsoortRENTE"}, "", 243, 0, "Rentedatum"},
    {{"MIinstellingen", "MIexportSoortMTextensie"}, "", 376, 0, "Soort MT940 extensie"},
    {{"MIinstellingen", "MIexportSoortMTextensie", "MiextentieCapital"}, "", 379, 0, "Hoofdletters"},
    {{"MIinstellingen", "MIexportSoortMTextensie", "MiextentieSmall"}, "", 380, 0, "Kleine letters"},
    {{"MIinstellingen", "MIexportDagAfsluiting"}, "", 389, 0, "Dagafsluiting export"},
    {{"MIinstellingen", "MIexportDagAfsluiting", "MIexpDafAFLaan"}, "", 387, 0, "Aan"},
    {{"MIinstellingen", "MIexportDagAfsluiting", "MIexpDafAFLuit"}, "", 388, 0, "Uit"},
    {{"MIinstellingen", "MInieuwVensterOpties"}, "", 390, 0, "Dataset kolom toevoeging"},
    {{"MIinstellingen", "MInieuwVensterOpties", "MInieuwVensterUIT"}, "", 391, 0, "In zelfde venster"},
    {{"MIinstellingen", "MInieuwVensterOpties", "MInieuwVensterAAN"}, "", 392, 0, "In nieuw venster"},
    {{"MIinstellingen", "MIafschriftNRinstel"}, "", 236, 0, "Afschriftnummer instellen"},
    {{"MIinstellingen", "MIzoektermenSetup"}, "", 375, 0, "Zoektermen bewerken"},
    {{"MIinstellingen", "MIcasheverwijderen"}, "", 377, 0, "Cache verwijderen"},
    {{"MIbewerken", "MIafschriftnumDAG"}, "", 244, 0, "Afschriftnr op dagniveau"},
    {{"MIbewerken", "MIbeheerBANKrekeningen"}, "", 253, 0, "Beheer bankrekeningen"},
    {{"MIbewerken", "MIconverteerValuta"}, "", 351, 0, "Converteer valuta"},
    {{"MIanalyse", "MIinfoBANKfile"}, "", 50, 0, "Info bankbestand"},
    {{"MIanalyse", "MIsmartfilter"}, "", 51, 0, "Smartfilter"},
    {{"MIanalyse", "MItoonTransactiesDetails"}, "", 52, 0, "Transactiedetails"},
    {{"MIanalyse", "MItransPerPartyIBAN"}, "", 53, 0, "Som per tegenrekening"},
    {{"MIanalyse", "MIsaldoRek"}, "", 54, 0, "Saldo details per afschrift"},
    {{"MIanalyse", "MIbenfordLaw"}, "", 55, 0, "Benford Law"},
    {{"MIanalyse", "MIdayofweek"}, "", 56, 0, "Dag van de week"},
    {{"MIanalyse", "MIdoubleUseIBAN"}, "", 57, 0, "Dubbel gebr. tegenrekening"},
    {{"MIanalyse", "MIGrapverloop"}, "", 58, 0, "Grafisch verloop"},
    {{"MIanalyse", "MIGrapBijAf"}, "", 59, 0, "Grafisch bij / af per maand"},
    {{"MIanalyse", "MIinvalidIBAN"}, "", 61, 0, "Ongeldige IBANs"},
    {{"MIanalyse", "MInameAndDoubeIBAN"}, "", 359, 0, "Naam en aantal tegenrekeningen"},
    {{"MIanalyse", "MIDoubleTransactions"}, "", 361, 0, "Dubbele transacties"},
    {{"MIanalyse", "MItegenrekeningPerPeriode"}, "", 368, 0, "Tegenrekening per periode"},
    {{"MIanalyse", "MIzoektermen"}, "", 373, 400, "Zoektermen (samenvatting)"},
    {{"MIanalyse", "MIzoektermenDETAILS"}, "", 373, 401, "Zoektermen (details)"},
    {{"MIanalyse", "MisanctiesPartyNM"}, "", 374, 0, "Sanctielijst versus PartyNM"},
    {{"MIanalyse", "MIfeestdagen"}, "", 385, 0, "Transacties op feestdagen"},
    {{"MIanalyse", "MIrondeBedragen"}, "", 386, 0, "Ronde bedragen"},
    {{"MIanalyse", "MirisoscoreMAIN"}, "", 381, 0, "Risicoscore"},
    {{"MIanalyse", "MirisoscoreMAIN", "MIriscSCOREcalc"}, "", 382, 0, "Risicoscore berekenen"},
    {{"MIanalyse", "MirisoscoreMAIN", "MIriscSCOREsummary"}, "", 383, 0, "Samenvatting riskscore"},
    {{"MIanalyse", "MirisoscoreMAIN", "MIriscSCOREflags"}, "", 384, 0, "Samenvatting per flag"},
    {{"MIinfo", "MIinfoshow"}, "", 40, 0, "Info"},
    {{}, "PBopen", 200, 0, "Open"},
    {{}, "PBexport", 100, 0, "Exporteren"},
    {{}, "PBdeleteDB", 101, 0, "Verwijder database"},
    {{}, "PBswap", 102, 0, "Verwissel database"},
    {{}, "LBexportopties", 103, 0, "Export opties:"},
    {{}, "LBimportopties", 117, 0, "Import opties:"},
    {{}, "LBcurrentFile", 104, 0, "geen bankbestand geopend"},
    {{}, "CBfolderOPEN", 118, 0, "Folder (inclusief onderliggend folders)"},
    {{}, "CBspecialTekens", 369, 0, "Speciale tekens verwijderen (CAMT)"},
    };
    return captions;
}

std::string normalizedLanguage(const std::string& code) {
    for (const auto& known : kLanguageCodes)
        if (textEquals(code, known)) return known;
    return "NL";
}

void setLanguageCaptionTarget(LanguageCaptionTarget target) { captionTarget() = std::move(target); }

bool Taalkeuze() {
    const std::filesystem::path file = Platform::resourcesFolder() / "Language.db";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    Db db;
    try {
        db = Db(file.string(), {}, OpenMode::ReadOnly);
    } catch (const DbError&) {
        return false;  // no texts, captions as they were
    }

    // The code names a column: only the four known codes ever reach the query.
    sTaal = normalizedLanguage(sTaal);
    const LanguageCaptionTarget& target = captionTarget();
    bool menuBarHidden = false;
    try {
        if (target.setMenuBarVisible) {
            target.setMenuBarVisible(false);
            menuBarHidden = true;
        }
        Statement st = db.prepare("select ID, " + sTaal + " FROM language");
        while (st.step()) {
            const std::int64_t id = st.getInt64(0);
            // The table has slots 0 to 500; a number outside them has no place and is skipped.
            if (id < 0 || id >= kTextCount) continue;
            sTeksten[static_cast<std::size_t>(id)] = st.isNull(1) ? std::string() : st.getText(1);
        }
        bool menuBarShown = false;
        for (const LanguageCaption& caption : languageCaptions()) {
            if (!caption.menuPath.empty()) {
                if (target.setMenuCaption) target.setMenuCaption(caption.menuPath, captionText(caption));
                continue;
            }
            if (!menuBarShown) {
                if (target.setMenuBarVisible) target.setMenuBarVisible(true);
                menuBarShown = true;
                menuBarHidden = false;
            }
            if (target.setControlCaption) target.setControlCaption(caption.control, captionText(caption));
        }
        return true;
    } catch (const DbError& e) {
        Platform::logDatabaseError("Taalkeuze", e.what());
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("Taalkeuze", e.what());
    }
    // Whatever failed, the menu bar stays usable and the texts loaded so far stay.
    if (menuBarHidden && target.setMenuBarVisible) {
        try {
            target.setMenuBarVisible(true);
        } catch (const std::exception& e) {
            Platform::logUnexpectedError("Taalkeuze", e.what());
        } catch (...) {
            Platform::logUnexpectedError("Taalkeuze", "unknown error");
        }
    }
    return false;
}

}  // namespace DECLenFUNCT
