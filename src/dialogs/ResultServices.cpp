/*
 * Gathers the calls the result window makes to the rest of the program into one replaceable set of
 * functions. services() builds the set from defaults() at its first call and hands out a reference
 * to that one object, so a hook replaced there counts for every later caller until resetServices()
 * runs. The source of the filter label is kept in a static of its own, outside the set.
 */
#include "dialogs/ResultServices.h"

#include <QApplication>
#include <QClipboard>
#include <exception>

#include "core/Globals.h"
#include "core/ISOloader.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "store/BelastingdienstCHECKS.h"
#include "store/IBANclass.h"
#include "ui/Dialogs.h"
#include "ui/Window.h"

namespace results {

namespace {

// A static inside the function exists from the first call on, so the source can be set at any
// moment of start-up.
std::function<std::string()>& mainFilterLabelSource() {
    static std::function<std::string()> source;
    return source;
}

TaxFields fieldsOf(const BelastingdienstCHECKS& b) {
    TaxFields f;
    f.soortBEL = b.sBELDsoortBEL;
    f.soortBELnaam = b.sBELDsoortBELnaam;
    f.bsn = b.sBELDbsn;
    f.belJaar = b.sBELDbelJaar;
    f.aanslagnummer = b.sBELDaanslagnummer;
    f.periode = b.sBELDperiode;
    f.periodeType = b.sBELDperiodeType;
    f.periodeNaam = b.sBELDperiodeNaam;
    f.volgnr = b.sBELDvolgnr;
    return f;
}

Services defaults() {
    Services s;
    s.getSetting = [](const std::string& tag) -> std::string { return DECLenFUNCT::settingOr(tag); };
    s.setSetting = [](const std::string& tag, const std::string& value) {
        try {
            DECLenFUNCT::SetALGEMEEN(tag, value);
        } catch (const std::exception& e) {
            // A size or folder that is not remembered is no reason to stop.
            Platform::logDatabaseError("SetALGEMEEN", e.what());
        }
    };
    s.countryName = [](const std::string& code) { return ISOloader::sISOcountryNAME(code); };
    s.currencyName = [](const std::string& code) { return ISOloader::sISOcurNAME(code); };
    // The source is looked up at each call, so one set after defaults() ran is still used.
    s.mainFilterLabel = [] {
        const std::function<std::string()> source = mainFilterLabelSource();
        return source ? source() : std::string();
    };
    s.ibanValid = [](const std::string& iban) {
        IBANclass c;
        c.sIBAN = iban;
        return c.bIBANvalid();
    };
    s.findIban = [](const std::string& text) {
        IBANclass c;
        return c.sZoekIBAN(text);
    };
    s.taxSearch = [](const std::string& text) {
        TaxSearch out;
        BelastingdienstCHECKS b;
        b.ZoekBelastingNummerInSTRING(text);
        // One text can hold both numbers. The same object decodes both, so the first result is
        // copied out before the second decode starts.
        if (b.bFoundAanslagnummer) {
            out.foundAanslagnummer = true;
            b.BELASTINGvanAanslagnummer();
            out.aanslag = fieldsOf(b);
        }
        if (b.bFoundBetaalkenmerk) {
            out.foundBetaalkenmerk = true;
            b.BELASTINGvanBetaalkenmerk();
            out.betaalkenmerk = fieldsOf(b);
        }
        return out;
    };
    s.message = [](QWidget* parent, const std::string& text) {
        ui::dialogs().message(parent, ui::MessageIcon::Information, QStringLiteral("Korvalis"),
                              QString::fromStdString(text));
    };
    s.darkMode = [] { return ui::isDarkAppearance(); };
    s.setClipboard = [](const std::string& text) {
        // The size is passed along, so a zero byte inside the text does not cut it short.
        if (auto* cb = QApplication::clipboard())
            cb->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    };
    return s;
}

}  // namespace

Services& services() {
    static Services s = defaults();
    return s;
}

// Assigns into the existing object: references from services() stay valid, and the filter label
// source survives the reset.
void resetServices() { services() = defaults(); }

void setMainFilterLabelSource(std::function<std::string()> source) { mainFilterLabelSource() = std::move(source); }

}  // namespace results
