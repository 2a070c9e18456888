// Every amount and count a reader's warning names, in the number form of the interface language:
// "3.000,00" in Dutch and German, "3,000.00" in English, "3 000,00" in French (a no-break space).
// Before, every language got the file's form ("3000.00"). One fixture per kind of warning; the
// fixtures are in tests/fixtures/numberforms unless named otherwise.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "CamtTestSupport.h"
#include "core/Language.h"
#include "readers/coda/ReadCODA.h"
#include "readers/json/ReadJSON.h"
#include "readers/mt940/ReadMT940.h"
#include "readers/ofx/ReadOFX10.h"
#include "readers/pain/ReadSepaPain.h"

using namespace readertest;

namespace {

// Reads small bank files once per interface language and looks for expected pieces of text in the
// warnings the readers leave. A case's closure calls mt940(), camt() or a reader directly;
// warningsOf() sets the language, runs that closure and returns the warnings as one string. The
// language and the MT940 error text are globals, so the order inside warningsOf() matters: clean
// state, language, read, copy of the text, reset.
class WarningNumberForms : public ReaderTest {
protected:
    // The warnings of one file read in the language: the MT940 reader's and every other reader's.
    std::string warningsOf(const std::function<void()>& read, const std::string& language) {
        // googletest calls SetUp() once per test, but the one test here does 48 reads (12 cases in
        // 4 languages) in a single body, so the base set-up is run again by hand before each read.
        SetUp();
        // The MT940 text sits in a global of its own and is emptied separately; a warning left
        // from the previous language must not end up in the text returned below.
        CAMTMT940::sERROR.set("");
        DECLenFUNCT::sTaal = language;
        // Taalkeuze() takes no argument, so the language has to be in sTaal before the call.
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns a string.
        EXPECT_TRUE(DECLenFUNCT::Taalkeuze());
        read();
        // Both sources are joined, so a case need not know which one its reader writes to. The
        // line break keeps a searched part from matching across the seam. The copy is made before
        // the reset below.
        const std::string text = CAMTMT940::sERROR.get() + "\n" + errorText();
        DECLenFUNCT::resetToInitial();
        return text;
    }
    // The flag picks the code for beginFile() and is also passed to the reader, so the two cannot
    // disagree: true gives "21" and MT942, false gives "20" and MT940.
    void mt940(const std::string& name, bool mt942) {
        beginFile(mt942 ? "21" : "20");
        ReadMT940(fixture("numberforms/" + name), db, mt942);
    }
    // Takes a whole path, where mt940() takes a name inside numberforms, because the CAMT cases
    // use fixtures from two folders. The camt.052 fixture goes through ReadCAMT053 too.
    void camt(const fs::path& file) {
        beginFile("10");
        ReadCAMT053(file, db);
    }
};

// These positions index both kLanguages and the `told` array of a case, so the three must keep one
// order: kDE = 2 picks "DE" and told[2], the German parts.
constexpr std::size_t kNL = 0, kEN = 1, kDE = 2, kFR = 3;
const char* const kLanguages[] = {"NL", "EN", "DE", "FR"};

TEST_F(WarningNumberForms, EveryAmountAndCountOfAWarningIsInTheLanguagesForm) {
    struct Case {
        const char* kind;
        std::function<void()> read;
        // Each listed part has to occur somewhere in the text; other warnings in it are ignored. A
        // language with an empty list would check nothing and pass, so all four need at least one
        // part.
        std::array<std::vector<std::string>, 4> told;  // NL, EN, DE, FR: parts of the warnings
    };
    const Case cases[] = {
        {"MT940 statement check: a closing balance that differs",
         [&] { mt940("statements.sta", false); },
         {{{"eindsaldo volgens het bestand 3.000,01, ingelezen 3.000,00, verschil -0,01."},
           {"closing balance according to the file 3,000.01, stored 3,000.00, difference -0.01."},
           {"Schlusssaldo laut Datei 3.000,01, eingelesen 3.000,00, Differenz -0,01."},
           {"solde final selon le fichier 3\u00a0000,01, lu 3\u00a0000,00, écart -0,01."}}}},
        {"MT940 pages: a page that does not follow on",
         [&] { mt940("statements.sta", false); },
         {{{"beginsaldo :60M: 2.500,00, eindsaldo :62M: van afschrift 00302/001 1.500,00, verschil +1.000,00."},
           {"opening balance :60M: 2,500.00, closing balance :62M: of statement 00302/001 1,500.00, difference "
            "+1,000.00."},
           {"Anfangssaldo :60M: 2.500,00, Schlusssaldo :62M: des Auszugs 00302/001 1.500,00, Differenz +1.000,00."},
           {"solde d’ouverture :60M: 2\u00a0500,00, solde de clôture :62M: du relevé 00302/001 1\u00a0500,00, écart "
            "+1\u00a0000,00."}}}},
        {"MT942 totals lines: a count and a sum",
         [&] { mt940("totals.mt942.sta", true); },
         {{{"aantal afschrijvingen volgens het bestand 1.234, ingelezen 1, verschil -1.233.",
            "som van de bijschrijvingen volgens het bestand 2.500,00, ingelezen 1.500,00, verschil -1.000,00."},
           {"number of debit entries according to the file 1,234, stored 1, difference -1,233.",
            "sum of credit entries according to the file 2,500.00, stored 1,500.00, difference -1,000.00."},
           {"Anzahl der Lastschriften laut Datei 1.234, eingelesen 1, Differenz -1.233.",
            "Summe der Gutschriften laut Datei 2.500,00, eingelesen 1.500,00, Differenz -1.000,00."},
           {"nombre de débits selon le fichier 1\u00a0234, lu 1, écart -1\u00a0233.",
            "somme des crédits selon le fichier 2\u00a0500,00, lu 1\u00a0500,00, écart -1\u00a0000,00."}}}},
        {"CAMT: entries not booked, details that do not add up, details without amounts, another currency, a "
         "batch's count and total",
         [&] { camt(fixture("numberforms/entries.camt052.xml")); },
         {{{"(samen +1.234,56)", "de details tellen op tot 4.500,00, het bedrag van de post is 5.000,00",
            "het bedrag van de post (2.500,00)", "bedrag '1.234,50' in Ntry/Amt staat in USD",
            "aantal transacties van batch PMT-1 volgens het bestand 1.234, ingelezen 1, verschil -1.233.",
            "totaal van batch PMT-1 volgens het bestand 7.000,00, ingelezen 1.000,00, verschil -6.000,00."},
           {"(together +1,234.56)", "the details add up to 4,500.00 but the entry amount is 5,000.00",
            "the entry amount (2,500.00)", "amount '1,234.50' in Ntry/Amt is in USD",
            "number of transactions of batch PMT-1 according to the file 1,234, stored 1, difference -1,233.",
            "total of batch PMT-1 according to the file 7,000.00, stored 1,000.00, difference -6,000.00."},
           {"(zusammen +1.234,56)", "die Details ergeben zusammen 4.500,00, der Buchungsbetrag ist aber 5.000,00",
            "der Buchungsbetrag (2.500,00)", "Betrag '1.234,50' in Ntry/Amt lautet auf USD",
            "Anzahl der Transaktionen des Sammelpostens PMT-1 laut Datei 1.234, eingelesen 1, Differenz -1.233.",
            "Summe des Sammelpostens PMT-1 laut Datei 7.000,00, eingelesen 1.000,00, Differenz -6.000,00."},
           {"(au total +1\u00a0234,56)",
            "les détails totalisent 4\u00a0500,00 mais le montant de l'écriture est "
            "5\u00a0000,00",
            "le montant de l'écriture (2\u00a0500,00)", "le montant '1\u00a0234,50' dans Ntry/Amt est en USD",
            "nombre de transactions du lot PMT-1 selon le fichier 1\u00a0234, lu 1, écart -1\u00a0233.",
            "total du lot PMT-1 selon le fichier 7\u00a0000,00, lu 1\u00a0000,00, écart -6\u00a0000,00."}}}},
        {"CAMT: an amount rounded in the database (the row check)",
         [&] { camt(fixture("numberforms/long_amount.xml")); },
         {{{"met bedrag 1.234.567.890.123.456,78, in de database afgerond tot 1.234.567.890.123.456,75."},
           {"with the amount 1,234,567,890,123,456.78, rounded to 1,234,567,890,123,456.75 in the database."},
           {"mit dem Betrag 1.234.567.890.123.456,78 (in der Datenbank auf 1.234.567.890.123.456,75 gerundet)"},
           {"avec le montant 1\u00a0234\u00a0567\u00a0890\u00a0123\u00a0456,78, arrondi à "
            "1\u00a0234\u00a0567\u00a0890\u00a0123\u00a0456,75 dans la base de données."}}}},
        {"CAMT: a second balance of one kind",
         [&] { camt(fixture("camt_check/balances.xml")); },
         {{{"een tweede saldo OPBD van 150,00 naast het eerste van 100,00"},
           {"a second balance OPBD of 150.00 besides the first of 100.00"},
           {"ein zweiter Saldo OPBD von 150,00 neben dem ersten von 100,00"},
           {"un deuxième solde OPBD de 150,00 à côté du premier de 100,00"}}}},
        {"CAMT: an interim balance",
         [&] { camt(fixture("camt_check/interim_report.xml")); },
         {{{"tussensaldo ITBD van 2024-04-01T12:00:00 volgens het bestand 120,00, ingelezen 110,00, verschil -10,00."},
           {"interim balance ITBD of 2024-04-01T12:00:00 according to the file 120.00, stored 110.00, difference "
            "-10.00."},
           {"Zwischensaldo ITBD vom 2024-04-01T12:00:00 laut Datei 120,00, eingelesen 110,00, Differenz -10,00."},
           {"solde intermédiaire ITBD du 2024-04-01T12:00:00 selon le fichier 120,00, lu 110,00, écart -10,00."}}}},
        {"CODA: details that do not add up to their global movement",
         [&] {
             // From here on the cases call their readers without a helper, each after a
             // beginFile() of its own. Both amounts in the brackets are negative, so the minus
             // sign is checked as well as the decimal mark.
             beginFile("30");
             ReadCODA(fixture("coda/broken/bad_values.cod"), db);
         },
         {{{"(-50,00 tegen -40,00)"},
           {"(-50.00 against -40.00)"},
           {"(-50,00 gegen -40,00)"},
           {"(-50,00 contre -40,00)"}}}},
        {"CODA statement check",
         [&] {
             beginFile("30");
             ReadCODA(fixture("coda/hostile/totals_differ.cod"), db);
         },
         {{{"eindsaldo volgens het bestand 1.302,67, ingelezen 1.302,66, verschil -0,01."},
           {"closing balance according to the file 1,302.67, stored 1,302.66, difference -0.01."},
           {"Schlusssaldo laut Datei 1.302,67, eingelesen 1.302,66, Differenz -0,01."},
           {"solde final selon le fichier 1\u00a0302,67, lu 1\u00a0302,66, écart -0,01."}}}},
        {"JSON: more than one amount",
         [&] {
             beginFile("40");
             ReadJSON(fixture("numberforms/amounts.json"), db);
         },
         {{{"opgeslagen is het laatste (2.500,00), niet opgeslagen: -12.345,60"},
           {"the last one (2,500.00) was stored, not stored: -12,345.60"},
           {"gespeichert wurde der letzte (2.500,00), nicht gespeichert: -12.345,60"},
           {"le dernier (2\u00a0500,00) a été enregistré, non enregistrés : -12\u00a0345,60"}}}},
        {"OFX: an amount whose sign contradicts its transaction type",
         [&] {
             beginFile("11");
             ReadOFX10(fixture("numberforms/sign_against_type.ofx"), db);
         },
         {{{"Regel 42: bedrag -2.500,00 bij transactiesoort CREDIT"},
           {"Line 42: amount -2,500.00 against transaction type CREDIT"},
           {"Zeile 42: Betrag -2.500,00 bei Buchungsart CREDIT"},
           {"Ligne 42 : montant -2\u00a0500,00 pour le type d’opération CREDIT"}}}},
        {"pain.008: the control sum",
         [&] {
             beginFile("51");
             // ReadSepaPain() gets no database argument, so the database is handed over through
             // this global before the call. The code "51" is given to beginFile() and the reader
             // alike. The expected difference is 1.530,00 - 246,40 = +1.283,60.
             CAMTMT940::fDATAdb = db;
             ReadSepaPain(fixture("pain/pain008_two_blocks.xml"), "51");
         },
         {{{"som van de posten volgens het bestand 246,40, ingelezen 1.530,00, verschil +1.283,60."},
           {"sum of entries according to the file 246.40, stored 1,530.00, difference +1,283.60."},
           {"Summe der Buchungen laut Datei 246,40, eingelesen 1.530,00, Differenz +1.283,60."},
           {"somme des opérations selon le fichier 246,40, lu 1\u00a0530,00, écart +1\u00a0283,60."}}}},
    };
    // A failing EXPECT does not stop the loops, so one run shows every case and language that is
    // wrong; the two traces put the kind and the language with each failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        for (std::size_t l : {kNL, kEN, kDE, kFR}) {
            SCOPED_TRACE(kLanguages[l]);
            const std::string text = warningsOf(c.read, kLanguages[l]);
            for (const std::string& part : c.told[l])
                EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        }
    }
}

}  // namespace
