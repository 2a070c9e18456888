#include "results/DrillDowns.h"

#include "analyses/Dunmere.h"
#include "analyses/Screening.h"
#include "dialogs/ResultServices.h"
#include "results/ADFWindowDetails.h"

namespace results {

namespace {

// The transactions whose remittance texts contain a search term.
Dunmere::DrillDown searchTermDrill(const std::string& term) {
    return {Dunmere::DSanalyse(20, {}, Dunmere::ModeInputs::forTerm(term)), "Transacties met zoekterm #" + term};
}

}  // namespace

void runDrillDown(QWidget* parent, const DrillCall& call) {
    const auto& a = call.args;
    auto arg = [&a](std::size_t i) { return i < a.size() ? a[i] : std::string(); };
    Dunmere::DrillDown drill;
    Dunmere::takeDataSetFailure();  // what an earlier run met is no concern of this one
    switch (call.kind) {
        case DrillKind::IBAN: drill = Dunmere::ShowIBANTable(arg(0)); break;
        case DrillKind::Name: drill = Dunmere::ShowNMTable(arg(0)); break;
        case DrillKind::RiskScore:
        case DrillKind::RiskFlag: drill = Dunmere::ShowGENTransactionDTLTable(arg(0), arg(1)); break;
        case DrillKind::SearchTerm: drill = searchTermDrill(arg(0)); break;
        case DrillKind::Doubles: drill = Dunmere::ShowDoublesTable(arg(0), arg(1), arg(2), arg(3)); break;
        case DrillKind::PeriodTransactions: drill = Dunmere::ShowPeriodTransactionsTable(arg(0), arg(1), arg(2)); break;
        case DrillKind::Weekday: drill = Dunmere::ShowweekdaytransactionsTable(arg(0), arg(1)); break;
        case DrillKind::Holiday: drill = Dunmere::ShowFeestdagTransactionsTable(arg(0), arg(1), arg(2)); break;
        case DrillKind::FirstDigit: drill = Dunmere::ShowGetalfreqentieTable(call.number, false); break;
        case DrillKind::Amount: drill = Dunmere::ShowAMNTTable(arg(0)); break;
        case DrillKind::SanctionDetails: {
            // A failed fetch shows its message and opens no window.
            Dunmere::DetailsResult details = Dunmere::DSGetSanctionDetails(arg(0));
            if (!details.table) {
                if (!details.message.empty()) services().message(parent, details.message);
                return;
            }
            drill = {details.table, "Info inzake sanctie #" + arg(0)};
            break;
        }
    }
    // A data set that could not be read (held by another program, damaged) gave a list of what could
    // be read, not the rows behind the cell: said instead of shown.
    if (const std::string told = Dunmere::takeDataSetFailureText(); !told.empty()) {
        services().message(parent, told);
        return;
    }
    if (!drill.table) drill.table = std::make_shared<Dataset>();
    Dunmere::handOver(drill);
    ADFWindowDetails::showNew(parent, drill.table, drill.windowName);
}

}  // namespace results
