// CAMT statements that check themselves, and the CAMT values that were stored wrong in silence: a
// signed amount, a detail's own side, a namespace prefix, a date with a time zone, an amount in
// another currency, entries that are not booked. The fixtures are in tests/fixtures/camt_check.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CamtTestSupport.h"
#include "convert/FileKinds.h"
#include "core/KindCodes.h"
#include "core/Language.h"
#include "readers/camt/CamtEventReader.h"
#include "readers/camt/ReadCAMT053.h"
#include "readers/shared/PendingRow.h"
#include "readers/shared/StatementCheck.h"

using namespace readertest;

namespace {

class CamtCheck : public CamtReadTest {
protected:
    static fs::path check(const std::string& name) { return fixture("camt_check/" + name); }
    // The report rows that hold the text.
    std::vector<std::string> rowsWith(const std::string& part) {
        std::vector<std::string> out;
        for (const std::string& r : errorRows())
            if (r.find(part) != std::string::npos) out.push_back(r);
        return out;
    }
};

// The texts of the statement check as the reader words them (no language loaded: the Dutch ones).
std::string differs(const std::string& statement, const std::string& figure, const std::string& expected,
                    const std::string& stored, const std::string& difference) {
    return "Afschrift " + statement +
           " van rekening NL91ABNA0417164300 in bestand statement_totals.xml klopt niet: " + figure +
           " volgens het bestand " + expected + ", ingelezen " + stored + ", verschil " + difference + ".";
}

TEST_F(CamtCheck, EveryStatementIsComparedWithItsOwnTotals) {
    read(check("statement_totals.xml"));
    // Rows stay stored as read: seven statements of three entries each.
    EXPECT_EQ(count(db, "Transactions"), 21);

    struct Case {
        const char* statement;  // ElctrncSeqNb
        const char* what;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"1", "adds up: balances, counts, sums and net of every side", {}},
        {"2", "the closing balance differs by a cent", {differs("2", "eindsaldo", "1.209,41", "1.209,40", "-0,01")}},
        {"3", "one debit entry fewer than the summary counts", {differs("3", "aantal afschrijvingen", "3", "2", "-1")}},
        {"4", "no totals at all (an interim balance only)", {}},
        {"5", "a debit opening balance (PRCD) and a debit closing balance that add up", {}},
        {"6",
         "the summary's credit sum, entry sum and net are 1.00 too high",
         {differs("6", "som van de posten", "106,30", "105,30", "-1,00"),
          differs("6", "saldo van de posten", "105,70", "104,70", "-1,00"),
          differs("6", "som van de bijschrijvingen", "106,00", "105,00", "-1,00")}},
        {"7", "an opening balance without a closing one", {}},
    };
    std::size_t all = 0;
    for (const Case& c : cases) {
        const auto rows = rowsWith(std::string("Afschrift ") + c.statement + " van rekening");
        EXPECT_EQ(rows, c.warnings) << c.what;
        all += c.warnings.size();
    }
    EXPECT_EQ(rowsWith("klopt niet").size(), all) << errorText();
    EXPECT_TRUE(ErrorModule::bIsError.load());
}

TEST_F(CamtCheck, TheDifferenceIsWordedInTheUsersLanguage) {
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    read(check("statement_totals.xml"));
    const std::string err = errorText();
    DECLenFUNCT::resetToInitial();
    EXPECT_NE(err.find("Statement does not add up: statement 2 of account NL91ABNA0417164300 in file "
                       "statement_totals.xml, closing balance according to the file 1,209.41, stored 1,209.40, "
                       "difference -0.01."),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("klopt niet"), std::string::npos) << err;
}

// Every balance of a statement, not only the opening and closing sums (balances.xml, one statement
// per case, each of one entry of 10.00): its currency against the account's (or, without one, the
// other balances'), a balance without side or currency (unreadable: reported, stored without amount,
// not compared), a second opening balance that differs from the first. Before, none was reported.
TEST_F(CamtCheck, EveryBalanceOfAStatementIsCompared) {
    read(check("balances.xml"));
    const auto name = [](const char* statement) {
        return std::string("Afschrift ") + statement + " van rekening NL91ABNA0417164300 in bestand balances.xml";
    };
    const struct {
        const char* statement;
        const char* what;
        const char* warning;  // after the statement's name; nullptr: none
    } cases[] = {
        {"1", "adds up: every balance in the account currency", nullptr},
        {"2", "the closing balance in USD",
         " klopt niet: saldo CLBD staat in USD, het afschrift in EUR; dit saldo is niet vergeleken."},
        {"3", "an opening balance without CdtDbtInd",
         ": saldo OPBD ('100.00') heeft geen credit/debet-aanduiding en is niet te lezen; het is niet vergeleken."},
        {"4", "a second, different opening balance",
         " klopt niet: een tweede saldo OPBD van 150,00 naast het eerste van 100,00; vergeleken is het eerste."},
        {"5", "no account currency: an available balance in another currency than the others",
         " klopt niet: saldo ITAV staat in USD, het afschrift in EUR; dit saldo is niet vergeleken."},
        {"6", "a closing balance without currency",
         ": saldo CLBD ('110.00') heeft geen geldige munt en is niet te lezen; het is niet vergeleken."},
        {"7", "the same debit opening balance twice", nullptr},
    };
    std::size_t all = 0;
    for (const auto& c : cases) {
        const auto rows = rowsWith(name(c.statement));
        if (!c.warning) {
            EXPECT_TRUE(rows.empty()) << c.what << "\n" << errorText();
            continue;
        }
        ++all;
        EXPECT_EQ(rows, std::vector<std::string>{name(c.statement) + c.warning}) << c.what;
    }
    EXPECT_EQ(rowsWith("Afschrift ").size(), all) << errorText();
    EXPECT_EQ(count(db, "Transactions"), 7);
    // A balance that cannot be read is stored without amount (never as a credit, never in no currency).
    EXPECT_EQ(count(db, "Balansen WHERE Amt IS NULL"), 2);
    EXPECT_EQ(count(db, "Balansen WHERE Amt IS NULL AND StmtElctrncSeqNb IN ('3', '6')"), 2);
}

