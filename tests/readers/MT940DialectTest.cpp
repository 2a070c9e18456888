// Every bank dialect, read from a realistic small statement file: the stored Transactions rows
// (account, dates, amounts and signs, counterparty, remittance text, codes and issuer) and the
// Balansen rows.

#include <string>
#include <vector>

#include "MT940TestSupport.h"

using namespace mt940test;

namespace {

// One stored Transactions row as pairs of column name and expected text. The list is deliberately
// partial: a column that isn't listed is not compared by the loop over cols, so a row can name
// just the fields its dialect sample is about.
struct ExpectedRow {
    // A vector keeps the pairs in the order written, so mismatches are reported in that order.
    // Values are compared as text, which makes "25.50" differ from "25.5" and makes the trailing
    // blank in "Huur februari " count. A column expected to hold no value is written with kNull,
    // while other entries expect an empty text, as StmtCreDtTm does for abnamro.sta.
    std::vector<std::pair<std::string, std::string>> cols;
};

// One statement file with everything expected from reading it. The table fills this struct by
// position, without member names, so changing the order of the members or inserting one in the
// middle means changing each entry of the table too.
struct DialectCase {
    // The bare file name has three uses: fixture() turns it into the input to read, it is the
    // expected FileName in the stored rows, and the name of the parameterised test is built from
    // it. It points to a string literal, so nothing has to own or free it.
    const char* file;
    // Passed on to read() to choose the message type. It also decides which half of the balance
    // test runs, since a true value there means that no balances may be stored.
    bool mt942;
    // Compared as a whole list, so order and number both matter. An account is listed once even
    // when the file has several statements for it: generic.sta holds two statements of
    // 10020030/1234567890 and expects one entry.
    std::vector<std::string> accounts;  // CAMTMT940::sIBANread after the file
    // In the order the rows are returned, across all statements of the file. Position i here is
    // matched with stored row i, whose NTRYcount must be i + 1.
    std::vector<ExpectedRow> rows;
    // StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId
    std::vector<std::vector<std::string>> balances;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as DialectCase. Without it a failing case would be shown as a dump of the object's
// bytes instead of a name such as ing.sta.
void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.file; }

// Holds the table in a function-local static, which is built on the first call. The table
// therefore doesn't depend on the order in which namespace-scope objects are initialised, and
// later calls reuse the same vector.
const std::vector<DialectCase>& cases() {
    // The braces nest as case, list of rows, ExpectedRow, its cols, and then one pair, which is
    // why the first row of a case opens with four braces and later rows with three. Where a row
    // gives both fields, a DBIT entry has the other party as Cdtr and a CRDT entry has it as Dbtr.
    // Amounts carry no sign, so direction is read from CdtDbtInd alone. For a statement with
    // balances, the figures must add up, because the second test recomputes them: ing.sta goes
    // 1000.00 - 25.50 + 1500.00 = 2474.50.
    static const std::vector<DialectCase> all = {
        {"ing.sta",
         false,
         {"NL69INGB0123456789"},
         {{{{"NTRYcount", "1"},
            {"StmtIBAN", "NL69INGB0123456789"},
            {"StmtCcy", "EUR"},
            {"StmtId", "00001/01"},
            {"StmtElctrncSeqNb", "00001/01"},
            {"StmtCreDtTm", "2023-01-15"},
            {"Details", "false"},
            {"FileName", "ing.sta"},
            {"BookgDt", "2023-01-15"},
            {"ValDt", "2023-01-15"},
            {"CdtDbtInd", "DBIT"},
            {"Amt", "25.50"},
            {"PrtryCd", "01028"},
            {"PrtryIssr", "INGBNL2A"},
            {"RefsEndToEndId", "20230115-ABC123"},
            {"PartyIBAN", "NL91ABNA0417164300"},
            {"PartyBIC", "ABNANL2A"},
            {"PartyNm", "Energie BV"},
            {"PartyAdress", "AMSTERDAM"},
            {"PartyType", "Cdtr"},
            {"Ustrd", "Factuur 2023-001 klant 42"},
            {"AddtlNtryInf",
             "/TRCD/01028/:86:/EREF/20230115-ABC123//CNTP/NL91ABNA0417164300/ABNANL2A/Energie BV/AMSTERDAM//REMI/"
             "USTD//Factuur 2023-001/klant 42/"},
            {"PmtInfId", kNull},
            {"MsgId", kNull}}},
          {{{"NTRYcount", "2"},
            {"BookgDt", "2023-01-16"},
            {"CdtDbtInd", "CRDT"},
            {"Amt", "1500.00"},
            {"PartyIBAN", "NL20RABO0300065264"},
            {"PartyBIC", "RABONL2U"},
            {"PartyNm", "Werkgever NV"},
            {"PartyType", "Dbtr"},
            {"PrtryCd", "00100"},
            {"RefsEndToEndId", "NOTPROVIDED"},
            {"Ustrd", "Salaris januari"}}}},
         {{"NL69INGB0123456789", "PRCD", "1000.00", "EUR", "CRDT", "2023-01-13", "00001/01"},
          {"NL69INGB0123456789", "CLBD", "2474.50", "EUR", "CRDT", "2023-01-16", "00001/01"}}},

        {"rabobank.sta",
         false,
         {"NL02RABO0123456789"},
         {{{{"StmtIBAN", "NL02RABO0123456789"},
            {"StmtCreDtTm", "2023-01-31"},
            {"StmtId", "23001"},
            {"BookgDt", "2023-01-31"},
            {"ValDt", "2023-01-31"},
            {"CdtDbtInd", "DBIT"},
            {"Amt", "120.00"},
            {"PartyIBAN", "NL91ABNA0417164300"},
            {"RefsEndToEndId", "E2E-REF-001"},
            {"PartyNm", "Jansen Verhuur"},
            {"PartyType", "Cdtr"},
            {"Ustrd", "Huur februari "},
            {"PrtryCd", "102"},
            {"PrtryIssr", "RABOBANK"},
            {"PartyBIC", kNull}}},
          {{{"CdtDbtInd", "CRDT"},
            {"Amt", "75.25"},
            {"PartyIBAN", "NL44RABO0123456780"},
            {"PartyNm", "P. de Vries"},
            {"PartyType", "Dbtr"},
            {"Ustrd", "Terugbetaling lunch "},
            {"PrtryCd", "541"}}},
          {{{"CdtDbtInd", "DBIT"},
            {"Amt", "45.99"},
            {"PartyIBAN", "NL39INGB0000001234"},
            {"RefsMndtId", "MANDAAT-77"},
            {"PartyNm", "Telecom BV"},
            {"PartyType", "Cdtr"},
            {"PrvtId", "NL98ZZZ999999990000"},
            {"PrtryTp", "CreditorSchemeIdentification"},
            {"InitgPtyNm", "Telecom Incasso"},
            {"Ustrd", "Abonnement "},
            {"PrtryCd", "064"}}}},
         {{"NL02RABO0123456789", "PRCD", "5000.00", "EUR", "CRDT", "2023-01-30", "23001"},
          {"NL02RABO0123456789", "CLBD", "4909.26", "EUR", "CRDT", "2023-01-31", "23001"}}},

        // Rabobank writes a blank between the account and its currency (":25:NL..IBAN EUR"): the
        // account is stored without it, the same account as in the file without the blank.
        {"rabobank_blank_currency.sta",
         false,
         {"NL02RABO0123456789"},
         {{{{"StmtIBAN", "NL02RABO0123456789"},
            {"StmtCcy", "EUR"},
            {"StmtId", "23002"},
            {"CdtDbtInd", "DBIT"},
            {"Amt", "250.00"},
            {"PartyIBAN", "NL91ABNA0417164300"},
            {"PartyNm", "Jansen Verhuur"}}},
          {{{"StmtIBAN", "NL02RABO0123456789"}, {"CdtDbtInd", "CRDT"}, {"Amt", "10.00"}, {"PartyNm", "P. de Vries"}}}},
         {{"NL02RABO0123456789", "PRCD", "4909.26", "EUR", "CRDT", "2023-02-27", "23002"},
          {"NL02RABO0123456789", "CLBD", "4669.26", "EUR", "CRDT", "2023-02-28", "23002"}}},

        {"abnamro.sta",
         false,
         {"417164300"},
         {{{{"StmtIBAN", "417164300"},
            {"StmtId", "23015/1"},
            {"StmtCreDtTm", ""},
            {"CdtDbtInd", "DBIT"},
            {"Amt", "9.00"},
            {"PrtryCd", "SEPA OVERBOEKING"},
            {"PrtryIssr", "ABNANL2A"},
            {"PartyIBAN", "NL86INGB0002445588"},
            {"PartyBIC", "INGBNL2A"},
            {"PartyNm", "Bakkerij Smit"},
            {"PartyType", "Cdtr"},
            {"Ustrd", "Brood en banket "},
            {"RefsEndToEndId", "NOTPROVIDED"}}},
          {{{"CdtDbtInd", "CRDT"},
            {"Amt", "250.00"},
            {"Ustrd", "BEA   NR:XXX1234   16.01.23/13.45 ALBERT HEIJN 1234,PAS123"},
            {"PartyNm", kNull},
            {"PrtryCd", kNull}}},
          {{{"BookgDt", "2023-01-17"},
            {"Amt", "40.00"},
            {"PrtryCd", "SEPA Incasso algemeen doorlopend"},
            {"PrvtId", "NL12ZZZ123456780000"},
            {"PrtryTp", kNull},  // CSID stands before NAME
            {"PartyNm", "Verzekeraar NV"},
            {"PartyType", "Cdtr"},
            {"RefsMndtId", "POL-2023-9"},
            {"Ustrd", "Premie januari "},
            {"PartyIBAN", "NL13ABNA0123456789"},
            {"PartyBIC", "ABNANL2A"},
            {"RefsEndToEndId", "INC-555"}}}},
         {{"417164300", "PRCD", "3236.28", "EUR", "CRDT", "2023-01-14", "23015/1"},
          {"417164300", "CLBD", "3437.28", "EUR", "CRDT", "2023-01-17", "23015/1"}}},

        {"knab.sta",
         false,
         {"NL77KNAB0123456789"},
         {{{{"StmtCreDtTm", ""},
            {"CdtDbtInd", "CRDT"},
            {"Amt", "150.00"},
            {"PartyIBAN", "NL20INGB0001234567"},
            {"PartyBIC", "INGBNL2A"},
            {"PartyNm", "J. Muller"},
            {"PartyType", "Dbtr"},
            {"Ustrd", "Cadeau verjaardag"},
            {"RefsEndToEndId", "20230201-XYZ"}}},
          {{{"CdtDbtInd", "DBIT"},
            {"Amt", "35.00"},
            {"PartyIBAN", "NL55RABO0111222333"},
            {"PartyNm", "Fietsenmaker Jansen"},
            {"PartyType", "Cdtr"},
            {"Ustrd", "Reparatie fiets"},
            {"PartyBIC", kNull},
            {"AddtlNtryInf", ":86:IBAN: NL55RABO0111222333 Naam: Fietsenmaker JansenOmschrijving: Reparatie fiets"}}}},
         {{"NL77KNAB0123456789", "PRCD", "800.00", "EUR", "CRDT", "2023-01-31", "2/1"},
          {"NL77KNAB0123456789", "CLBD", "915.00", "EUR", "CRDT", "2023-02-02", "2/1"}}},

        {"bunq.sta",
         false,
         {"NL12BUNQ2025123456"},
         {{{{"CdtDbtInd", "DBIT"},
            {"Amt", "12.99"},
            {"PmtInfId", "NL21ZZZ301234560000"},
            {"PartyNm", "Streamdienst BV"},
            {"PartyType", "Cdtr"},
            {"RefsMndtId", "STR-0099"},
            {"Ustrd", "Maandabonnement maart"},
            {"PartyIBAN", "NL10ABNA0555666777"},
            {"RefsEndToEndId", "STR-2023-03"}}},
          {{{"CdtDbtInd", "CRDT"},
            {"Amt", "60.00"},
            {"PrtryCd", "SEPA OVERBOEKING"},
            {"PrtryIssr", kNull},
            {"PartyNm", "Kees de Boer"},
            {"PartyType", "Dbtr"},
            {"Ustrd", "Terug voor concert "}}}},
         {{"NL12BUNQ2025123456", "PRCD", "200.00", "EUR", "CRDT", "2023-02-28", "00003"},
          {"NL12BUNQ2025123456", "CLBD", "247.01", "EUR", "CRDT", "2023-03-02", "00003"}}},

        {"mollie.sta",
         false,
         {"NL55ABNA0123456789"},
         {{{{"CdtDbtInd", "CRDT"},
            {"Amt", "1234.56"},
            {"BookgDt", "2023-04-05"},
            {"ValDt", "2023-04-05"},
            {"PrtryCd", "SETTLEMENT"},
            {"PrtryIssr", "MOLLIE"},
            {"PartyNm", "Stichting Mollie Payments"},
            {"PartyType", "Dbtr"},
            {"Ustrd", "Uitbetaling 2023-04-05 "},
            {"RefsEndToEndId", "st_AbC123"}}},
          {{{"CdtDbtInd", "DBIT"},
            {"Amt", "1.29"},
            {"PrtryCd", "FEES"},
            {"PartyType", kNull},
            {"Ustrd", "Transactiekosten maart "}}}},
         {{"NL55ABNA0123456789", "PRCD", "0.00", "EUR", "CRDT", "2023-04-04", "12"},
          {"NL55ABNA0123456789", "CLBD", "1233.27", "EUR", "CRDT", "2023-04-05", "12"}}},

        {"vanlanschot.sta",
         false,
         {"NL83FVLB0227000001"},
         {{{{"CdtDbtInd", "CRDT"},
            {"Amt", "500.00"},
            {"PrtryIssr", "FVLBNL22A"},
            {"PartyIBAN", "123456789"},
            {"PartyNm", "Oude Rekening Houder"},
            {"Ustrd", "Storting "}}}},
         {{"NL83FVLB0227000001", "PRCD", "150.00", "EUR", "DBIT", "2023-05-09", "45/1"},
          {"NL83FVLB0227000001", "CLBD", "350.00", "EUR", "CRDT", "2023-05-10", "45/1"}}},

        {"asn.sta",
         false,
         {"NL81ASNB0708096810"},
         {{{{"CdtDbtInd", "DBIT"},
            {"Amt", "14.95"},
            {"PartyNm", "Nationale Loterij"},
            {"PartyIBAN", "NL72INGB0004563210"},
            {"Ustrd", "Lot juni 2023 trekking16-06"},
            {"AddtlNtryInf", ":86:NL72INGB0004563210 Nationale LoterijLot juni 2023 trekking16-06"}}},
          {{{"CdtDbtInd", "CRDT"},
            {"Amt", "2500.00"},
            {"PartyNm", "Werkgever B.V."},
            {"PartyIBAN", "NL40RABO0300400500"},
            {"Ustrd", "Salaris juni"}}}},
         {{"NL81ASNB0708096810", "PRCD", "1125.43", "EUR", "CRDT", "2023-06-09", "00160/1"},
          {"NL81ASNB0708096810", "CLBD", "3610.48", "EUR", "CRDT", "2023-06-12", "00160/1"}}},

        {"triodos.sta",
         false,
         {"0390123456"},
         {{{{"StmtIBAN", "0390123456"},
            {"CdtDbtInd", "DBIT"},
            {"Amt", "20.00"},
            {"PartyBIC", "RABONL2U"},
            {"PartyIBAN", "NL44RABO0123456789"},
            {"Ustrd", "Factuur 12345 dank u welref 99"},
            {"AddtlNtryInf", ":86:000>20RABONL2U>21NL44RABO0123456789>22Factuur 12345 >23dank u wel>24ref 99"}}},
          {{{"CdtDbtInd", "CRDT"},
            {"Amt", "30.00"},
            {"PartyBIC", "ABNANL2A"},
            {"PartyIBAN", "NL91ABNA0417164300"},
            {"Ustrd", "Gift"}}}},  // the last line once
         {{"0390123456", "PRCD", "100.00", "EUR", "CRDT", "2023-07-01", "1"},
          {"0390123456", "CLBD", "110.00", "EUR", "CRDT", "2023-07-04", "1"}}},

        {"triodos_iban.sta",
         false,
         {"NL35TRIO0212345678"},
         {{{{"CdtDbtInd", "DBIT"},
            {"Amt", "150.00"},
            {"PrtryCd", "00200"},
            {"PrtryIssr", "INGBNL2A"},
            {"RefsEndToEndId", "TRIO-E2E-1"},
            {"PartyIBAN", "NL69INGB0123456789"},
            {"PartyBIC", "INGBNL2A"},
            {"PartyNm", "Stichting Voedselbank"},
            {"PartyAdress", "DEN HAAG"},
            {"PartyType", "Cdtr"},
            {"Ustrd", "Donatie augustus"}}}},
         {{"NL35TRIO0212345678", "PRCD", "2000.00", "EUR", "CRDT", "2023-08-01", "101/1"},
          {"NL35TRIO0212345678", "CLBD", "1850.00", "EUR", "CRDT", "2023-08-01", "101/1"}}},

        {"ing_althdr.sta",
         false,
         {"NL69INGB0123456789", "FR7630004000031234567890143"},
         {{{{"StmtIBAN", "NL69INGB0123456789"},
            {"StmtCreDtTm", ""},
            {"CdtDbtInd", "CRDT"},
            {"Amt", "10.00"},
            {"RefsEndToEndId", "ALT-1"},
            {"PartyNm", "J. Visser"},
            {"PartyType", "Dbtr"},
            {"Ustrd", "Terug"}}},
          {{{"StmtIBAN", "FR7630004000031234567890143"},
            {"StmtId", "00013"},
            {"CdtDbtInd", "DBIT"},
            {"Amt", "300.00"},
            {"PartyIBAN", "FR7612345000010000000000123"},
            {"PartyBIC", "BNPAFRPPXXX"},
            {"PartyNm", "Agence Immo Paris"},
            {"PartyType", "Cdtr"},
            {"RefsMndtId", "RUM-2023-01"},
            {"PrvtId", "FR12ZZZ123456"},
            {"PrtryTp", "CreditorSchemeIdentification"},
            {"Ustrd", "Loyer septembre ref interne"},
            {"RefsEndToEndId", kNull}}}},
         {{"NL69INGB0123456789", "PRCD", "100.00", "EUR", "CRDT", "2023-09-01", "00012"},
          {"NL69INGB0123456789", "CLBD", "110.00", "EUR", "CRDT", "2023-09-01", "00012"},
          {"FR7630004000031234567890143", "PRCD", "5000.00", "EUR", "CRDT", "2023-09-01", "00013"},
          {"FR7630004000031234567890143", "CLBD", "4700.00", "EUR", "CRDT", "2023-09-02", "00013"}}},

        // The SNS header is the ASN/SNS dialect as well.
        {"sns.sta",
         false,
         {"NL12SNSB0123456789"},
         {{{{"CdtDbtInd", "DBIT"},
            {"Amt", "60.00"},
            {"PartyNm", "Sportclub De Hoeve"},
            {"PartyIBAN", "NL39RABO0300065264"},
            {"Ustrd", "Contributie oktoberlid 7781"}}},
          {{{"CdtDbtInd", "CRDT"},
            {"Amt", "15.25"},
            {"PartyNm", "P. de Wit"},
            {"PartyIBAN", "NL65INGB0007654321"},
            {"Ustrd", "Terugbetaling lunch"}}}},
         {{"NL12SNSB0123456789", "PRCD", "410.00", "EUR", "CRDT", "2023-10-09", "00045/1"},
          {"NL12SNSB0123456789", "CLBD", "365.25", "EUR", "CRDT", "2023-10-11", "00045/1"}}},

        // ING France as the first statement of the file.
        {"ingfrance_first.sta",
         false,
         {"FR7630004000031234567890143"},
         {{{{"StmtIBAN", "FR7630004000031234567890143"},
            {"StmtId", "00021"},
            {"CdtDbtInd", "DBIT"},
            {"Amt", "120.00"},
            {"PartyIBAN", "FR7698765000010000000000456"},
            {"PartyBIC", "SOGEFRPPXXX"},
            {"PartyNm", "Telecom Sud"},
            {"PartyType", "Cdtr"},
            {"RefsMndtId", "RUM-2023-77"},
            {"PrvtId", "FR98ZZZ654321"},
            {"PrtryTp", "CreditorSchemeIdentification"},
            {"Ustrd", "Abonnement octobre ref 10"},
            {"RefsEndToEndId", kNull}}}},
         {{"FR7630004000031234567890143", "PRCD", "2000.00", "EUR", "CRDT", "2023-10-01", "00021"},
          {"FR7630004000031234567890143", "CLBD", "1880.00", "EUR", "CRDT", "2023-10-02", "00021"}}},

        // The keyword form with a BIC and without KENMERK.
        {"keyword_bic_no_kenmerk.sta",
         false,
         {"NL77KNAB0123456789"},
         {{{{"CdtDbtInd", "DBIT"},
            {"Amt", "42.50"},
            {"PartyIBAN", "NL39RABO0300065264"},
            {"PartyBIC", "RABONL2U"},
            {"PartyNm", "Drukkerij Smit"},
            {"PartyType", "Cdtr"},
            {"Ustrd", "Visitekaartjes 250 stuks"},
            {"RefsEndToEndId", kNull}}}},
         {{"NL77KNAB0123456789", "PRCD", "500.00", "EUR", "CRDT", "2023-10-31", "11/1"},
          {"NL77KNAB0123456789", "CLBD", "457.50", "EUR", "CRDT", "2023-11-01", "11/1"}}},

        {"generic.sta",
         false,
         {"10020030/1234567890"},
         {{{{"CdtDbtInd", "DBIT"},  // "D" and the funds code "R"
            {"Amt", "45.00"},
            {"Ustrd", ":86:166?00GUTSCHRIFT?20Miete Maerz?30DEUTDEFF?31DE89370400440532013000?32Max Mustermann"},
            {"PartyNm", kNull}}},
          {{{"CdtDbtInd", "CRDT"}, {"Amt", "12.00"}, {"Ustrd", ":86:Storno"}}},  // reversal of a debit
          {{{"StmtId", "00002/001"},
            {"BookgDt", "2023-12-31"},  // a blank after the tag
            {"ValDt", "2024-01-02"},
            {"CdtDbtInd", "CRDT"},
            {"Amt", "100.00"}}},
          {{{"BookgDt", "2024-01-02"},
            {"ValDt", "2023-12-31"},
            {"CdtDbtInd", "DBIT"},
            {"Amt", "0.01"},
            {"Ustrd", ""},
            {"AddtlNtryInf", ""}}}},
         {{"10020030/1234567890", "PRCD", "1500.00", "EUR", "CRDT", "2023-03-15", "00001/001"},
          {"10020030/1234567890", "CLBD", "1467.00", "EUR", "CRDT", "2023-03-15", "00001/001"},
          {"10020030/1234567890", "PRCD", "1467.00", "EUR", "CRDT", "2023-12-29", "00002/001"},
          {"10020030/1234567890", "CLBD", "1566.99", "EUR", "CRDT", "2024-01-02", "00002/001"}}},

        {"ing.mt942.sta",
         true,
         {"NL69INGB0123456789"},
         {{{{"StmtIBAN", "NL69INGB0123456789"},
            {"StmtCcy", "EUR"},
            {"StmtId", "00042"},
            {"StmtCreDtTm", "2023-10-10T12:00:00+02:00"},  // its ":13D:"
            {"CdtDbtInd", "DBIT"},
            {"Amt", "12.50"},
            {"PartyNm", "Parkeren BV"},
            {"Ustrd", "Parkeren"},
            {"RefsEndToEndId", "MT942-1"}}},
          {{{"CdtDbtInd", "CRDT"}, {"Amt", "99.00"}, {"PartyNm", "Vriend"}, {"Ustrd", "Etentje"}}}},
         {}},

        // MT942 messages without ":90D:"/":90C:", ended by the block trailer or the next ":20:".
        {"ing.mt942_nosummary.sta",
         true,
         {"NL69INGB0123456789", "NL58INGB0987654321", "NL11INGB0000000011"},
         {{{{"StmtIBAN", "NL69INGB0123456789"},
            {"StmtId", "00043"},
            {"StmtCreDtTm", "2023-10-11T12:00:00+02:00"},
            {"Amt", "5.00"},
            {"Ustrd", "Koffie"},
            {"AddtlNtryInf",
             ":86:/EREF/ZONDER-1/CNTP/NL91ABNA0417164300/ABNANL2A/Koffiebar/DELFT//REMI/USTD//Koffie/"}}},
          {{{"StmtIBAN", "NL58INGB0987654321"}, {"StmtId", "00044"}, {"CdtDbtInd", "CRDT"}, {"Ustrd", "Terug"}}},
          {{{"StmtIBAN", "NL58INGB0987654321"},
            {"StmtCreDtTm", "2023-10-12"},
            {"Ustrd", "Kosten"},
            {"AddtlNtryInf", ":86:/EREF/ZONDER-3/CNTP/NL20RABO0300065264/RABONL2U/Buurman/DELFT//REMI/USTD//Kosten/"}}},
          {{{"StmtIBAN", "NL11INGB0000000011"},
            {"StmtId", "00045"},
            {"StmtCreDtTm", "2023-10-13"},
            {"Ustrd", "Laatste"}}}},
         {}},
    };
    // Returning a reference is sound because the static vector lives until the program ends.
    return all;
}

// Joins the shared MT940Test fixture with a DialectCase parameter. WithParamInterface is used
// instead of TestWithParam because the latter brings its own ::testing::Test base, and the fixture
// would then have two. GoogleTest makes a new fixture object for each test and case, so both tests
// below read the file themselves and neither relies on the other having run.
class MT940Dialect : public MT940Test, public ::testing::WithParamInterface<DialectCase> {};

// Reads one file and compares the outcome from the outside in: first the error text and the
// parser's own static results, then the Transactions rows, then the Balansen rows. The size checks
// are fatal because the loops after them index the expected lists with the position of the stored
// row.
TEST_P(MT940Dialect, StoresRowsAndBalances) {
    const DialectCase& c = GetParam();
    // Has to come before everything else here, as it produces the stored rows and the static
    // values that the checks look at.
    read(fixture(c.file), c.mt942);
    // A non-fatal check, so a reported error doesn't hide the row differences that follow and both
    // appear in one run.
    EXPECT_EQ(errorText(), "");
    // sIBANread is static and thus shared by all cases run in one process. An exact match needs it
    // to hold the accounts of this file only, with nothing left from an earlier case.
    EXPECT_EQ(CAMTMT940::sIBANread.get(), c.accounts);

    const auto rows = transactions();
    // Ends the test on a difference. With more stored rows than expected ones, c.rows[i] below
    // would read past the end of the vector; with fewer, missing rows would go unnoticed.
    ASSERT_EQ(rows.size(), c.rows.size());
    // The counter must agree with the number of rows really stored, for example 2 for ing.sta. It
    // is static like sIBANread, so a count carried over from another case would show up here. The
    // cast keeps an unsigned size out of the comparison.
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), static_cast<std::int64_t>(c.rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Walks the expected pairs, not the stored columns. The second row of abnamro.sta lists
        // five columns, so only those five are compared here, besides the fixed checks after the
        // loop.
        for (const auto& [col, value] : c.rows[i].cols) {
            // Catches a column name that the row doesn't have, such as a typing error in the
            // table, and reports it by name. Without this check, at() on the next line would throw
            // instead.
            ASSERT_TRUE(rows[i].count(col)) << col;
            EXPECT_EQ(rows[i].at(col), value) << "row " << i << " column " << col;
        }
        // This and the next three checks hold for every row of every case, so the table doesn't
        // need to repeat them. The expected name has no directory, although the file is read
        // through the path that fixture() gives.
        EXPECT_EQ(rows[i].at("FileName"), c.file);
        EXPECT_EQ(rows[i].at("Details"), "false");
        // The entry number runs on through the whole file and doesn't restart with a new
        // statement. In generic.sta the first entry of the second statement, 00002/001, is row
        // index 2 and must have number 3.
        EXPECT_EQ(rows[i].at("NTRYcount"), std::to_string(i + 1));
        // Both columns must carry the same statement number, so a table row needs to list just one
        // of them.
        EXPECT_EQ(rows[i].at("StmtId"), rows[i].at("StmtElctrncSeqNb"));
    }

