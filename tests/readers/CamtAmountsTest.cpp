// CAMT entries whose rows must add up to the entry, and values that are not valid for their
// element: the totals of the analyses rest on these amounts, so none may be dropped, doubled or
// taken from the wrong element.

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "CamtTestSupport.h"
#include "core/Language.h"
#include "readers/camt/ReadCAMT053.h"
#include "readers/shared/PendingRow.h"

using namespace readertest;

namespace {

class CamtAmounts : public CamtReadTest {};

TEST_F(CamtAmounts, BatchWithoutDetailAmountsAndInstructedAmountAddUpToTheEntry) {
    read(fixture("camt/camt053_batch_instructed.xml"));
    // Three details without amounts: the first row carries the entry amount, the others none; said
    // with the entry, the only report of the file.
    EXPECT_TRUE(
        reported("entry 1 (referentie B-1): none of the 3 details has an amount of its own; the entry amount (300,00) was "
                 "stored with the first detail"))
        << errorText();
    EXPECT_EQ(errorRows().size(), 6u) << errorText();
    const auto batch = tx("WHERE NtryRef = 'B-1'");
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(val(batch[0], "AmtDtlsAmt"), "300.0");
    EXPECT_EQ(val(batch[1], "AmtDtlsAmt"), "");
    EXPECT_EQ(val(batch[2], "AmtDtlsAmt"), "");
    EXPECT_DOUBLE_EQ(entrySum("B-1"), -300.0);

    // A lone detail with only an instructed amount in USD: the booked EUR amount counts.
    const auto instructed = tx("WHERE NtryRef = 'I-1'");
    ASSERT_EQ(instructed.size(), 1u);
    EXPECT_EQ(val(instructed[0], "AmtDtlsAmt"), "100.0");
    EXPECT_EQ(val(instructed[0], "InstdAmt"), "110.0");
    EXPECT_EQ(val(instructed[0], "SrcCcy"), "USD");
    EXPECT_DOUBLE_EQ(entrySum("I-1"), 100.0);
}

TEST_F(CamtAmounts, ManyBatchDetailsWrittenEarlyStillAddUp) {
    std::string details;
    for (int i = 0; i < 1500; ++i)
        details += "<TxDtls><Refs><EndToEndId>E" + std::to_string(i) + "</EndToEndId></Refs></TxDtls>";
    const std::string doc =
        "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
        "<GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-01T10:00:00</CreDtTm></GrpHdr><Stmt><Id>S</Id>"
        "<CreDtTm>2024-03-01T10:00:00</CreDtTm><Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></Acct>"
        "<Ntry><NtryRef>BIG</NtryRef><Amt Ccy=\"EUR\">1500.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
        "<BookgDt><Dt>2024-03-01</Dt></BookgDt><NtryDtls>" +
        details + "</NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>";
    read(write("big_batch.xml", doc));
    EXPECT_EQ(count(db, "Transactions"), 1500);
    EXPECT_DOUBLE_EQ(entrySum("BIG"), 1500.0);
}

TEST_F(CamtAmounts, InvalidValuesAreReportedWithTheirEntry) {
    read(fixture("camt/broken/invalid_values.xml"));
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 7u);
    // "NaN", "", "1,000.50" and "1E309": no amount stored, never text in the number column.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(val(rows[i], "Amt"), "<NULL>") << i;
    EXPECT_EQ(count(db, "Transactions WHERE typeof(Amt) = 'text'"), 0);
    EXPECT_TRUE(reported("entry 1 (referentie V-1): invalid amount, not stored 'NaN' in Ntry/Amt")) << errorText();
    EXPECT_TRUE(reported("entry 2 (referentie V-2): invalid amount, not stored '' in Ntry/Amt")) << errorText();
    EXPECT_TRUE(reported("entry 3 (referentie V-3): invalid amount, not stored '1,000.50'")) << errorText();
    EXPECT_TRUE(reported("entry 4 (referentie V-4): invalid amount, not stored '1E309'")) << errorText();
    // A date that is no calendar date is reported (kept as written in its text column).
    EXPECT_EQ(val(rows[4], "BookgDt"), "2024-02-30");
    EXPECT_TRUE(reported("entry 5 (referentie V-5): invalid date, stored as written '2024-02-30' in BookgDt/Dt")) << errorText();
    // "crdt" is a credit, reported; an unknown indicator is reported and never counted in silence.
    EXPECT_EQ(val(rows[5], "CdtDbtInd"), "CRDT");
    EXPECT_TRUE(reported("entry 6 (referentie V-6): indicator read as CRDT: 'crdt'")) << errorText();
    EXPECT_TRUE(reported("entry 7 (referentie V-7): unknown credit/debit indicator 'XXXX'")) << errorText();
    // The closing balance "NaN" is not stored as a number either.
    const auto b = bal();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(val(b[1], "Amt"), "<NULL>");
    EXPECT_TRUE(reported("invalid amount, not stored 'NaN' in Bal/Amt")) << errorText();
}