// An interim booked balance (ITBD) is the balance of the entries booked up to the moment it names: in
// a report without a closing balance the latest one, with no entry booked after it, is compared with
// the opening (OPBD, else PRCD) plus the booked entries (interim_report.xml, camt.052). One at a time
// of a day whose entries carry no time is one of the totals the day's entries can give in some order:
// 104,00 at 09:00 beside an entry of +10,00 that day is neither 100,00 nor 110,00 (statement 4, beside
// its closing balance; statement 5, the earlier of two). Before, such a balance was not compared.
TEST_F(CamtCheck, AnInterimBalanceIsComparedWhereItStands) {
    read(check("interim_report.xml"));
    const auto name = [](const char* statement) {
        return std::string("Afschrift ") + statement + " van rekening NL91ABNA0417164300 in bestand interim_report.xml";
    };
    const struct {
        const char* statement;
        const char* what;
        const char* warning;
    } cases[] = {
        {"1", "previous closing plus the booked entry; the pending one outside it", nullptr},
        {"2", "the interim balance 10.00 more",
         " klopt niet: tussensaldo ITBD van 2024-04-01T12:00:00 volgens het bestand 120,00, ingelezen 110,00, "
         "verschil -10,00."},
        {"3", "an entry booked after the interim balance: not compared", nullptr},
        {"4", "a closing balance; the interim one at 09:00 of the entry's day is none of its possible totals",
         " klopt niet: tussensaldo ITBD van 2024-04-01T09:00:00 volgens het bestand 104,00, ingelezen een van "
         "100,00; 110,00, verschil -4,00."},
        {"5", "two interim balances: the latest after the entries, the earlier none of its possible totals",
         " klopt niet: tussensaldo ITBD van 2024-04-01T09:00:00 volgens het bestand 104,00, ingelezen een van "
         "100,00; 110,00, verschil -4,00."},
    };
    std::size_t all = 0;
    for (const auto& c : cases) {
        std::vector<std::string> rows;
        for (const std::string& r : rowsWith(name(c.statement)))
            if (r.find("status PDNG") == std::string::npos) rows.push_back(r);
        if (!c.warning) {
            EXPECT_TRUE(rows.empty()) << c.what << "\n" << errorText();
            continue;
        }
        ++all;
        EXPECT_EQ(rows, std::vector<std::string>{name(c.statement) + c.warning}) << c.what;
    }
    EXPECT_EQ(rowsWith("klopt niet").size(), all) << errorText();
    EXPECT_EQ(count(db, "Transactions"), 6);
}

