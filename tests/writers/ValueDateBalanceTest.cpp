// The balances every statement writer states, in booking-date and in value-date mode, are the
// figures the data set holds: the opening balance at the statement's first date and the opening
// moved by the entries written, whatever the booking dates of those entries. Each file is read back
// with our own reader (the page is read as it is) and its balances compared with the bank's.
#include <cmath>

#include "WriterTestSupport.h"
#include "core/Text.h"
#include "readers/coda/ReadCODA.h"
#include "readers/ofx/ReadOFX10.h"

using namespace writertest;

namespace {

// The balances a data set holds, each as its type and signed amount ("PRCD 1000.00"), in the order
// of their dates.
std::vector<std::string> balancesOf(const fs::path& data) {
    Db db(data.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare(
        "SELECT Tp, CASE WHEN lower(CdtDbtInd) = 'dbit' THEN -abs(Amt) ELSE abs(Amt) END FROM Balansen "
        "WHERE Tp IN ('PRCD', 'OPBD', 'CLBD') ORDER BY substr(Dt, 1, 10), Tp = 'CLBD', rowid");
    std::vector<std::string> out;
    char buf[64];
    while (st.step()) {
        std::snprintf(buf, sizeof buf, "%.2f", st.getDouble(1));
        out.push_back(st.getText(0) + " " + buf);
    }
    return out;
}

class ValueDateBalanceTest : public ExportWithSettingsTest {};

// A card payment of 29 February booked on 4 March and a transfer of 1 March: by value date the card
// payment comes first, and its booking date lies after the transfer's value date. Opening 1000.00,
// closing 1204.50.
TEST_F(ValueDateBalanceTest, EveryWriterStatesTheBanksBalancesInBothDateModes) {
    const fs::path source = fixture("value_dates/card_booked_later.sta");
    struct Kind {
        std::string code;
        std::int64_t profile;
        std::vector<std::string> balances;  // read back (OFX's reader reckons its opening from the closing)
    };
    const std::vector<Kind> kinds = {
        {"10", 1, {"PRCD 1000.00", "OPBD 1000.00", "CLBD 1204.50"}},
        {"20", 1, {"PRCD 1000.00", "CLBD 1204.50"}},
        {"30", 0, {"PRCD 1000.00", "CLBD 1204.50"}},
        {"11", 0, {"PRCD 1000.00", "CLBD 1204.50"}},
    };
    for (const bool byValueDate : {false, true}) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(k.code + (byValueDate ? " by value date" : " by booking date"));
            importMt940(source);
            ASSERT_EQ(balancesOf(data), (std::vector<std::string>{"PRCD 1000.00", "CLBD 1204.50"}));
            DECLenFUNCT::bUSEvalDT = byValueDate;
            ErrorModule::ResetERROR();
            fs::remove_all(tmp.path() / "exports");
            const fs::path target = exportTo(k.code, k.profile, "out.txt");
            EXPECT_FALSE(ErrorModule::bIsError) << join(errorRows(), "\n");
            // CODA writes its file per account beside the chosen one.
            fs::path written = target;
            if (k.code == "30")
                for (const auto& e : fs::directory_iterator(target.parent_path())) written = e.path();
            if (k.code == "11") {
                // The statement's period holds every date it posts: its start is no later than its end.
                const std::string text = readFile(written);
                const auto start = text.find("<DTSTART>"), end = text.find("<DTEND>");
                ASSERT_NE(start, std::string::npos);
                ASSERT_NE(end, std::string::npos);
                EXPECT_LE(text.substr(start + 9, 8), text.substr(end + 7, 8)) << text;
            }
            DECLenFUNCT::bUSEvalDT = false;
            freshDataDb();
            CAMTMT940::bBANKklaar = false;
            CAMTMT940::sBANKtype.set(k.code);
            if (k.code == "10") ReadCAMT053(written, data);
            if (k.code == "20") ReadMT940(written, data, false);
            if (k.code == "30") ReadCODA(written, data);
            if (k.code == "11") ReadOFX10(written, data);
            EXPECT_EQ(CAMTMT940::sERROR.get(), "");
            EXPECT_EQ(balancesOf(data), k.balances);
        }
        // The page is read as it stands: its opening and closing balance.
        importMt940(source);
        DECLenFUNCT::bUSEvalDT = byValueDate;
        const std::string page = readFile(exportTo("96", 0, "out.html"));
        DECLenFUNCT::bUSEvalDT = false;
        EXPECT_NE(page.find(">1,000.00 C</td>"), std::string::npos) << page;
        EXPECT_NE(page.find(">1,204.50 C</td>"), std::string::npos) << page;
    }
}

}  // namespace