    const auto bal = balances();
    // Fatal for the same reason as the row count. The MT942 cases have an empty list, so here they
    // demand that no balance was stored, and the loop below does nothing.
    ASSERT_EQ(bal.size(), c.balances.size());
    for (std::size_t i = 0; i < bal.size(); ++i) {
        // The seven texts are found by position, in the order noted at DialectCase::balances. A
        // shorter list in the table would be indexed past its end, so a new balance line must give
        // all seven.
        const auto& e = c.balances[i];
        EXPECT_EQ(bal[i].at("StmtIBAN"), e[0]) << "balance " << i;
        // PRCD is the opening balance and CLBD the closing one. As the comparison goes by
        // position, each statement's opening balance must come back before its closing balance.
        EXPECT_EQ(bal[i].at("Tp"), e[1]) << "balance " << i;
        EXPECT_EQ(bal[i].at("Amt"), e[2]) << "balance " << i;
        EXPECT_EQ(bal[i].at("Ccy"), e[3]) << "balance " << i;
        // The amount itself is stored without a sign, so an overdrawn balance can be recognised
        // only here: vanlanschot.sta opens with 150.00 and DBIT, which means -150.00.
        EXPECT_EQ(bal[i].at("CdtDbtInd"), e[4]) << "balance " << i;
        EXPECT_EQ(bal[i].at("Dt"), e[5]) << "balance " << i;
        EXPECT_EQ(bal[i].at("StmtId"), e[6]) << "balance " << i;
        // The same expected value as for StmtId, since balances also keep the statement number in
        // both columns.
        EXPECT_EQ(bal[i].at("StmtElctrncSeqNb"), e[6]) << "balance " << i;
        EXPECT_EQ(bal[i].at("FileName"), c.file) << "balance " << i;
    }
}