// An interim booked balance beside a closing balance (camt.053), with entries booked after it: the
// opening plus the entries booked before it (interim_beside_closing.xml). With an entry on its day
// without a time it is one of the totals before or after that entry (999,00 is neither; before, it
// was not compared); booking times place the entries of its day.
TEST_F(CamtCheck, AnInterimBalanceBesideAClosingBalanceHoldsTheEntriesBeforeIt) {
    read(check("interim_beside_closing.xml"));
    const auto name = [](const char* statement) {
        return std::string("Afschrift ") + statement +
               " van rekening NL91ABNA0417164300 in bestand interim_beside_closing.xml klopt niet: ";
    };
    const struct {
        const char* statement;
        const char* what;
        const char* warning;
    } cases[] = {
        {"1", "the day between the entries: it adds up", nullptr},
        {"2", "10.00 more than the opening plus the entry before it",
         "tussensaldo ITBD van 2024-04-02 volgens het bestand 120,00, ingelezen 110,00, verschil -10,00."},
        {"3", "an entry on its day without a time: none of the totals before and after it",
         "tussensaldo ITBD van 2024-04-01T12:00:00 volgens het bestand 999,00, ingelezen een van 100,00; 110,00, "
         "verschil -889,00."},
        {"4", "booking times on its day: 1.00 less",
         "tussensaldo ITBD van 2024-04-01T12:00:00+02:00 volgens het bestand 109,00, ingelezen 110,00, verschil "
         "+1,00."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> rows = rowsWith(name(c.statement));
        if (!c.warning)
            EXPECT_TRUE(rows.empty()) << errorText();
        else
            EXPECT_EQ(rows, std::vector<std::string>{name(c.statement) + c.warning}) << errorText();
    }
    EXPECT_EQ(count(db, "Transactions"), 8);
}

// An interim balance at a day's end, given by date only (the common camt.053 shape), is one of the
// running totals of that day's entries in the file's order (interim_day_end.xml: 100,00 opening, a
// day of -10,00 and -30,00 gives 100,00, 90,00 or 60,00). Before, a balance of a day whose entries
// carry no time was not compared at all, and 500,00 passed.
TEST_F(CamtCheck, AnInterimBalanceOfADayIsOneItsEntriesCanGive) {
    read(check("interim_day_end.xml"));
    EXPECT_EQ(rowsWith("klopt niet"),
              std::vector<std::string>{
                  "Afschrift 1 van rekening NL91ABNA0417164300 in bestand interim_day_end.xml klopt niet: tussensaldo "
                  "ITBD van 2024-05-02 volgens het bestand 500,00, ingelezen een van 100,00; 90,00; 60,00, verschil "
                  "-400,00."})
        << errorText();
    EXPECT_EQ(count(db, "Transactions"), 12);
}

// The latest interim balance of a report holds every entry only when it stands at the report's end:
// one of 08:00 in a report made at 12:00 is one of the totals before or after an entry of its day
// without a time (interim_before_report.xml: 100,00 opening, +50,00 that day). Before, 100,00 at
// 08:00 was told as if it had to hold the entry, with a difference of +0,00; a difference told is
// the stored total less the balance.
TEST_F(CamtCheck, AnInterimBalanceBeforeTheReportWasMadeNeedNotHoldTheDaysEntries) {
    read(check("interim_before_report.xml"));
    const std::string file = " van rekening NL91ABNA0417164300 in bestand interim_before_report.xml klopt niet: ";
    EXPECT_EQ(rowsWith("klopt niet"),
              (std::vector<std::string>{
                  "Afschrift 2" + file +
                      "tussensaldo ITBD van 2024-03-05T12:00:00 volgens het bestand 100,00, ingelezen 150,00, "
                      "verschil +50,00.",
                  "Afschrift 3" + file +
                      "tussensaldo ITBD van 2024-03-05T08:00:00 volgens het bestand 130,00, ingelezen een van 100,00; "
                      "150,00, verschil +20,00."}))
        << errorText();
    EXPECT_EQ(count(db, "Transactions"), 3);
}

// The pages of one camt.053 statement (StmtPgntn: the same Id and sequence number, page 1 not the
// last, page 2 the last with the closing balance) are one statement, checked as one; a missing last
// page is told. Before, page 1 was told as a statement without closing balance and page 2 was
// checked without the entries of page 1.
TEST_F(CamtCheck, ThePagesOfAStatementAreOneStatement) {
    read(check("pages_two.xml"));
    EXPECT_TRUE(rowsWith("zonder eindsaldo").empty()) << errorText();
    EXPECT_TRUE(rowsWith("klopt niet").empty()) << errorText();
    EXPECT_TRUE(rowsWith("pagina").empty()) << errorText();
    EXPECT_EQ(count(db, "Transactions"), 3);

    SetUp();
    read(check("pages_two_wrong.xml"));
    EXPECT_EQ(rowsWith("klopt niet"),
              std::vector<std::string>{"Afschrift 153 van rekening NL91ABNA0417164300 in bestand pages_two_wrong.xml "
                                       "klopt niet: eindsaldo volgens het bestand 454,50, ingelezen 444,50, verschil "
                                       "-10,00."})
        << errorText();

    SetUp();
    read(check("pages_last_missing.xml"));
    EXPECT_EQ(rowsWith("pagina"),
              std::vector<std::string>{"Afschrift 153 van rekening NL91ABNA0417164300 in bestand "
                                       "pages_last_missing.xml: pagina 1 is niet de laatste (LastPgInd false), maar "
                                       "de volgende pagina ontbreekt; de transacties zijn ingelezen."})
        << errorText();
    EXPECT_TRUE(rowsWith("zonder eindsaldo").empty()) << errorText();
    EXPECT_EQ(count(db, "Transactions"), 2);
}

// A bank may give every page of a statement its own opening and closing balance: each page then adds
// up on its own and its opening follows the closing of the page before, as the pages of an MT940
// statement do. Before, the closing of page 2 was told as a second closing balance beside page 1's,
// and page 1's closing was compared with the entries of both pages.
TEST_F(CamtCheck, PagesWithTheirOwnBalancesAddUpPageByPage) {
    read(fixture("camt_pages/both_own_balances.xml"));
    for (const char* wolf : {"klopt niet", "tweede saldo", "pagina", "zonder eindsaldo"})
        EXPECT_TRUE(rowsWith(wolf).empty()) << wolf << "\n" << errorText();
    EXPECT_EQ(count(db, "Transactions"), 4);

    // Page 2 opens 90,00 above where page 1 closed (and adds up on its own): told once.
    SetUp();
    read(fixture("camt_pages/both_does_not_follow.xml"));
    EXPECT_EQ(rowsWith("Afschrift 42 "),
              std::vector<std::string>{"Afschrift 42 van rekening DE89370400440532013000 in bestand "
                                       "both_does_not_follow.xml sluit niet aan op de vorige pagina: beginsaldo OPBD "
                                       "1.101,20, eindsaldo CLBD van afschrift 42 1.011,20, verschil +90,00."})
        << errorText();
    EXPECT_EQ(count(db, "Transactions"), 4);
}

// Each page may carry a transactions summary of its own entries, or the whole statement's (repeated,
// or on the last page only): neither is told. Before, the last page's summary was compared with the
// entries of all pages (five false differences for both_own_summaries.xml). A page's summary that is
// neither is told once, with the page's own figures.
TEST_F(CamtCheck, APagesSummaryIsItsOwnOrTheWholeStatements) {
    for (const char* file : {"camt_pages/both_own_summaries.xml", "camt_pages/both_whole_summary_last.xml"}) {
        SetUp();
        read(fixture(file));
        EXPECT_TRUE(rowsWith("klopt niet").empty()) << file << "\n" << errorText();
        EXPECT_EQ(count(db, "Transactions"), 4) << file;
    }
    SetUp();
    read(fixture("camt_pages/both_summary_wrong.xml"));
    EXPECT_EQ(rowsWith("klopt niet"),
              std::vector<std::string>{"Afschrift 42 van rekening DE89370400440532013000 in bestand "
                                       "both_summary_wrong.xml klopt niet: aantal posten volgens het bestand 3, "
                                       "ingelezen 2, verschil -1."})
        << errorText();
}

// The reader's own lines name an entry by its number within its statement and its reference, as the
// row check does, and a note of the statement's own account names the statement (entry_names.xml:
// entry 2 of statement 2 is the fifth entry of the file). Before, "post 5" and "post 3" named the
// batch's running numbers.
TEST_F(CamtCheck, TheReadersLinesNameTheEntryWithinItsStatement) {
    read(check("entry_names.xml"));
    EXPECT_EQ(rowsWith("ongeldige datum en tijd"),
              std::vector<std::string>{"Regel 82, post 2 (referentie B-2): ongeldige datum en tijd, opgeslagen zoals "
                                       "geschreven '2024-01-05T25:00:00' in BookgDt/DtTm / line 82, entry 2 "
                                       "(referentie B-2): invalid date-time, stored as written '2024-01-05T25:00:00' "
                                       "in BookgDt/DtTm"})
        << errorText();
    EXPECT_EQ(rowsWith("papieren vorm"),
              std::vector<std::string>{"Regel 55, afschrift 2: IBAN 'nl20 rabo 0300 0652 64' in Acct/Id/IBAN staat in "
                                       "papieren vorm; opgeslagen als NL20RABO0300065264"})
        << errorText();
}

// A camt.053 statement without a closing balance (CLBD) is told as an MT940 statement without its
// :62F: is; a camt.052 report or a camt.054 notification need not have one.
TEST_F(CamtCheck, AStatementWithoutClosingBalanceIsTold) {
    read(check("no_closing_balance.xml"));
    EXPECT_EQ(rowsWith("zonder eindsaldo"),
              std::vector<std::string>{"Afschrift 1 zonder eindsaldo (CLBD) in bestand no_closing_balance.xml, "
                                       "rekening NL91ABNA0417164300, vanaf regel 6: de transacties zijn ingelezen, "
                                       "het eindsaldo ontbreekt."})
        << errorText();
    EXPECT_EQ(count(db, "Transactions"), 4);
    for (const char* file : {"camt_check/interim_report.xml", "camt/camt052_v02.xml", "camt/camt054_v02.xml",
                             "mutation/camt052_intraday.xml"}) {
        SetUp();
        read(fixture(file));
        EXPECT_TRUE(rowsWith("zonder eindsaldo").empty()) << file << "\n" << errorText();
    }
}

// A document whose message holds no statement gives no rows and says so (as an MT940 file without
// statement does).
TEST_F(CamtCheck, ADocumentWithoutStatementIsTold) {
    read(check("no_statement.xml"));
    EXPECT_TRUE(reported("In bestand no_statement.xml is geen afschrift gevonden (geen Stmt, Rpt of Ntfctn)."))
        << errorText();
    EXPECT_EQ(count(db, "Transactions"), 0);
}

// A booking date-time that is no date-time (hour 25, minute 60) is reported and kept as written,
// never cut to its date in silence; 24:00:00 is the end of the day written (as XML Schema has it).
TEST_F(CamtCheck, ADateTimeThatIsNoneIsReported) {
    read(check("date_times.xml"));
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        const char* written;
        const char* stored;
        bool told;
    } cases[] = {
        {"2024-01-05T25:00:00", "2024-01-05T25:00:00", true},
        {"2024-01-05T10:60:00", "2024-01-05T10:60:00", true},
        {"2024-01-05T24:00:00", "2024-01-05", false},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].written);
        EXPECT_EQ(val(rows[i], "BookgDt"), cases[i].stored);
        EXPECT_EQ(
            reported(std::string("invalid date-time, stored as written '") + cases[i].written + "' in BookgDt/DtTm"),
            cases[i].told)
            << errorText();
    }
}

// An IBAN written in paper form (blanks, small letters) is stored in its electronic form, with a
// note: the account is one account with the same one written electronically, and the counterparty's
// account is found as written elsewhere.
TEST_F(CamtCheck, AnIbanInPaperFormIsStoredInItsElectronicForm) {
    read(check("paper_iban.xml"));
    EXPECT_EQ(count(db, "Transactions WHERE StmtIBAN = 'NL91ABNA0417164300'"), 1);
    EXPECT_EQ(count(db, "Transactions WHERE PartyIBAN = 'DE89370400440532013000'"), 1);
    EXPECT_EQ(count(db, "Balansen WHERE StmtIBAN = 'NL91ABNA0417164300'"), 4);
    EXPECT_EQ(count(db, "(SELECT DISTINCT StmtIBAN FROM Balansen)"), 1);
    // The statement's own account: a note of the statement.
    EXPECT_TRUE(
        reported("afschrift 1: IBAN 'nl91 abna 0417 1643 00' in Acct/Id/IBAN staat in papieren vorm; opgeslagen als "
                 "NL91ABNA0417164300"))
        << errorText();
    EXPECT_TRUE(
        reported("IBAN 'de89 3704 0044 0532 0130 00' in DbtrAcct/Id/IBAN is written in paper form; stored "
                 "as DE89370400440532013000"))
        << errorText();
    EXPECT_TRUE(rowsWith("klopt niet").empty()) << errorText();
}

