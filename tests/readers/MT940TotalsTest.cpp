// Every MT940 statement checks itself against the balances it carries, every MT942 message against
// its totals lines, and entries at the edges of a statement (the last line of the file, after the
// closing line) are stored exactly as the warnings say.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MT940TestSupport.h"
#include "core/Language.h"

using namespace mt940test;

namespace {

class MT940Totals : public MT940Test {
protected:
    bool errorHas(const std::string& part) const { return errorText().find(part) != std::string::npos; }
    std::size_t occurrences(const std::string& part) const {
        const std::string all = errorText();
        std::size_t n = 0;
        for (std::size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
        return n;
    }
};

struct StatementCase {
    const char* statement;
    const char* warning;  // nullptr: the statement adds up, or has no totals to compare with
};

// Opening balance plus the entries stored against the closing balance, statement by statement:
// 00101 adds up (a debit opening of 50.00, +120.00, a reversed credit RC 20.00, -0.01: 49.99);
// 00102 is a cent off; 00103 lacks an entry of 20.00 that its closing balance holds; 00104 has no
// closing line, 00105 a closing amount that cannot be read (both reported as such, nothing to
// compare); 00106 has debit balances of zero and no entries.
TEST_F(MT940Totals, EveryStatementIsComparedWithItsBalances) {
    read(fixture("totals/statements.sta"));
    const StatementCase cases[] = {
        {"00101/001", nullptr},
        {"00102/001",
         "Afschrift 00102/001 van rekening NL91ABNA0417164300 in bestand statements.sta klopt niet: eindsaldo volgens "
         "het bestand 39,98, ingelezen 39,99, verschil +0,01."},
        {"00103/001",
         "Afschrift 00103/001 van rekening NL91ABNA0417164300 in bestand statements.sta klopt niet: eindsaldo volgens "
         "het bestand 14,99, ingelezen 34,99, verschil +20,00."},
        {"00104/001", nullptr},
        {"00105/001", nullptr},
        {"00106/001", nullptr},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        if (c.warning) {
            ++expected;
            EXPECT_TRUE(errorHas(c.warning)) << c.statement << "\n" << errorText();
        } else {
            EXPECT_FALSE(errorHas(std::string("Afschrift ") + c.statement)) << c.statement << "\n" << errorText();
        }
    }
    EXPECT_EQ(occurrences("klopt niet"), expected) << errorText();
    // What stands in its place for the two statements that cannot be compared.
    EXPECT_TRUE(errorHas("Afschrift zonder eindsaldo (:62F: of :62M:) in bestand statements.sta, rekening "
                         "NL91ABNA0417164300, vanaf regel 27"))
        << errorText();
    EXPECT_TRUE(errorHas("Regel 38 van bestand statements.sta: het bedrag '16.99' is geen geldig bedrag")) << errorText();
    // The rows stay as read.
    EXPECT_EQ(transactions().size(), 7u);
    EXPECT_EQ(balances().size(), 11u);
}

// MT942: the number and sum of the debit and of the credit entries against ":90D:" and ":90C:".
// 00051 adds up; 00052 states 7.51 for a credit of 7.50; 00053 two debits for one; 00054 has no
// totals lines; 00055 only ":90D:" (its credit is not compared); 00056 a ":90C:" with a decimal point.
TEST_F(MT940Totals, EveryMt942MessageIsComparedWithItsTotalsLines) {
    read(fixture("totals/messages.mt942.sta"), true);
    const StatementCase cases[] = {
        {"00051", nullptr},
        {"00052",
         "Afschrift 00052 van rekening NL69INGB0123456789 in bestand messages.mt942.sta klopt niet: som van de "
         "bijschrijvingen volgens het bestand 7,51, ingelezen 7,50, verschil -0,01."},
        {"00053",
         "Afschrift 00053 van rekening NL69INGB0123456789 in bestand messages.mt942.sta klopt niet: aantal "
         "afschrijvingen volgens het bestand 2, ingelezen 1, verschil -1."},
        {"00054", nullptr},
        {"00055", nullptr},
        {"00056", nullptr},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        if (c.warning) {
            ++expected;
            EXPECT_TRUE(errorHas(c.warning)) << c.statement << "\n" << errorText();
        } else {
            EXPECT_FALSE(errorHas(std::string("Afschrift ") + c.statement)) << c.statement << "\n" << errorText();
        }
    }
    EXPECT_EQ(occurrences("klopt niet"), expected) << errorText();
    EXPECT_TRUE(errorHas("Regel 61 van bestand messages.mt942.sta: de totaalregel ':90C:1EUR2.00' is niet te lezen; "
                         "aantal en som van de posten aan die kant zijn niet gecontroleerd."))
        << errorText();
    EXPECT_EQ(transactions().size(), 8u);
}

// Every balance a statement carries, not only the sums: the currency of each balance line
// (":60F:/:60M:/:62F:/:62M:/:64:/:65:") against the statement's, a balance line without a currency
// (read as unreadable, never as a wrong figure), and a page's opening (":60M:") against the closing
// of the page before it (":62M:"). 00201 and the three pages of 00206 add up; each other statement
// is one case. Before, none of them was reported, and 00203 was stored as a closing balance of 0.00
// in currency "105", which the check then compared.
TEST_F(MT940Totals, EveryBalanceOfAStatementIsCompared) {
    read(fixture("totals/balances.sta"));
    const std::string head = " van rekening NL91ABNA0417164300 in bestand balances.sta";
    const StatementCase cases[] = {
        {"00201/001", nullptr},
        {"00202/001", "klopt niet: saldo :62F: staat in USD, het afschrift in EUR; dit saldo is niet vergeleken."},
        {"00203/001",
         ": saldo :62F: ('C240703105000,00') heeft geen geldige munt en is niet te lezen; het is niet "
         "vergeleken."},
        {"00204/001", "klopt niet: saldo :64: staat in USD, het afschrift in EUR; dit saldo is niet vergeleken."},
        {"00205/001", nullptr},
        {"00205/002",
         "sluit niet aan op de vorige pagina: beginsaldo :60M: 150,00, eindsaldo :62M: van afschrift "
         "00205/001 110,00, verschil +40,00."},
        {"00206/001", nullptr},
        {"00206/002", nullptr},
        {"00206/003", nullptr},
        {"00207/001",
         ": saldo :60F: ('C240707160,00') heeft geen geldige munt en is niet te lezen; het is niet "
         "vergeleken."},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        const std::string name = std::string("Afschrift ") + c.statement + head;
        if (c.warning) {
            ++expected;
            EXPECT_TRUE(errorHas(name + (c.warning[0] == ':' ? "" : " ") + c.warning))
                << c.statement << "\n" << errorText();
        } else {
            EXPECT_FALSE(errorHas(name)) << c.statement << "\n" << errorText();
        }
    }
    // The entry of 00207, stored without a currency, is told by the row check as well (the first of
    // its statement).
    EXPECT_TRUE(errorHas("Afschrift 00207/001" + head + ": post 1 is opgeslagen zonder munt.")) << errorText();
    ++expected;
    EXPECT_EQ(occurrences("Afschrift "), expected) << errorText();
    // The rows stay as read; a balance is stored in its own currency, one without a currency
    // without amount, and the entries of a statement without currency without one.
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[9].at("StmtCcy"), "");
    const auto bals = balances();
    ASSERT_EQ(bals.size(), 20u);
    EXPECT_EQ(bals[3].at("Ccy") + " " + bals[3].at("Amt"), "USD 120.00");
    EXPECT_EQ(bals[5].at("Ccy") + " " + bals[5].at("Amt") + " " + bals[5].at("CdtDbtInd"), " <null> CRDT");
    EXPECT_EQ(bals[18].at("Ccy") + " " + bals[18].at("Amt"), " <null>");
}

// A second opening or closing line in one statement (":60F:" beside ":60F:" or ":60M:", ":62F:" beside
// ":62F:" or ":62M:"), wherever it stands: one that differs from the first is told, the first is
// compared and stored, the second is not stored. Before, the walk kept the first and passed over the
// second without a word. 00304 gives each twice alike, 00305 closes a page and then the statement.
TEST_F(MT940Totals, ASecondBalanceOfAStatementIsComparedWithTheFirst) {
    read(fixture("totals/second_balances.sta"));
    const std::string head = " van rekening NL91ABNA0417164300 in bestand second_balances.sta klopt niet: ";
    const StatementCase cases[] = {
        {"00301/001", "een tweede saldo :60F: van 90,00 naast het eerste van 100,00; vergeleken is het eerste."},
        {"00302/001", "een tweede saldo :60M: van 130,00 naast het eerste van 110,00; vergeleken is het eerste."},
        {"00303/001", "een tweede saldo :62F: van -120,00 naast het eerste van 120,00; vergeleken is het eerste."},
        {"00304/001", nullptr},
        {"00305/001", "een tweede saldo :62F: van 126,00 naast het eerste van 125,00; vergeleken is het eerste."},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        const std::string name = std::string("Afschrift ") + c.statement;
        if (c.warning) {
            ++expected;
            EXPECT_TRUE(errorHas(name + head + c.warning)) << c.statement << "\n" << errorText();
        } else {
            EXPECT_FALSE(errorHas(name)) << c.statement << "\n" << errorText();
        }
    }
    EXPECT_EQ(occurrences("Afschrift "), expected) << errorText();
    EXPECT_EQ(transactions().size(), 6u);
    const auto bals = balances();
    ASSERT_EQ(bals.size(), 10u);  // one opening and one closing of each statement
    EXPECT_EQ(bals[1].at("Amt") + " " + bals[1].at("CdtDbtInd"), "110.00 CRDT");
    EXPECT_EQ(bals[5].at("Amt") + " " + bals[5].at("CdtDbtInd"), "120.00 CRDT");
}

// An MT942 totals line in another currency than the message's ":34F:": told, its sum not compared
// (12.50 against 13.60 in USD), its count still compared; a currency in small letters is the same.
TEST_F(MT940Totals, AnMt942TotalsLineInAnotherCurrencyIsTold) {
    read(fixture("totals/totals_currency.mt942.sta"), true);
    const std::string head =
        "Afschrift 00062 van rekening NL69INGB0123456789 in bestand totals_currency.mt942.sta klopt niet: ";
    EXPECT_TRUE(errorHas(head + "totaalregel :90D: staat in USD, het bericht in EUR; de som ervan is niet vergeleken."))
        << errorText();
    EXPECT_TRUE(errorHas(head + "aantal bijschrijvingen volgens het bestand 2, ingelezen 1, verschil -1."))
        << errorText();
    EXPECT_FALSE(errorHas("Afschrift 00061")) << errorText();
    EXPECT_EQ(occurrences("Afschrift "), 2u) << errorText();
    EXPECT_EQ(transactions().size(), 4u);
}

// The totals line in another currency, in each language of the interface.
TEST_F(MT940Totals, AnMt942TotalsLineInAnotherCurrencyIsToldInTheUsersLanguage) {
    const struct {
        const char* language;
        const char* part;
    } cases[] = {
        {"EN",
         "Totals in another currency: statement 00062 of account NL69INGB0123456789 in file "
         "totals_currency.mt942.sta, totals line :90D: is in USD, the message in EUR; its sum was not compared."},
        {"DE",
         "Summen in anderer Währung: Auszug 00062 des Kontos NL69INGB0123456789 in der Datei "
         "totals_currency.mt942.sta, Summenzeile :90D: lautet auf USD, die Nachricht auf EUR; ihre Summe wurde "
         "nicht verglichen."},
        {"FR",
         "Totaux dans une autre devise : relevé 00062 du compte NL69INGB0123456789 dans le fichier "
         "totals_currency.mt942.sta, la ligne de totaux :90D: est en USD, le message en EUR ; sa somme n’a pas "
         "été comparée."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SetUp();
        DECLenFUNCT::sTaal = c.language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        read(fixture("totals/totals_currency.mt942.sta"), true);
        const std::string err = errorText();
        DECLenFUNCT::resetToInitial();
        EXPECT_NE(err.find(c.part), std::string::npos) << err;
    }
}

// The warning comes in the user's language.
TEST_F(MT940Totals, TheDifferenceIsToldInTheUsersLanguage) {
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    read(fixture("totals/statements.sta"));
    const std::string err = errorText();
    DECLenFUNCT::resetToInitial();
    EXPECT_NE(err.find("Statement does not add up: statement 00102/001 of account NL91ABNA0417164300 in file "
                       "statements.sta, closing balance according to the file 39.98, stored 39.99, difference "
                       "+0.01."),
              std::string::npos)
        << err;
}

// The balance warnings too, in each language of the interface.
TEST_F(MT940Totals, TheBalanceWarningsAreToldInTheUsersLanguage) {
    const struct {
        const char* language;
        std::vector<std::string> parts;
    } cases[] = {
        {"EN",
         {"Balance in another currency: statement 00202/001 of account NL91ABNA0417164300 in file balances.sta, "
          "balance :62F: is in USD, the statement in EUR; this balance was not compared.",
          "Page does not follow on: statement 00205/002 of account NL91ABNA0417164300 in file balances.sta, opening "
          "balance :60M: 150.00, closing balance :62M: of statement 00205/001 110.00, difference +40.00."}},
        {"DE",
         {"Saldo ohne Währung: Auszug 00203/001 des Kontos NL91ABNA0417164300 in der Datei balances.sta, Saldo :62F: "
          "('C240703105000,00') hat keine gültige Währung und ist nicht lesbar; er wurde nicht verglichen."}},
        {"FR",
         {"Page sans continuité : relevé 00205/002 du compte NL91ABNA0417164300 dans le fichier balances.sta, solde "
          "d’ouverture :60M: 150,00, solde de clôture :62M: du relevé 00205/001 110,00, écart +40,00."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SetUp();
        DECLenFUNCT::sTaal = c.language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        read(fixture("totals/balances.sta"));
        const std::string err = errorText();
        DECLenFUNCT::resetToInitial();
        for (const std::string& part : c.parts) EXPECT_NE(err.find(part), std::string::npos) << err;
        EXPECT_EQ(err.find("Afschrift"), std::string::npos) << err;
    }
}

// The last entry's information ends the file (no closing line): the entry is stored and the missing
// closing balance reported (the entry was lost, and the warning named a line by its place among
// the kept lines).
TEST_F(MT940Totals, AnEntryWhoseInformationEndsTheFileIsStored) {
    read(fixture("hostile/ends_in_information.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].at("Amt"), "5.50");
    EXPECT_EQ(rows[1].at("CdtDbtInd"), "CRDT");
    EXPECT_EQ(rows[1].at("AddtlNtryInf"), ":86:Terugbetalingvan de borg");
    EXPECT_EQ(errorText(),
              "Afschrift zonder eindsaldo (:62F: of :62M:) in bestand ends_in_information.sta, rekening "
              "NL91ABNA0417164300, vanaf regel 2: de transacties zijn ingelezen, het eindsaldo ontbreekt.");
}

// Entries after a closing line, one followed by the next statement, one at the end of the file:
// both stored with their statement, as the warnings say; neither statement is said to lack its
// closing balance; the check tells that each statement's stored entries exceed its closing balance.
TEST_F(MT940Totals, EntriesAfterTheClosingLineAreStoredAsTheWarningsSay) {
    read(fixture("hostile/late_entries.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].at("Amt"), "2.25");
    EXPECT_EQ(rows[1].at("StmtId"), "00011/001");
    EXPECT_EQ(rows[1].at("AddtlNtryInf"), ":86:Na het eindsaldo");
    EXPECT_EQ(rows[3].at("Amt"), "1.00");
    EXPECT_EQ(rows[3].at("StmtId"), "00012/001");
    EXPECT_EQ(rows[3].at("AddtlNtryInf"), ":86:Laatste regel na het eindsaldo");
    for (const char* part :
         {"Regel 8 van bestand late_entries.sta: transactie (:61:) na het eindsaldo van het afschrift (rekening "
          "NL91ABNA0417164300, afschrift 00011/001); de transactie is opgeslagen bij dat afschrift.",
          "Regel 17 van bestand late_entries.sta: transactie (:61:) na het eindsaldo van het afschrift (rekening "
          "NL91ABNA0417164300, afschrift 00012/001); de transactie is opgeslagen bij dat afschrift.",
          "Afschrift 00011/001 van rekening NL91ABNA0417164300 in bestand late_entries.sta klopt niet: eindsaldo "
          "volgens het bestand 70,50, ingelezen 72,75, verschil +2,25.",
          "Afschrift 00012/001 van rekening NL91ABNA0417164300 in bestand late_entries.sta klopt niet: eindsaldo "
          "volgens het bestand 70,00, ingelezen 71,00, verschil +1,00."})
        EXPECT_TRUE(errorHas(part)) << part << "\n" << errorText();
    EXPECT_FALSE(errorHas("zonder eindsaldo")) << errorText();
    EXPECT_FALSE(errorHas("Er is een fout opgetreden")) << errorText();
}

// ASN entries after the closing line: one with a bank's own line before its information, one that
// ends the message's block. The information text holds none of the dialect's separators, the end
// of the block is no counterparty name, and the next block's header no information text.
TEST_F(MT940Totals, AsnEntriesAfterTheClosingLineKeepTheirOwnText) {
    read(fixture("hostile/late_entry.asn.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].at("Amt"), "3.00");
    EXPECT_EQ(rows[1].at("PartyNm"), "Winkel");
    EXPECT_EQ(rows[1].at("PartyIBAN"), "NL40RABO0300400500");
    EXPECT_EQ(rows[1].at("Ustrd"), "Retour bon");
    EXPECT_EQ(rows[1].at("AddtlNtryInf"), ":86:NL40RABO0300400500 WinkelRetour bon:NS:22Retourbon 17");
    EXPECT_EQ(rows[2].at("Amt"), "1.50");
    EXPECT_EQ(rows[2].at("StmtId"), "00160/1");
    EXPECT_EQ(rows[2].at("PartyNm"), kNull);
    EXPECT_EQ(rows[2].at("AddtlNtryInf"), "");
    EXPECT_TRUE(errorHas("Regel 16 van bestand late_entry.asn.sta: transactie (:61:) na het eindsaldo")) << errorText();
    EXPECT_FALSE(errorHas("zonder eindsaldo")) << errorText();
}

// MT942 messages without totals lines: the last entry of the file, whose information is the file's
// last line, is stored (it was lost: a file of a million entries stored one less).
TEST_F(MT940Totals, TheLastEntryOfAnMt942FileWithoutTotalsIsStored) {
    read(fixture("hostile/last_entry.mt942.sta"), true);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].at("Amt"), "7.50");
    EXPECT_EQ(rows[1].at("CdtDbtInd"), "CRDT");
    EXPECT_EQ(rows[1].at("RefsEndToEndId"), "L-2");
    EXPECT_EQ(errorText(), "");
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 2);
}

// A file without the blocks' braces ends each message with a "-" alone on its line (here the second
// with a blank after it): it ends the entry's information text and is never part of it.
TEST_F(MT940Totals, APlainDashEndsTheMessageNotTheText) {
    read(fixture("totals/dash_message_end.mt942.sta"), true);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("AddtlNtryInf"), ":86:/EREF/STREEP-1//REMI/USTD//Koffie/");
    EXPECT_EQ(rows[1].at("AddtlNtryInf"), ":86:/EREF/STREEP-2//REMI/USTD//Terug/");
    EXPECT_EQ(rows[1].at("Amt"), "7.50");
    EXPECT_EQ(errorText(), "");
}

}  // namespace
