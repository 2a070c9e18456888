// Benford's first-digit test and the day-of-the-week counts: one pass over Transactions per table,
// counted here.

#include <cmath>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"

namespace Dunmere {

using namespace support;

// ------------------------------------------------------------------ Benford

namespace {

// The first character of the text of ABS(own amount * 100) of every counted row: the digit in
// cents. The rows are read once and counted here (a statement with nine conditional sums would
// work the text out nine times per row).
std::string benfordStatement() {
    std::string own = kOwnAmount;
    return "SELECT substr(cast(abs(" + own + " * 100) as text),1,1) FROM Transactions WHERE " + own + " <> 0 " +
           mainFilterAsAnd();
}

}  // namespace

std::shared_ptr<Dataset> DSbenfordLaw(bool /*unused1*/, bool /*unused2*/) {
    auto table = std::make_shared<Dataset>();
    auto db = openDataDb();
    if (!db) return table;
    table->AddHead(tekst(TextId::FirstDigit), kTypeCode);
    table->AddHead("Freq. IST", kTypeCount);
    table->AddHead("Freq. SOLL", kTypeCount);
    table->AddHead("% IST", kTypeAmount);
    table->AddHead("% SOLL", kTypeAmount);

    std::int64_t observed[10] = {};
    try {
        Statement st = db->prepare(benfordStatement());
        while (st.step()) {
            std::string first = st.getText(0);
            if (first.size() == 1 && first[0] >= '1' && first[0] <= '9') ++observed[first[0] - '0'];
        }
    } catch (const std::exception& e) {
        logFailure("DSbenfordLaw", e);
        return table;
    }
    std::int64_t total = 0;
    for (int d = 1; d <= 9; ++d) total += observed[d];

    double statistic = 0;
    double largest = 0;
    int deviating = 0;
    for (int d = 1; d <= 9; ++d) {
        double p = std::log(1.0 + 1.0 / d) / std::log(10.0);
        double expected = static_cast<double>(total) * p;
        table->appendCell(std::to_string(d));
        table->appendCell(std::to_string(observed[d]));
        table->appendCell(formatFixed(expected, 0));
        if (total > 0) {
            double diff = static_cast<double>(observed[d]) - expected;
            double contribution = diff * diff / expected;
            statistic += contribution;
            if (contribution > largest) {
                largest = contribution;
                deviating = d;
            }
            table->appendCell(formatNumber(static_cast<double>(observed[d]) / static_cast<double>(total) * 100.0));
        } else {
            // Nothing counted: no share observed, no deviation.
            table->appendCell("0");
        }
        table->appendCell(formatNumber(p * 100.0));
    }
    table->updateRowcount();

    double pvalue = Chisquare::Pvalue(8, statistic);
    // Both figures as the interface language writes numbers; the p-value never in scientific notation.
    std::string info = tekst(TextId::ChiSquare) + " " + numbertext::shown(statistic, 2) + " " + tekst(TextId::PValue) +
                       " " + numbertext::probability(pvalue) + ". ";
    if (statistic > 15.51)
        info += " " + tekst(TextId::SignificantDeviationFromBenfords) + " " + std::to_string(deviating) + ".";
    else
        info += " " + tekst(TextId::NoSignificantDeviationFrom);
    DECLenFUNCT::sExtraInfo = info;
    return table;
}

// ------------------------------------------------------------------ day of the week

// Both halves of the table come from one pass: each row's weekday of its booking date and of its
// value date (strftime '%w', NULL for a text that is no date) and its signed amount.
std::shared_ptr<Dataset> DSdayoftheweek() {
    auto table = std::make_shared<Dataset>();
    auto db = openDataDb();
    if (!db) return table;
    table->AddHead(tekst(TextId::Weekday), kTypeCode);
    for (const char* head : {"INBookDt", "OUTBookDt", "TOTALBookDt", "INValDt", "OUTValDt", "TOTALValDt"})
        table->AddHead(head, kTypeCount);

    // counts[half][weekday][in, out, total]
    std::int64_t counts[2][7][3] = {};
    std::int64_t rows = 0;
    try {
        Statement st = db->prepare(std::string("SELECT strftime('%w', BookgDt), strftime('%w', ValDt), ") +
                                   kSignedAmount + " FROM Transactions" + mainFilter());
        while (st.step()) {
            ++rows;
            // The signed amount is a product, so a number or NULL; NULL and 0 count nowhere.
            int type = st.columnType(2);
            if (type == 5) continue;
            int sign = 0;
            if (type == 1) {
                std::int64_t v = st.getInt64(2);
                sign = v > 0 ? 1 : v < 0 ? -1 : 0;
            } else {
                double v = st.getDouble(2);
                sign = v > 0 ? 1 : v < 0 ? -1 : 0;
            }
            if (sign == 0) continue;
            for (int half = 0; half < 2; ++half) {
                std::string day = st.getText(half);
                if (day.size() != 1 || day[0] < '0' || day[0] > '6') continue;
                auto& c = counts[half][day[0] - '0'];
                ++c[sign > 0 ? 0 : 1];
                ++c[2];
            }
        }
    } catch (const std::exception& e) {
        logFailure("DSdayoftheweek", e);
        return table;
    }
    // Without any row the database's sums are empty, not 0.
    auto cell = [&](std::int64_t n) { return rows == 0 ? std::string() : std::to_string(n); };
    for (int r = 0; r < 7; ++r) {
        table->appendCell(std::to_string(r) + " " + tekst(weekdayText(r)));
        for (int half = 0; half < 2; ++half)
            for (int k = 0; k < 3; ++k) table->appendCell(cell(counts[half][r][k]));
    }
    table->updateRowcount();
    return table;
}

}  // namespace Dunmere