// An account or counterparty account that hides characters (a byte-order mark, a zero-width space,
// no-break spaces, a right-to-left override) or holds a Cyrillic Е is stored as the account it shows,
// with a note that names what was found as codes: the account is one account with the same one
// written plainly. Before, each was stored as written, without a word.
TEST_F(CamtCheck, HiddenCharactersAndLookAlikesInAnAccountAreSeenThrough) {
    read(check("hidden_iban.xml"));
    EXPECT_EQ(count(db, "Transactions WHERE StmtIBAN = 'NL91ABNA0417164300'"), 2);
    EXPECT_EQ(count(db, "Balansen WHERE StmtIBAN = 'NL91ABNA0417164300'"), 4);
    EXPECT_EQ(count(db, "Transactions WHERE PartyIBAN = 'DE89370400440532013000'"), 1);
    EXPECT_EQ(count(db, "Transactions WHERE PartyIBAN = '0417164300'"), 1);
    for (const char* said :
         {"rekening '\u27E8U+FEFF\u27E9NL91ABNA0417164300' bevat verborgen tekens (\u27E8U+FEFF\u27E9); opgeslagen "
          "als NL91ABNA0417164300",
          "Acct/Id/IBAN", "(\u27E8U+200B\u27E9)", "\u0415 (U+0415) = E", "DbtrAcct/Id/IBAN",
          "(\u27E8U+00A0\u27E9\u27E8U+202E\u27E9); opgeslagen als 0417164300"})
        EXPECT_FALSE(rowsWith(said).empty()) << said << "\n" << errorText();
    EXPECT_TRUE(rowsWith("klopt niet").empty()) << errorText();
}

// The real statements among the fixtures add up: no warning of the check, no entry in another
// currency.
TEST_F(CamtCheck, TheSoundFixturesAddUp) {
    for (const char* file :
         {"camt/camt053_v02_full.xml", "camt/camt053_v04.xml", "camt/camt053_v08.xml", "camt/camt054_v02.xml",
          "camt/camt053_batch_instructed.xml", "camt/camt053_results_e2e.xml", "camt/camt052_v02.xml",
          "driver/camt053_one_entry.xml", "camt053_export/three_accounts.xml", "camtdoc/full.golden.xml",
          "camt_check/plus_amount.xml", "camt_check/entry_charges.xml", "camt_check/entry_charges_v02.xml",
          "camt_check/currency_conversion.xml", "camt_check/utf16le.xml", "camt_check/utf16be.xml"}) {
        SetUp();
        read(fixture(file));
        EXPECT_TRUE(rowsWith("klopt niet").empty()) << file << "\n" << errorText();
        EXPECT_TRUE(rowsWith("zonder omrekening").empty()) << file << "\n" << errorText();
        // (The driver's one-entry statement has no balances at all, which the schema does not allow:
        // that it lacks its closing balance is told.)
        for (const char* said : {"zonder eindsaldo", "tussensaldo", "papieren vorm", "date-time", "geen afschrift"})
            if (std::string_view(file) != "driver/camt053_one_entry.xml" ||
                std::string_view(said) != "zonder eindsaldo") {
                EXPECT_TRUE(rowsWith(said).empty()) << file << "\n" << errorText();
            }
    }
}

// A sign is not valid for an amount of CAMT (its side is its CdtDbtInd): "-10.00" with DBIT was
// stored as -10, which the totals count as a credit of 10.
TEST_F(CamtCheck, ASignedAmountIsReportedAndStoredWithoutAmount) {
    read(check("signed_amount.xml"));
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(val(rows[0], "Amt"), "<NULL>");
    EXPECT_EQ(val(rows[0], "CdtDbtInd"), "DBIT");
    EXPECT_TRUE(reported("entry 1 (referentie S-1): invalid amount, not stored '-10.00' in Ntry/Amt")) << errorText();
    // What was stored does not reach the closing balance, and the check says so.
    EXPECT_TRUE(reported("eindsaldo volgens het bestand 90,00, ingelezen 100,00, verschil +10,00.")) << errorText();

    // The same for every amount of the format; a "+" is valid (an amount of the schema has a minimum
    // of 0, not a sign), so only the minus and the sixth decimal are refused.
    SetUp();
    const std::string doc =
        "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
        "<GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-01T10:00:00</CreDtTm></GrpHdr><Stmt><Id>S</Id>"
        "<CreDtTm>2024-03-01T10:00:00</CreDtTm><Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></Acct>"
        "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">-5.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>"
        "<Dt><Dt>2024-03-01</Dt></Dt></Bal>"
        "<Ntry><Amt Ccy=\"EUR\">+3.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts><BkTxCd/>"
        "<NtryDtls><TxDtls><AmtDtls><TxAmt><Amt Ccy=\"EUR\">-3.00</Amt></TxAmt></AmtDtls></TxDtls></NtryDtls>"
        "</Ntry><Ntry><Amt Ccy=\"EUR\">1.123456</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts><BkTxCd/></Ntry>"
        "</Stmt></BkToCstmrStmt></Document>";
    read(write("signs.xml", doc));
    EXPECT_TRUE(reported("invalid amount, not stored '-5.00' in Bal/Amt")) << errorText();
    EXPECT_FALSE(reported("'+3.00'")) << errorText();
    EXPECT_TRUE(reported("entry 1: invalid amount, not stored '-3.00' in TxAmt/Amt")) << errorText();
    EXPECT_TRUE(reported("entry 2: invalid amount, not stored '1.123456' in Ntry/Amt")) << errorText();
    // The lone detail without a readable amount carries the entry's +3.00.
    EXPECT_EQ(count(db, "Transactions WHERE Amt = 3.0 AND AmtDtlsAmt = 3.0"), 1);
    EXPECT_EQ(count(db, "Transactions WHERE Amt IS NOT NULL OR AmtDtlsAmt <> ''"), 1);
    EXPECT_EQ(count(db, "Balansen WHERE Amt IS NOT NULL"), 0);
}

