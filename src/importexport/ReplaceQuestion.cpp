#include "importexport/ReplaceQuestion.h"

#include "core/Text.h"
#include "store/DataDb.h"
#include "store/DataSetGuard.h"
#include "store/DataSetWork.h"
#include "store/ParkedDataSets.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"

namespace importexport {

namespace {
constexpr const char* kWorkKinds =
    "rekeningen hernoemd\nvaluta omgerekend\nafschriftnummers per dag\nrisicoberekening";
}  // namespace

bool mayReplaceDataSet(QWidget* owner, const std::string& incoming) {
    const ParkedDataSets::Place place = ParkedDataSets::currentPlace();
    // A set that cannot be opened is kept under another name first; another user's is never replaced.
    const DataSetGuard::Clearance cleared = DataSetGuard::clearForReplacement(place.dataFile);
    if (!cleared.message.empty())
        ui::dialogs().message(owner, cleared.mayReplace ? ui::MessageIcon::Information : ui::MessageIcon::Warning,
                              QStringLiteral("Korvalis"), QString::fromStdString(cleared.message));
    if (!cleared.mayReplace) return false;
    const std::vector<DataSetWork::Work> work = DataSetWork::heldWork(place.dataFile);
    if (work.empty()) return true;
    if (ParkedDataSets::currentState(place) != ParkedDataSets::CurrentState::NotParked) return true;

    QStringList kinds;
    for (const DataSetWork::Work w : work)
        kinds << qtekstRegel(TextId::AccountsRenamedCurrencyConverted, static_cast<std::size_t>(w), kWorkKinds);
    std::string current = CAMTMT940::sGetBANKalgemeen("IBAN", place.dataFile);
    if (current.empty()) current = place.dataFile.filename().string();
    const ui::Answer answer = ui::dialogs().choose(
        owner, ui::MessageIcon::Warning, QStringLiteral("Korvalis"),
        qtekst(TextId::TheOpenBankFile_1004,
               "Het geopende bankbestand \"%1\" bevat werk dat de bankbestanden niet teruggeven (%2) en is niet "
               "geparkeerd. Wat moet ermee gebeuren voordat \"%3\" het vervangt?",
               {ParkedDataSets::namedAccounts(current), kinds.join(QStringLiteral(", ")).toStdString(), incoming}),
        // The accounts are named once, in the question; the parked copy takes their name.
        qtekst(TextId::ParkFirstKeepsIt_2301,
               "Eerst parkeren bewaart het als geparkeerd bankbestand onder de naam van zijn rekeningen. Vervangen "
               "zonder parkeren verwijdert het definitief. Annuleren laat alles zoals het is."),
        {qtekst(TextId::ParkFirst, "Eerst parkeren"), qtekst(TextId::Cancel, "Annuleren"),
         qtekst(TextId::ReplaceWithoutParking, "Vervangen zonder parkeren")});
    if (answer == ui::Answer::No) return true;
    if (answer != ui::Answer::Yes) return false;

    const ParkedDataSets::Result parked = ParkedDataSets::park(place, current, ParkedDataSets::localDate());
    switch (parked.outcome) {
        case ParkedDataSets::Outcome::Done: return true;
        case ParkedDataSets::Outcome::NoCode:
            ui::dialogs().message(owner, ui::MessageIcon::Warning, QString(),
                                  qtekst(TextId::CouldNotParkNo, "Parkeren mislukt: er kon geen code worden gemaakt."));
            return false;
        default:
            ui::dialogs().message(owner, ui::MessageIcon::Warning, QString(),
                                  qtekst(TextId::CouldNotParkThe, "Parkeren mislukt: %1", {parked.message}));
            return false;
    }
}

}  // namespace importexport