// Opening balance plus the signed entries of each statement gives its closing balance.
TEST_P(MT940Dialect, EntriesAddUpToTheClosingBalance) {
    // Checks the stored figures against each other instead of against the table. This catches a
    // wrong sign, or an entry tied to the wrong statement, even where an expected row leaves that
    // column out.
    const DialectCase& c = GetParam();
    read(fixture(c.file), c.mt942);
    // Such a file has no opening and closing amounts to compare, so the test can only confirm that
    // none were made up.
    if (c.mt942) {  // MT942 messages carry no balances
        EXPECT_TRUE(balances().empty());
        // Going on would fail at the final check, because a query over an empty Balansen table
        // returns no groups.
        return;
    }
    // Opened after read(), when the rows have been written. Read-only mode makes sure that the
    // check can't alter the data it judges.
    Db db(db_.string(), "", OpenMode::ReadOnly);
    // Gives one result row for each account and statement number. The CASE expressions turn DBIT
    // amounts negative and put the opening balance in column 2 and the closing balance in column
    // 3. The entries are summed in a subquery, not a join: with two balances and two entries, as
    // in ing.sta, a join would give four rows and count everything twice, making 1474.50 into
    // 2949.00. IFNULL turns the NULL that SUM gives for a statement without entries into 0, so its
    // opening and closing balance must then be equal.
    Statement st = db.prepare(
        "SELECT b.StmtIBAN, b.StmtId, "
        " SUM(CASE WHEN b.Tp='PRCD' THEN (CASE WHEN b.CdtDbtInd='CRDT' THEN b.Amt ELSE -b.Amt END) ELSE 0 END), "
        " SUM(CASE WHEN b.Tp='CLBD' THEN (CASE WHEN b.CdtDbtInd='CRDT' THEN b.Amt ELSE -b.Amt END) ELSE 0 END), "
        " (SELECT IFNULL(SUM(CASE WHEN t.CdtDbtInd='CRDT' THEN t.Amt ELSE -t.Amt END), 0) FROM Transactions t "
        "   WHERE t.StmtIBAN = b.StmtIBAN AND t.StmtId = b.StmtId) "
        "FROM Balansen b GROUP BY b.StmtIBAN, b.StmtId");
    // Counts the groups, so that an empty result can be told from one in which all sums are right.
    int statements = 0;
    while (st.step()) {
        ++statements;
        // Columns count from zero: 2 is the opening balance, 4 the sum of the entries and 3 the
        // closing balance. For vanlanschot.sta that is -150.00 + 500.00 = 350.00. The tolerance
        // absorbs the rounding of binary doubles, yet is smaller than a cent, so losing the 0.01
        // entry of generic.sta would still fail. The account and statement number are added to the
        // message to show which group is off.
        EXPECT_NEAR(st.getDouble(2) + st.getDouble(4), st.getDouble(3), 0.001) << st.getText(0) << " " << st.getText(1);
    }
    // Without this check the test would pass when no balances were stored at all, because the loop
    // would then compare nothing.
    EXPECT_GT(statements, 0);
}

// Runs both tests once for each table entry. ValuesIn copies the entries, so GetParam() refers to
// GoogleTest's copies and not to the static table. The lambda replaces the default numbering with
// names, giving for example MT940Files/MT940Dialect.StoresRowsAndBalances/ing_sta, which can be
// used in a test filter.
INSTANTIATE_TEST_SUITE_P(MT940Files, MT940Dialect, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<DialectCase>& param) {
                             // A copy as std::string, since the characters are changed in place
                             // below and the table holds a pointer to a literal.
                             std::string n = param.param.file;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so ing.mt942_nosummary.sta becomes ing_mt942_nosummary_sta.
                             // The cast is needed because std::isalnum is undefined for negative
                             // char values.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             // Names must be unique within the suite. Two files that differ only
                             // in punctuation, such as a.b.sta and a_b.sta, would end up with the
                             // same name and be rejected by GoogleTest, as would the same file
                             // listed twice.
                             return n;
                         });

}  // namespace