// "+10.00" is a decimal the schema allows: read as 10.00, in an entry and in a balance.
TEST_F(CamtCheck, APlusSignIsNoSideAndNoFault) {
    read(check("plus_amount.xml"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(val(rows[0], "Amt"), "10.0");
    EXPECT_EQ(val(rows[0], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(count(db, "Balansen WHERE Tp = 'CLBD' AND Amt = 90.0"), 1);
}

// A detail with its own CdtDbtInd keeps it; several details without amounts no longer share the
// entry amount in silence.
TEST_F(CamtCheck, ADetailKeepsItsOwnSide) {
    read(check("detail_sides.xml"));
    const auto mixed = tx("WHERE NtryRef = 'MIXED'");
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(val(mixed[0], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(mixed[0], "AmtDtlsAmt"), "100.0");
    EXPECT_EQ(val(mixed[1], "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(mixed[1], "AmtDtlsAmt"), "20.0");
    EXPECT_DOUBLE_EQ(entrySum("MIXED"), -80.0);
    // Each detail's counterparty follows its own side: the creditor of the payment, the debtor of
    // the refund.
    EXPECT_EQ(val(mixed[0], "PartyType") + "|" + val(mixed[0], "PartyNm"), "Cdtr|Leverancier BV");
    EXPECT_EQ(val(mixed[1], "PartyType") + "|" + val(mixed[1], "PartyNm"), "Dbtr|Klant NV");
    EXPECT_FALSE(reported("the details add up to")) << errorText();

    // Three details without an amount: the first carries the entry amount on the entry's side (its
    // neighbour's CRDT does not turn it), and the report says so.
    const auto batch = tx("WHERE NtryRef = 'NO-AMOUNTS'");
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(val(batch[0], "AmtDtlsAmt"), "750.0");
    EXPECT_EQ(val(batch[0], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(batch[1], "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(batch[1], "AmtDtlsAmt") + val(batch[2], "AmtDtlsAmt"), "");
    EXPECT_DOUBLE_EQ(entrySum("NO-AMOUNTS"), -750.0);
    EXPECT_TRUE(
        reported("entry 2 (referentie NO-AMOUNTS): none of the 3 details has an amount of its own; the entry amount (750,00) was "
                 "stored with the first detail, the others without an amount"))
        << errorText();
    // A lone detail is the entry itself: its amount is the entry's, nothing to report.
    EXPECT_DOUBLE_EQ(entrySum("LONE"), 40.0);
    EXPECT_FALSE(reported("entry 3:") || reported("entry 3 (")) << errorText();
    // The statement adds up.
    EXPECT_TRUE(rowsWith("klopt niet").empty()) << errorText();
    EXPECT_EQ(errorRows().size(), 6u) << errorText();  // the frame of the block and the one report
}

TEST_F(CamtCheck, ManyDetailsWrittenEarlyKeepTheEntrySideOnTheFirst) {
    // More details than are kept in memory, none with an amount and the first a credit: the first row,
    // already written, is updated to the entry amount and the entry's side.
    std::string details = "<TxDtls><Refs><EndToEndId>E0</EndToEndId></Refs><CdtDbtInd>CRDT</CdtDbtInd></TxDtls>";
    for (int i = 1; i < 1200; ++i)
        details += "<TxDtls><Refs><EndToEndId>E" + std::to_string(i) + "</EndToEndId></Refs></TxDtls>";
    const std::string doc =
        "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\"><BkToCstmrStmt>"
        "<GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-01T10:00:00</CreDtTm></GrpHdr><Stmt><Id>S</Id>"
        "<Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></Acct>"
        "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">1000.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
        "<Dt><Dt>2024-03-01</Dt></Dt></Bal>"
        "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">0.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
        "<Dt><Dt>2024-03-01</Dt></Dt></Bal>"
        "<Ntry><NtryRef>BIG</NtryRef><Amt Ccy=\"EUR\">1000.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>"
        "<Sts><Cd>BOOK</Cd></Sts><NtryDtls>" +
        details + "</NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>";
    read(write("big_batch.xml", doc));
    EXPECT_EQ(count(db, "Transactions"), 1200);
    EXPECT_DOUBLE_EQ(entrySum("BIG"), -1000.0);
    EXPECT_TRUE(reported("none of the 1.200 details has an amount of its own")) << errorText();
    EXPECT_TRUE(rowsWith("klopt niet").empty()) << errorText();
}

// The namespace names the format, not its prefix; a date with a time zone is that date.
TEST_F(CamtCheck, APrefixedDocumentIsReadAndAZonedDateIsItsDate) {
    const fs::path file = check("prefixed_zoned_dates.xml");
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(filekinds::detect(bytes), kindcode::kCamt);
    // Also where the namespace is none the detection knows: the message and its header, prefixed.
    for (const char* head : {"<ns2:Document xmlns:ns2=\"urn:example:bank\"><ns2:BkToCstmrStmt><ns2:GrpHdr>",
                             "<b:Document xmlns:b=\"urn:example:bank\"><b:BkToCstmrAcctRpt><b:GrpHdr>"})
        EXPECT_EQ(filekinds::detect(std::string("<?xml version=\"1.0\"?>") + head), kindcode::kCamt) << head;
    EXPECT_NE(filekinds::detect("<x:Other><x:BkToCstmrStmtX><x:GrpHdr>"), kindcode::kCamt);

    read(file);
    EXPECT_TRUE(errorRows().empty()) << errorText();
    // One entry: the statement of the other namespace in the supplementary data is none of ours.
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(val(rows[0], "StmtId"), "PREFIXED");
    EXPECT_EQ(val(rows[0], "StmtIBAN"), "NL91ABNA0417164300");
    EXPECT_EQ(val(rows[0], "AmtDtlsAmt"), "25.0");
    EXPECT_EQ(val(rows[0], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(rows[0], "PartyNm"), "Drukkerij Noord");
    EXPECT_EQ(val(rows[0], "Ustrd"), "Factuur 2024-001");
    EXPECT_EQ(val(rows[0], "BookgDt"), "2024-01-05");
    EXPECT_EQ(val(rows[0], "ValDt"), "2024-01-05");
    const auto b = bal();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(val(b[0], "Dt") + "|" + val(b[1], "Dt"), "2024-01-05|2024-01-05");

    // The prefix of the fixture that was refused before reads the same way.
    SetUp();
    read(fixture("camt/broken/prefixed_namespace.xml"));
    EXPECT_EQ(count(db, "Transactions"), 1);
    EXPECT_EQ(count(db, "Balansen"), 1);
    // Its one entry has no booking date: the row check says so; its statement has no closing balance.
    const auto report = errorRows();
    ASSERT_EQ(report.size(), 7u) << errorText();
    EXPECT_EQ(report[3],
              "Afschrift S zonder eindsaldo (CLBD) in bestand prefixed_namespace.xml, rekening "
              "NL91ABNA0417164300, vanaf regel 5: de transacties zijn ingelezen, het eindsaldo ontbreekt.");
    EXPECT_EQ(report[4],
              "Afschrift S van rekening NL91ABNA0417164300 in bestand prefixed_namespace.xml: post 1 is opgeslagen "
              "zonder boekingsdatum.");
}

// What a date-time is: hours 00-23 (24:00:00 the end of the day), minutes and seconds 00-59, a
// fraction, a zone of at most 14 hours.
TEST(CamtDateTime, OnlyADateTimeIsOne) {
    const struct {
        const char* text;
        bool valid;
        std::int64_t second;
        int zone;  // minutes; 9999: none
    } cases[] = {
        {"2024-01-05T10:30:15", true, 37815, 9999}, {"2024-01-05T10:30:15.250+02:00", true, 37815, 120},
        {"2024-01-05T00:00:00Z", true, 0, 0},       {"2024-01-05T23:59:59-05:30", true, 86399, -330},
        {"2024-01-05T24:00:00", true, 86400, 9999}, {"2024-01-05T24:00:00.000Z", true, 86400, 0},
        {"2024-01-05T25:00:00", false, 0, 0},       {"2024-01-05T24:00:01", false, 0, 0},
        {"2024-01-05T10:60:00", false, 0, 0},       {"2024-01-05T10:00:60", false, 0, 0},
        {"2024-02-30T10:00:00", false, 0, 0},       {"2024-01-05T10:00", false, 0, 0},
        {"2024-01-05 10:00:00", false, 0, 0},       {"2024-01-05T10:00:00.", false, 0, 0},
        {"2024-01-05T10:00:00+15:00", false, 0, 0}, {"2024-01-05T10:00:00+0100", false, 0, 0},
        {"2024-01-05T10:00:00ZZ", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = pendingrow::readDateTime(c.text);
        ASSERT_EQ(t.has_value(), c.valid);
        if (!t) continue;
        EXPECT_EQ(t->day, "2024-01-05");
        EXPECT_EQ(t->second, c.second);
        EXPECT_EQ(t->zoneMinutes.value_or(9999), c.zone);
    }
}

TEST_F(CamtCheck, DatesWithAndWithoutATimeZone) {
    struct Case {
        const char* written;
        const char* stored;
        bool reported;
    };
    const Case cases[] = {
        {"2024-01-05", "2024-01-05", false},
        {"2024-01-05+01:00", "2024-01-05", false},
        {"2024-01-05-05:00", "2024-01-05", false},
        {"2024-01-05Z", "2024-01-05", false},
        {"2024-02-29+14:00", "2024-02-29", false},
        {"2024-01-05+1:00", "2024-01-05+1:00", true},
        {"2024-01-05 +01:00", "2024-01-05 +01:00", true},
        {"2024-02-30+01:00", "2024-02-30+01:00", true},
        {"2024-01-05+15:00", "2024-01-05+15:00", true},
        {"2024-01-05T10:00", "2024-01-05T10:00", true},
    };
    for (const Case& c : cases) {
        SetUp();
        const std::string doc =
            "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
            "<GrpHdr><MsgId>M</MsgId></GrpHdr><Stmt><Id>S</Id><Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></Acct>"
            "<Ntry><Amt Ccy=\"EUR\">1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>" +
            std::string(c.written) + "</Dt></BookgDt><BkTxCd/></Ntry></Stmt></BkToCstmrStmt></Document>";
        read(write("dates.xml", doc));
        const auto rows = tx();
        ASSERT_EQ(rows.size(), 1u) << c.written;
        EXPECT_EQ(val(rows[0], "BookgDt"), c.stored) << c.written;
        EXPECT_EQ(reported("invalid date, stored as written"), c.reported) << c.written << "\n" << errorText();
    }
}

// A balance dated with a date and time (Bal/Dt/DtTm) is stored with its day, as one dated with Dt:
// the day as written, whatever its zone. A text that is no date-time is reported and stored as
// written. A statement whose balances add up says nothing else.
TEST_F(CamtCheck, ABalanceDatedWithADateTimeIsStoredWithItsDay) {
    struct Case {
        const char* element;  // Dt or DtTm
        const char* written;
        const char* stored;
        bool reported;
    };
    const Case cases[] = {
        {"Dt", "2024-04-02", "2024-04-02", false},
        {"DtTm", "2024-04-02T23:59:59", "2024-04-02", false},
        {"DtTm", "2024-04-02T00:00:00+02:00", "2024-04-02", false},
        {"DtTm", "2024-04-02T23:30:00-05:00", "2024-04-02", false},
        {"DtTm", "2024-04-02T21:59:59.123Z", "2024-04-02", false},
        {"DtTm", "2024-04-02T24:00:00", "2024-04-02", false},
        {"DtTm", "2024-04-02T25:00:00", "2024-04-02T25:00:00", true},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.written);
        const std::string date = std::string("<Dt><") + c.element + ">" + c.written + "</" + c.element + "></Dt>";
        const auto balance = [&](const char* kind, const char* amount) {
            return std::string("<Bal><Tp><CdOrPrtry><Cd>") + kind + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">" + amount +
                   "</Amt><CdtDbtInd>CRDT</CdtDbtInd>" + date + "</Bal>";
        };
        const std::string doc =
            "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
            "<GrpHdr><MsgId>M</MsgId><CreDtTm>2024-04-03T06:00:00</CreDtTm></GrpHdr><Stmt><Id>S</Id>"
            "<CreDtTm>2024-04-03T06:00:00</CreDtTm><Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></Acct>" +
            balance("OPBD", "100.00") + balance("CLBD", "110.00") + balance("CLAV", "110.00") +
            "<Ntry><Amt Ccy=\"EUR\">10.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2024-04-02</Dt>"
            "</BookgDt><BkTxCd/></Ntry></Stmt></BkToCstmrStmt></Document>";
        read(write("balance_dates.xml", doc));
        const auto balances = bal();
        ASSERT_EQ(balances.size(), 3u);
        for (const Row& b : balances) EXPECT_EQ(val(b, "Dt"), c.stored) << val(b, "Tp");
        const std::string told = std::string("invalid date-time, stored as written '") + c.written + "' in Bal/Dt/DtTm";
        EXPECT_EQ(reported(told), c.reported) << errorText();
        EXPECT_EQ(errorRows().empty(), !c.reported) << errorText();
    }
}

// An entry amount in another currency than the statement's is stored as one of the statement's: said
// with its entry. A lone detail in another currency than its entry is the entry amount converted: its
// row carries the entry amount, the detail's own amount is kept as the instructed amount.
TEST_F(CamtCheck, AnAmountInAnotherCurrencyIsReportedWithItsEntry) {
    read(check("entry_currency.xml"));
    EXPECT_EQ(count(db, "Transactions"), 3);
    EXPECT_EQ(count(db, "Transactions WHERE StmtCcy = 'EUR'"), 3);
    EXPECT_FALSE(reported("entry 1:") || reported("entry 1 (")) << errorText();
    EXPECT_TRUE(
        reported("entry 2 (referentie USD-1): amount '10,00' in Ntry/Amt is in USD but the statement is in EUR; it was stored "
                 "without conversion"))
        << errorText();
    EXPECT_FALSE(reported("entry 3:") || reported("entry 3 (")) << errorText();
    const auto third = tx("WHERE NtryRef = 'USD-2'");
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(val(third[0], "AmtDtlsAmt") + " " + val(third[0], "InstdAmt") + " " + val(third[0], "SrcCcy"),
              "10.0 10.0 USD");
    EXPECT_TRUE(rowsWith("klopt niet").empty()) << errorText();
}

// A lone detail whose amounts are in another currency than its entry (the payment converted): no
// warning that its credits or debits do not add up, and its row carries what was booked.
TEST_F(CamtCheck, ADetailInAnotherCurrencyIsTheEntryAmountConverted) {
    read(check("currency_conversion.xml"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    const auto usd = tx("WHERE NtryRef = 'CONV-USD'");
    ASSERT_EQ(usd.size(), 1u);
    EXPECT_EQ(val(usd[0], "AmtDtlsAmt"), "92.0");
    EXPECT_EQ(val(usd[0], "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(usd[0], "InstdAmt") + " " + val(usd[0], "SrcCcy"), "100.0 USD");
    EXPECT_EQ(val(usd[0], "PartyNm"), "Customer Inc");
    const auto gbp = tx("WHERE NtryRef = 'CONV-GBP'");
    ASSERT_EQ(gbp.size(), 1u);
    EXPECT_EQ(val(gbp[0], "AmtDtlsAmt"), "45.0");
    EXPECT_EQ(val(gbp[0], "InstdAmt") + " " + val(gbp[0], "SrcCcy") + " " + val(gbp[0], "TrgtCcy"),
              "38.7 EUR GBP");  // the exchange names its source currency
    EXPECT_DOUBLE_EQ(entrySum("CONV-USD") + entrySum("CONV-GBP"), 47.0);

    // Among other details, a detail in another currency has no amount in the entry's: the entry does
    // not add up from its details, and that is said.
    SetUp();
    const std::string doc =
        "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\"><BkToCstmrStmt>"
        "<GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-01T10:00:00</CreDtTm></GrpHdr><Stmt><Id>S</Id>"
        "<Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy></Acct>"
        "<Ntry><NtryRef>MIXED-CCY</NtryRef><Amt Ccy=\"EUR\">28.40</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
        "<Sts><Cd>BOOK</Cd></Sts><BkTxCd/><NtryDtls>"
        "<TxDtls><AmtDtls><TxAmt><Amt Ccy=\"EUR\">10.00</Amt></TxAmt></AmtDtls></TxDtls>"
        "<TxDtls><AmtDtls><TxAmt><Amt Ccy=\"USD\">20.00</Amt></TxAmt></AmtDtls></TxDtls>"
        "</NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>";
    read(write("mixed.xml", doc));
    EXPECT_TRUE(
        reported("entry 1 (referentie MIXED-CCY): the details add up to 10,00 but the entry amount is 28,40 (1 details without an "
                 "amount)"))
        << errorText();
    EXPECT_EQ(count(db, "Transactions WHERE InstdAmt = 20.0 AND SrcCcy = 'USD' AND AmtDtlsAmt = ''"), 1);
}

// A batch paid in another currency: each detail's transaction amount is in USD, its counter value
// (CntrValAmt) in the entry's EUR is its share of the amount booked. Each row carries its own counter
// value and keeps the USD amount as the instructed amount; nothing is told. Before, the counter values were not
// read: the warning said that none of the details had an amount of its own, and the first row
// carried the whole entry amount, the second none.
TEST_F(CamtCheck, ABatchInAnotherCurrencyCarriesEachDetailsCounterValue) {
    read(check("batch_counter_value.xml"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    const auto rows = tx("WHERE NtryRef = 'USD-BATCH'");
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> stored;
    for (const Row& r : rows)
        stored.push_back(val(r, "RefsEndToEndId") + " " + val(r, "AmtDtlsAmt") + " " + val(r, "CdtDbtInd") + " " +
                         val(r, "InstdAmt") + " " + val(r, "SrcCcy") + " " + val(r, "TrgtCcy"));
    // (The exchange names its source and target currency.)
    EXPECT_EQ(stored, (std::vector<std::string>{"USD-1 90.0 DBIT 100.0 EUR USD", "USD-2 45.0 DBIT 50.0 EUR USD"}));
    EXPECT_DOUBLE_EQ(entrySum("USD-BATCH"), -135.0);
}

// The entry amount is what was booked: its details plus the charges it includes. Such charges are
// stored as a row of the entry, so that its rows add up to it; charges only announced are not.
TEST_F(CamtCheck, ChargesInsideTheEntryAmountAreARowOfTheEntry) {
    read(check("entry_charges.xml"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    struct Case {
        const char* entry;
        const char* amount;             // the entry amount, which every row of it carries in Amt
        double sum;                     // of its rows, signed
        std::vector<std::string> rows;  // AmtDtlsAmt CdtDbtInd PrtryAmtTp of each row
    };
    const Case cases[] = {
        {"CHRG-IN", "101.5", -101.50, {"100.0 DBIT ", "1.5 DBIT Chrgs"}},   // included, as the record says
        {"CHRG-OPEN", "98.5", 98.50, {"100.0 CRDT ", "1.5 DBIT Chrgs"}},    // not said: it makes the entry
        {"CHRG-ADVICE", "50.0", -50.00, {"50.0 DBIT "}},                    // announced only
        {"CHRG-DETAILS", "201.0", -201.00, {"100.0 DBIT ", "100.0 DBIT ", "1.0 DBIT Chrgs"}},  // the details'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_DOUBLE_EQ(entrySum(c.entry), c.sum);
        std::vector<std::string> rows;
        for (const Row& r : tx(std::string("WHERE NtryRef = '") + c.entry + "'")) {
            const std::string type = val(r, "PrtryAmtTp");
            rows.push_back(val(r, "AmtDtlsAmt") + " " + val(r, "CdtDbtInd") + " " + (type == "<NULL>" ? "" : type));
            EXPECT_EQ(val(r, "Amt"), c.amount);
        }
        EXPECT_EQ(rows, c.rows);
    }
    // The charges' row has the entry's columns, no counterparty.
    const auto charges = tx("WHERE PrtryAmtTp = 'Chrgs' AND NtryRef = 'CHRG-IN'");
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_EQ(val(charges[0], "BookgDt") + " " + val(charges[0], "StmtIBAN") + " " + val(charges[0], "Details"),
              "2024-03-01 NL91ABNA0417164300 true");
    EXPECT_EQ(val(charges[0], "PartyNm"), "");

    // Version 2 never says whether a charge is included; two charges make up the entry.
    SetUp();
    read(check("entry_charges_v02.xml"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    EXPECT_DOUBLE_EQ(entrySum("CHRG-V2"), -101.50);

    // Charges that do not make up the difference: the details stand, and the charges are named.
    SetUp();
    std::ifstream in(check("entry_charges.xml"), std::ios::binary);
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = doc.find("<Amt Ccy=\"EUR\">101.50</Amt>");
    ASSERT_NE(at, std::string::npos);
    doc.replace(at, 29, "<Amt Ccy=\"EUR\">103.00</Amt>");
    read(write("charges_short.xml", doc));
    EXPECT_TRUE(
        reported("post 1 (referentie CHRG-IN): de details tellen op tot 100,00 en de kosten van de post tot 1,50, het bedrag van "
                 "de post is 103,00 (0 details zonder bedrag)"))
        << errorText();
    EXPECT_DOUBLE_EQ(entrySum("CHRG-IN"), -100.0);
    EXPECT_EQ(rowsWith("klopt niet: eindsaldo").size(), 1u) << errorText();
}

// The number of transactions and the total of every batch against its details, in the statement
// check's words.
TEST_F(CamtCheck, EveryBatchIsComparedWithItsDetails) {
    read(check("batch_totals.xml"));
    const auto batch = [](const char* statement, const char* what, const char* expected, const char* stored,
                          const char* difference) {
        return std::string("Afschrift ") + statement +
               " van rekening NL91ABNA0417164300 in bestand batch_totals.xml klopt niet: " + what +
               " volgens het bestand " + expected + ", ingelezen " + stored + ", verschil " + difference + ".";
    };
    struct Case {
        const char* statement;
        const char* what;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"1", "a batch with its details and one without, both adding up", {}},
        {"2",
         "one transaction more than its details",
         {batch("2", "aantal transacties van batch PMT-3", "3", "2", "-1")}},
        {"3", "a total that is not its details'", {batch("3", "totaal van batch PMT-4", "120,00", "100,00", "-20,00")}},
        {"4",
         "a batch without details whose total is not its entry's",
         {batch("4", "totaal van batch PMT-5", "210,00", "200,00", "-10,00")}},
    };
    std::size_t all = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(rowsWith(std::string("Afschrift ") + c.statement + " van rekening"), c.warnings) << c.what;
        all += c.warnings.size();
    }
    EXPECT_EQ(rowsWith("klopt niet").size(), all) << errorText();
    EXPECT_TRUE(rowsWith("Regel ").empty()) << errorText();  // nothing said of the entries themselves
    EXPECT_EQ(count(db, "Transactions"), 3 + 1 + 2 + 2 + 1);
}

// A document in UTF-16 with its byte-order mark (either byte order) is recognised and read as its
// text: the same rows as the document in UTF-8, whatever size the pieces are read in.
TEST_F(CamtCheck, AUtf16DocumentIsReadAsItsText) {
    std::ifstream in(check("utf16le.xml"), std::ios::binary);
    const std::string le((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string utf8 = texttool::utf16ToUtf8(le);
    utf8.replace(utf8.find("UTF-16"), 6, "UTF-8");
    read(write("utf8.xml", utf8));
    ASSERT_TRUE(errorRows().empty()) << errorText();
    const auto expected = rowsOfFile(db, "Transactions", "utf8.xml");
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(val(expected[0], "PartyNm"), "Bäckerei Müller");
    EXPECT_EQ(val(expected[1], "PartyNm"), "Société Générale Crédit €");
    EXPECT_EQ(val(expected[1], "RefsEndToEndId"), "ZOË-2");
    const auto balances = rowsOfFile(db, "Balansen", "utf8.xml");

    for (const char* name : {"utf16le.xml", "utf16be.xml"}) {
        for (const std::size_t piece : {camtreader::kPieceSize, std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
            SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
            SetUp();
            std::ifstream f(check(name), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            EXPECT_EQ(filekinds::detect(bytes), kindcode::kCamt);
            beginFile("10");
            camtreader::readCamtFile(check(name), db, piece);
            EXPECT_TRUE(errorRows().empty()) << errorText();
            EXPECT_EQ(rowsOfFile(db, "Transactions", name), expected);
            EXPECT_EQ(rowsOfFile(db, "Balansen", name), balances);
        }
    }

    // A UTF-16 document cut in the middle is reported where it stops, with its text readable.
    SetUp();
    std::ifstream be(check("utf16be.xml"), std::ios::binary);
    std::string cut((std::istreambuf_iterator<char>(be)), std::istreambuf_iterator<char>());
    cut.resize(cut.size() / 2);
    read(write("cut16.xml", cut));
    EXPECT_EQ(count(db, "Transactions"), 0);
    EXPECT_TRUE(reported("Foutcode / naam")) << errorText();
}

// Pending and information entries are stored beside the booked ones: per statement, their count and
// sum. The booked balances leave them out (so does the balance check); the summary counts them.
TEST_F(CamtCheck, EntriesThatAreNotBookedAreReportedPerStatement) {
    read(check("pending_entries.xml"));
    EXPECT_EQ(count(db, "Transactions"), 4);
    EXPECT_EQ(rowsWith("posten met status"),
              (std::vector<std::string>{
                  "Afschrift 12 van rekening NL02RABO0123456789 in bestand pending_entries.xml: 2 posten met status "
                  "PDNG (samen +170,00) zijn naast de geboekte posten opgeslagen; de saldi van het afschrift tellen "
                  "ze niet mee.",
                  "Afschrift 12 van rekening NL02RABO0123456789 in bestand pending_entries.xml: 1 posten met status "
                  "INFO (samen -5,00) zijn naast de geboekte posten opgeslagen; de saldi van het afschrift tellen ze "
                  "niet mee."}))
        << errorText();
    EXPECT_TRUE(rowsWith("klopt niet").empty()) << errorText();

    // Version 2 gives the status as text.
    SetUp();
    read(fixture("camt/camt052_v02.xml"));
    EXPECT_EQ(rowsWith("posten met status").size(), 1u) << errorText();
    EXPECT_TRUE(reported("1 posten met status PDNG (samen +200,00)")) << errorText();
}

// Many invalid values never hide a statement that does not add up, and none is left out unsaid.
TEST_F(CamtCheck, AStatementWarningIsNeverCrowdedOut) {
    std::string entries;
    for (int i = 0; i < 60; ++i)
        entries += "<Ntry><Amt Ccy=\"EUR\">-1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts><BkTxCd/></Ntry>";
    const std::string doc =
        "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
        "<GrpHdr><MsgId>M</MsgId></GrpHdr><Stmt><Id>MANY</Id><Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></Acct>"
        "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">100.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
        "<Dt><Dt>2024-03-01</Dt></Dt></Bal>"
        "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">40.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
        "<Dt><Dt>2024-03-01</Dt></Dt></Bal>" +
        entries + "</Stmt></BkToCstmrStmt></Document>";
    read(write("many.xml", doc));
    EXPECT_EQ(count(db, "Transactions"), 60);
    EXPECT_EQ(rowsWith("invalid amount").size(), 50u);
    EXPECT_EQ(rowsWith("Bestand many.xml: nog 10 meldingen").size(), 1u) << errorText();
    EXPECT_TRUE(
        reported("Afschrift MANY van rekening NL91ABNA0417164300 in bestand many.xml klopt niet: eindsaldo "
                 "volgens het bestand 40,00, ingelezen 100,00, verschil +60,00."))
        << errorText();
}

}  // namespace

// An entry the balances leave out counts in the counts and sums, not in the balance.
TEST(StatementCheckOutsideBalance, CountsButLeavesTheBalanceAlone) {
    using stmtcheck::Side;
    const auto amt = [](const char* t) { return texttool::readAmount(t)->exact; };
    stmtcheck::StatementCheck c;
    c.begin("f.xml", "NL91ABNA0417164300", "1");
    c.opening(amt("100.00"));
    c.stored(Side::Credit, amt("50.00"));
    c.storedOutsideBalance(Side::Credit, amt("200.00"));
    c.storedOutsideBalance(Side::Debit, amt("30.00"));
    c.storedOutsideBalance(Side::Debit, std::nullopt);
    c.closing(amt("150.00"));
    c.expectEntryCount(4);
    c.expectCount(Side::Credit, 2);
    c.expectSum(Side::Credit, amt("250.00"));
    c.expectCount(Side::Debit, 2);
    c.expectSum(Side::Debit, amt("30.00"));
    EXPECT_TRUE(c.finish().empty());

    c.begin("f.xml", "NL91ABNA0417164300", "2");
    c.opening(amt("100.00"));
    c.storedOutsideBalance(Side::Credit, amt("200.00"));
    c.closing(amt("300.00"));
    const auto warnings = c.finish();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("300,00"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("100,00"), std::string::npos) << warnings[0];
}
