// Date and amount conversion, dialect recognition and the edge cases of the ":86:" families.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>
#include <vector>

#include "readers/mt940/MT940Families.h"
#include "readers/mt940/ReadMT940.h"

using namespace mt940;

namespace {

TEST(MT940Conversion, Dates) {
    struct Case {
        const char* date;
        const char* reference;
        const char* expected;
    };
    const Case cases[] = {
        {"240229", "", "2024-02-29"},  // leap day
        {"000101", "", "2000-01-01"},
        {"991231", "", "2099-12-31"},          // the century is always 20
        {"1231", "2024-01-02", "2023-12-31"},  // December entry, January reference: the year before
        {"0102", "2023-12-30", "2024-01-02"},  // January entry, December reference: the year after
        {"0315", "2024-03-14", "2024-03-15"},
        {"1130", "2024-01-05", "2024-11-30"},  // only December/January moves the year
        {"0229", "2024-02-28", "2024-02-29"},
        {"ABCDEF", "", "20AB-CD-EF"},  // nothing is validated
        {"12345", "2024-05-01", "2024-12-45"},
        {"0315", "", "-03-15"},
        {"1231", "0000-01-02", "-001-12-31"},   // a year that leaves four digits, either way
        {"0102", "9999-12-30", "10000-01-02"},
        {"0102", "0999-12-30", "1000-01-02"},
        {"1231", "2024-1", "2024-12-31"},        // a reference cut short: no month to compare
        {"0102", "20X4-12-30", "0021-01-02"},   // a year that is no number of four digits
    };
    for (const Case& c : cases)
        EXPECT_EQ(sConvDatumMT940(c.date, c.reference), c.expected) << c.date << " " << c.reference;
}

TEST(MT940Conversion, Amounts) {
    const std::pair<const char*, const char*> cases[] = {
        {"1234,5", "1234.50"},
        {"0,01", "0.01"},
        {"100,", "100.00"},
        {"", "0.00"},
        {"12,34N", "12.34"},
        {"1.234,56", "1.23"},
        {"25,5", "25.50"},
        {"0,005", "0.01"},
        {"1,004", "1.00"},
        {"9,995", "10.00"},
        {"-3,1", "-3.10"},
        {"ABC", "0.00"},
        {",5", "0.50"},
        {"007,10", "7.10"},
        {"0,00", "0.00"},
        {"-0,001", "0.00"},
        {"123456789012345678901234,99", "123456789012345678901234.99"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sConvAmntMT940(in), out) << in;
}

TEST(MT940Conversion, AmountsDoNotDependOnTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "nl_NL.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(sConvAmntMT940("1234,5"), "1234.50");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// The tag test and the element cutter read several bytes at once; a byte-by-byte reading is the
// measure, at every place within the eight bytes and with bytes beyond ASCII.
TEST(MT940Conversion, TagTestAsLetterCaseBlindPrefix) {
    const std::string_view lines[] = {"",      ":",     ":6",    ":61",   ":61:",  ":61:x", ":62f:", ":62F:",
                                      ":62f",  ":62G:", ":6 F:", "-}",    "-",     "-} x",  "-]",    "{1:F01",
                                      ":90d:", ":90C:", ":90\xC4", "\xBA" "61:", ":28c:", ":28C1", ":2",    ":86:/X"};
    for (const std::string_view l : lines) {
        EXPECT_EQ(beginsWithTag(l, ":61:"), beginsNoCase(l, ":61:")) << l;
        EXPECT_EQ(beginsWithTag(l, ":62F"), beginsNoCase(l, ":62F")) << l;
        EXPECT_EQ(beginsWithTag(l, ":90D"), beginsNoCase(l, ":90D")) << l;
        EXPECT_EQ(beginsWithTag(l, ":28C"), beginsNoCase(l, ":28C")) << l;
        EXPECT_EQ(beginsWithTag(l, "-}"), beginsNoCase(l, "-}")) << l;
    }
    EXPECT_TRUE(beginsWithTag(":62f:C", ":62F"));
    EXPECT_FALSE(beginsWithTag(":62\xC6:C", ":62F"));  // 'F' with the high bit: no letter
    EXPECT_FALSE(beginsWithTag(":6", ":61:"));
}

TEST(MT940Conversion, ElementsCutAtEverySeparator) {
    const auto byteByByte = [](std::string_view s, char sep) {
        std::vector<std::string_view> out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] == sep) out.push_back(s.substr(start, i - start)), start = i + 1;
        out.push_back(s.substr(start));
        return out;
    };
    std::vector<std::string> texts = {"", "/", "//", "a/b", "/EREF/E1//CNTP/NL91ABNA0417164300/ABNANL2A/Naam/",
                                      "\xAF\x2F\xEF/\x80/\xFF", "||a|"};
    // One or two separators at every place of texts around the length of a word of eight bytes.
    for (std::size_t n = 0; n <= 25; ++n)
        for (std::size_t k = 0; k < n; ++k) {
            std::string t(n, 'x');
            t[k] = '/';
            texts.push_back(t);
            t[n - 1 - (k * 7) % n] = '/';
            texts.push_back(t);
        }
    // Separators at and around the edges of the windows the pieces are looked for in (64 bytes).
    for (const std::size_t n : {63u, 64u, 65u, 127u, 128u, 129u, 200u})
        for (const std::size_t k : {0u, 1u, 15u, 16u, 62u, 63u, 64u, 65u, 127u, 128u, 199u}) {
            if (k >= n) continue;
            std::string t(n, 'x');
            t[k] = '/';
            texts.push_back(t);
            t[n - 1] = '/';
            texts.push_back(t);
            texts.push_back(std::string(k, '/') + std::string(n - k, 'y'));
        }
    std::vector<std::string_view> cut;
    for (const std::string& t : texts)
        for (const char sep : {'/', '|'}) {
            const std::vector<std::string_view> expected = byteByByte(t, sep);
            splitInto(t, sep, cut);
            EXPECT_EQ(cut, expected) << t;
            // One after the other, and nothing after the last.
            Pieces pieces(t, sep);
            std::vector<std::string_view> taken;
            while (pieces.more()) taken.push_back(pieces.next());
            EXPECT_EQ(taken, expected) << t;
            EXPECT_THROW(pieces.next(), MissingPiece) << t;
        }
}

TEST(MT940Dialects, Recognition) {
    struct Case {
        const char* first;
        const char* second;
        int dialect;
    };
    const Case cases[] = {
        {"{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:", ":20:P230115", kIng},
        {"{1:f01ingbnl2abxxx0000000000}", ":20:X", kIng},  // letter case is ignored
        {"?ABNANL2A", "940", kAbnAmro},
        {"ABNANL2", "940", kGeneric},  // fewer than 8 characters
        {":940:", ":20:940S230131", kRabobank},
        {":940: ", ":20:940S230131", kGeneric},  // equality on the untrimmed line
        {"0000 01INGBNL2AXXXX00001", "940 00", kIngAltHeader},
        {"{1:F01KNABNL2HAXXX0000000000}", ":20:X", kKnab},
        {":20:940A230405", ":25:NL55ABNA0123456789", kMollie},
        {"{1:F01FVLBNL22AXXX0000000000}", ":20:X", kVanLanschot},
        {"{1:F01ASNBNL21XXXX0000000000}", ":20:X", kAsnSns},
        {"{1:F01SNSBNL2AXXXX0000000000}", ":20:X", kAsnSns},
        {"F01ASNBNL21", ":20:X", kGeneric},  // not found after the first character
        {":20:1", ":25:TRIODOSBANK/0390123456", kTriodos},
        {":20:940A BUNQNL", ":25:ABNA", kBunq},  // the bunq test comes after the Mollie test
        {":20:1", ":25:NL35TRIO0212345678", kTriodosIban},
        {":20:STARTUMSE", ":25:10020030/1234567890", kGeneric},
    };
    for (const Case& c : cases) EXPECT_EQ(recogniseDialect(c.first, c.second), c.dialect) << c.first;
}

// ---- families, straight on an information text

struct MT940Family : ::testing::Test {
    Row row;
    std::string info;
    void interpret(int dialect, std::string text, const char* mark = "D") {
        info = std::move(text);
        interpretInfo(dialect, info, mark, row);
    }
    std::string col(Col c) const { return row.has(c) ? std::string(row.get(c)) : "<unset>"; }
};

TEST_F(MT940Family, IngValueThatSpellsACodeIsAValue) {
    interpret(kIng, "/PREF/EREF/X/TRCD/123");
    EXPECT_EQ(col(PmtInfId), "EREF");
    EXPECT_EQ(col(RefsEndToEndId), "<unset>");
    EXPECT_EQ(col(PrtryCd), "123");
    EXPECT_EQ(col(PrtryIssr), "INGBNL2A");
}

TEST_F(MT940Family, IngCounterpartyCutShortFallsBackToTheWholeText) {
    interpret(kIng, "/EREF/E1/CNTP/NL91ABNA0417164300/ABNANL2A");
    EXPECT_EQ(col(RefsEndToEndId), "E1");
    EXPECT_EQ(col(PartyIBAN), "NL91ABNA0417164300");
    EXPECT_EQ(col(PartyBIC), "ABNANL2A");
    EXPECT_EQ(col(PartyNm), "<unset>");
    EXPECT_EQ(col(PartyType), "<unset>");
    EXPECT_EQ(col(Ustrd), info);
}

TEST_F(MT940Family, IngRemittanceAsLastElementIsKeptUntrimmed) {
    interpret(kIng, "/REMI/USTD// tekst ", "RC");
    EXPECT_EQ(col(Ustrd), " tekst ");
}

TEST_F(MT940Family, RabobankInitWithoutNameAndEmptyRemittance) {
    interpret(kRabobank, "/INIT//X/NAME/Y/REMI//");
    EXPECT_EQ(col(InitgPtyNm), "<unset>");
    EXPECT_EQ(col(Ustrd), " ");
}

TEST_F(MT940Family, RabobankBenmNearTheEnd) {
    interpret(kRabobank, "/EREF/E/BENM//NAME");
    EXPECT_EQ(col(RefsEndToEndId), "E");
    EXPECT_EQ(col(PartyNm), "<unset>");
    EXPECT_EQ(col(Ustrd), info);
}

TEST_F(MT940Family, RabobankCreditorIdOnlyAfterADebitCounterparty) {
    interpret(kRabobank, "/BENM//NAME/X/CSID/NL98ZZZ", "C");
    EXPECT_EQ(col(PartyType), "Dbtr");
    EXPECT_EQ(col(PrvtId), "NL98ZZZ");
    EXPECT_EQ(col(PrtryTp), "<unset>");
}

TEST_F(MT940Family, AbnCodeAsLastElementSkipsTheKeywords) {
    interpret(kAbnAmro, ":86:/NAME/X/OMSCHRIJVING: y IBAN: z NAAM: w/IBAN");
    EXPECT_EQ(col(PartyNm), "X");
    EXPECT_EQ(col(Ustrd), info);
}

TEST_F(MT940Family, KeywordsInMixedCaseAndAtTheFirstCharacter) {
    interpret(kKnab, ":86:iban: NL01 Naam: Piet Omschrijving: Taart", "C");
    EXPECT_EQ(col(PartyIBAN), "NL01");
    EXPECT_EQ(col(PartyNm), "Piet");
    EXPECT_EQ(col(PartyType), "Dbtr");
    EXPECT_EQ(col(Ustrd), "Taart");

    row.clear();
    interpret(kKnab, "IBAN: NL01 NAAM: Piet OMSCHRIJVING: Taart");  // IBAN: at position 0 is neither
    EXPECT_EQ(col(PartyIBAN), "<unset>");
    EXPECT_EQ(col(Ustrd), "IBAN: NL01 NAAM: Piet OMSCHRIJVING: Taart");

    row.clear();
    interpret(kBunq, ":86:IBAN: NL01 NAAM: Piet zonder omschrijving :86:x");
    EXPECT_EQ(col(Ustrd), "IBAN: NL01 NAAM: Piet zonder omschrijving :86:x");
}

// The keyword form: IBAN, NAAM and OMSCHRIJVING, each with or without BIC and KENMERK; a BIC or
// KENMERK at the very first character is neither there nor missing, so the form does not apply.
TEST_F(MT940Family, KeywordFormWithAndWithoutBicAndKenmerk) {
    struct Case {
        const char* info;
        const char* iban;
        const char* bic;
        const char* name;
        const char* ustrd;
        const char* endToEnd;
    };
    const char* unset = "<unset>";
    const Case cases[] = {
        {":86:IBAN: NL01 BIC: RABONL2U NAAM: Piet OMSCHRIJVING: Taart KENMERK: E1", "NL01", "RABONL2U", "Piet", "Taart",
         "E1"},
        {":86:IBAN: NL01 NAAM: Piet OMSCHRIJVING: Taart KENMERK: E1", "NL01", unset, "Piet", "Taart", "E1"},
        {":86:IBAN: NL01 NAAM: Piet OMSCHRIJVING: Taart", "NL01", unset, "Piet", "Taart", unset},
        {":86:IBAN: NL01 BIC: RABONL2U NAAM: Piet OMSCHRIJVING: Taart", "NL01", "RABONL2U", "Piet", "Taart", unset},
        // Keywords out of order: a value that would end before it starts is empty.
        {":86:NAAM: Piet IBAN: NL01 OMSCHRIJVING: Taart", "", unset, "Piet IBAN: NL01", "Taart", unset},
        {"BIC: X IBAN: NL01 NAAM: Piet OMSCHRIJVING: Taart", unset, unset, unset,
         "BIC: X IBAN: NL01 NAAM: Piet OMSCHRIJVING: Taart", unset},
        {"KENMERK: E IBAN: NL01 NAAM: Piet OMSCHRIJVING: Taart", unset, unset, unset,
         "KENMERK: E IBAN: NL01 NAAM: Piet OMSCHRIJVING: Taart", unset},
    };
    for (const Case& c : cases) {
        row.clear();
        interpret(kKnab, c.info);
        EXPECT_EQ(col(PartyIBAN), c.iban) << c.info;
        EXPECT_EQ(col(PartyBIC), c.bic) << c.info;
        EXPECT_EQ(col(PartyNm), c.name) << c.info;
        EXPECT_EQ(col(PartyType), std::string(c.name) == unset ? unset : "Cdtr") << c.info;
        EXPECT_EQ(col(Ustrd), c.ustrd) << c.info;
        EXPECT_EQ(col(RefsEndToEndId), c.endToEnd) << c.info;
    }
}

// ING's codes in any letter case; an element of four characters that is no code is a value.
TEST_F(MT940Family, IngCodesInAnyLetterCase) {
    interpret(kIng, "/cntp/NL01/BIC1/Piet/Dorp/Trcd/01/pref/P1/marf/M1/ERef/E1/ABCD/remi/ustd//tekst");
    EXPECT_EQ(col(PartyIBAN), "NL01");
    EXPECT_EQ(col(PartyBIC), "BIC1");
    EXPECT_EQ(col(PartyNm), "Piet");
    EXPECT_EQ(col(PartyAdress), "Dorp");
    EXPECT_EQ(col(PartyType), "Cdtr");
    EXPECT_EQ(col(PrtryCd), "01");
    EXPECT_EQ(col(PmtInfId), "P1");
    EXPECT_EQ(col(RefsMndtId), "M1");
    EXPECT_EQ(col(RefsEndToEndId), "E1");
    EXPECT_EQ(col(Ustrd), "tekst");
}

TEST_F(MT940Family, AsnWithoutSupplementaryName) {
    interpret(kAsnSns, "|:86:NL72INGB0004563210 Iemand|   |regel 2");
    EXPECT_EQ(col(PartyIBAN), "NL72INGB0004563210 Iemand");
    EXPECT_EQ(col(Ustrd), "regel 2");
    EXPECT_EQ(info, ":86:NL72INGB0004563210 Iemand   regel 2");
}

TEST_F(MT940Family, TriodosDescriptionKeepsTheLastLineOnce) {
    interpret(kTriodos, "|:86:000|>20BIC1|>21ACC1|>22een>23twee|>24drie");
    EXPECT_EQ(col(PartyBIC), "BIC1");
    EXPECT_EQ(col(PartyIBAN), "ACC1");
    EXPECT_EQ(col(Ustrd), "eentweedrie");

    row.clear();
    interpret(kTriodos, "|:86:000|>20BIC2|>27laatste>28regel");
    EXPECT_EQ(col(Ustrd), "laatsteregel");

    row.clear();
    interpret(kTriodos, "|>20" + std::string(120, 'B'));  // a BIC line alone, longer than 103 characters
    EXPECT_EQ(col(PartyBIC), std::string(100, 'B'));
    EXPECT_EQ(col(Ustrd), std::string(120, 'B'));

    row.clear();
    interpret(kTriodos, "");
    EXPECT_EQ(col(Ustrd), "");
    EXPECT_EQ(col(PartyBIC), "<unset>");
}

TEST_F(MT940Family, IngFranceRemiTooNearTheEnd) {
    interpret(kIngFrance, ":86:/MAR  M-1/REMI/a/b");
    EXPECT_EQ(col(RefsMndtId), "M-1");
    EXPECT_EQ(col(Ustrd), info);
}

TEST_F(MT940Family, IngFranceShortCounterpartyAndUnknownElements) {
    interpret(kIngFrance, ":86:/BE:FR76 123/vrij/EIE/x", "C");
    EXPECT_EQ(col(PartyIBAN), "FR76 123");
    EXPECT_EQ(col(PartyBIC), "");
    EXPECT_EQ(col(PartyNm), "");
    EXPECT_EQ(col(PartyType), "Dbtr");
    EXPECT_EQ(col(Ustrd), " vrij x");
}

TEST_F(MT940Family, GenericKeepsTheWholeText) {
    interpret(kGeneric, ":86:alles/EREF/x");
    EXPECT_EQ(col(Ustrd), ":86:alles/EREF/x");
    EXPECT_EQ(col(RefsEndToEndId), "<unset>");
}

}  // namespace