// The same reports in a loaded language: each text's places filled, the value as written.
TEST_F(CamtAmounts, InvalidValuesAreReportedInTheLoadedLanguage) {
    DECLenFUNCT::sTaal = "DE";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    read(fixture("camt/broken/invalid_values.xml"));
    const std::string err = errorText();
    DECLenFUNCT::resetToInitial();
    EXPECT_NE(err.find(", Buchung 1 (Referenz V-1): ungültiger Betrag, nicht gespeichert 'NaN' in Ntry/Amt"), std::string::npos)
        << err;
    EXPECT_NE(err.find(", Buchung 5 (Referenz V-5): ungültiges Datum, wie geschrieben gespeichert '2024-02-30' in BookgDt/Dt"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(", Buchung 6 (Referenz V-6): Kennzeichen gelesen als CRDT: 'crdt' in "), std::string::npos) << err;
    EXPECT_NE(err.find(", Buchung 7 (Referenz V-7): unbekanntes Soll/Haben-Kennzeichen 'XXXX' in "), std::string::npos) << err;
    EXPECT_EQ(err.find("entry"), std::string::npos) << err;
}

// Entries that lack their amount or indicator, or carry one twice, and details that do not add up to
// the entry: each reported with its entry, nothing stored as something else. A statement without
// Acct/Ccy takes its currency from its first balance or entry amount.
TEST_F(CamtAmounts, EntryFaultsAreReportedWithTheirEntry) {
    read(fixture("camt/broken/entry_faults.xml"));
    // Counted by hand in the fixture: nine entries; N-6, N-7 and N-8 have two details each.
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 9);
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 12u) << errorText();
    EXPECT_TRUE(ErrorModule::bIsError.load());

    EXPECT_EQ(val(rows[1], "Amt"), "<NULL>");  // N-2: no amount
    EXPECT_TRUE(reported("entry 2 (referentie N-2): the entry has no Amt and was stored without it")) << errorText();
    EXPECT_EQ(val(rows[2], "CdtDbtInd"), "<NULL>");  // N-3: no indicator, never counted as a debit
    EXPECT_TRUE(reported("entry 3 (referentie N-3): the entry has no CdtDbtInd and was stored without it")) << errorText();
    EXPECT_EQ(val(rows[3], "Amt"), "20.0");  // N-4: the first amount, the second reported
    EXPECT_TRUE(reported("entry 4 (referentie N-4): a second Ntry/Amt '200.00' in the entry was not taken; the first is kept"))
        << errorText();
    EXPECT_EQ(val(rows[4], "CdtDbtInd"), "DBIT");  // N-5
    EXPECT_TRUE(reported("entry 5 (referentie N-5): a second Ntry/CdtDbtInd 'CRDT' in the entry was not taken")) << errorText();
    EXPECT_TRUE(
        reported("entry 6 (referentie N-6): the details add up to 30,00 but the entry amount is 100,00 (1 details without an "
                 "amount); the totals follow the details"))
        << errorText();
    EXPECT_TRUE(
        reported("entry 7 (referentie N-7): the details add up to 85,00 but the entry amount is 90,00 (0 details without an "
                 "amount)"))
        << errorText();
    EXPECT_FALSE(reported("entry 8:") || reported("entry 8 (")) << errorText();
    EXPECT_FALSE(reported("entry 1:") || reported("entry 1 (")) << errorText();
    EXPECT_FALSE(reported("entry 9:") || reported("entry 9 (")) << errorText();

    // The signed sum of the stored rows with an indicator, by hand:
    // 100 + 20 - 30 - 30 + (40 + 45) + (25 + 35) - 12.34 = 192.66.
    const auto sum = query(db,
                           "SELECT SUM((CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END) * "
                           "(CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END)) AS s FROM Transactions "
                           "WHERE CdtDbtInd IS NOT NULL");
    EXPECT_NEAR(std::stod(val(sum[0], "s")), 192.66, 1e-9);

    // No Acct/Ccy: the first statement's rows take EUR from its balance, the second's USD from its
    // entry (not the first statement's currency).
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(val(rows[i], "StmtCcy"), "EUR") << i;
    EXPECT_EQ(val(rows[11], "StmtCcy"), "USD");
}

}  // namespace

TEST(CamtCalendarDate, OnlyADayOfTheCalendarWrittenInFull) {
    const std::pair<const char*, bool> cases[] = {
        {"2024-02-29", true},   {"2023-02-29", false}, {"2000-02-29", true},  {"1900-02-29", false},
        {"2100-02-28", true},   {"2024-02-30", false}, {"2024-04-30", true},  {"2024-04-31", false},
        {"2024-12-31", true},   {"2024-13-01", false}, {"2024-00-10", false}, {"2024-01-00", false},
        {"0000-01-01", true},   {"0000-02-29", true},  {"9999-12-31", true},  {"2024-1-01", false},
        {"2024/01/01", false},  {"2024-01-0a", false}, {"2O24-01-01", false}, {"2024-01-01 ", false},
        {"2024-01-:1", false},  {"\xB2" "024-01-01", false}, {"", false},
    };
    for (const auto& [date, ok] : cases) EXPECT_EQ(pendingrow::isCalendarDate(date), ok) << date;
}

TEST(CamtPlainAmount, OnlyAPlainDecimalNumberIsAnAmount) {
    struct Case {
        const char* text;
        bool sign;
        bool comma;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12.50", false, false, 12.5},
        {" 12.50\r\n", false, false, 12.5},
        {"12.", false, false, 12.0},
        {".5", false, false, 0.5},
        {"-3.25", true, false, -3.25},
        {"+3.25", true, false, 3.25},
        {"-3.25", false, false, std::nullopt},
        {"12,50", false, false, std::nullopt},
        {"12,50", false, true, 12.5},
        {",5", false, true, 0.5},
        {"1,000.50", false, true, std::nullopt},
        {"1.000.000", false, true, std::nullopt},
        {"1 000", false, false, std::nullopt},
        {"1e5", false, false, std::nullopt},
        {"NaN", true, false, std::nullopt},
        {"", true, true, std::nullopt},
        {"-", true, false, std::nullopt},
        {".", false, false, std::nullopt},
        {"--5", true, false, std::nullopt},
        {"123456789012345678", false, false, 123456789012345678.0},
        {"1234567890123456789", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = pendingrow::plainAmount(c.text, c.sign, c.comma);
        EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
        if (got && c.value) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
        }
    }
}
