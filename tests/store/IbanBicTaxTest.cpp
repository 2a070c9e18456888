/*
 * Checks three kinds of Dutch payment data: IBANs, the BIC belonging to an IBAN, and tax payment
 * references and assessment numbers. Most tests run a table of cases through a fresh object: they
 * set its public fields or pass a text, call one method and compare the fields it leaves behind,
 * so the side effects count as much as the return values. The BIC lookups differ in that they read
 * static lists, which a load fills from a SQLite table and which grow with each further load. The
 * tax tests work in two steps, first finding a number in free text and then decoding it into its
 * parts. One IBAN test compares the check with a slower second form of it on random texts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "StoreTestSupport.h"
#include "core/Db.h"
#include "store/BICloader.h"
#include "store/BelastingdienstCHECKS.h"
#include "store/IBANclass.h"

using namespace storetest;

namespace {

// ---------------------------------------------------------------- IBAN

TEST(Iban, Validity) {
    // One text with the expected verdict and the country code the check leaves behind.
    struct Case {
        const char* iban;
        bool valid;
        const char* country;
    };
    // The required check digits are 98 minus a remainder of 0 to 96, so they run from 2 to 98 and
    // "00" can never hold. The empty text and "N" pin that texts too short for a country code or
    // check digits are rejected without reading past their end.
    const std::vector<Case> cases = {
        {"NL31ABCD0000000987", true, "NL"},
        {"NL91ABNA0417164300", true, "NL"},
        {"BE68539007547034", true, "BE"},
        {"DE89370400440532013000", true, "DE"},
        {"GB82WEST12345698765432", true, "GB"},
        {"NL92ABNA0417164300", false, "NL"},      // check digits off by one
        {"nl31abcd0000000987", false, "nl"},      // lower case letters do not count as capitals
        {"NL31 ABCD 0000 0009 87", false, "NL"},  // blanks enter the check
        {"NL00ABCD0000000987", false, "NL"},
        {"", false, ""},
        {"N", false, "N"},
        {"NLxx", false, "NL"},
    };
    for (const auto& c : cases) {
        IBANclass iban;
        iban.sIBAN = c.iban;
        // bIBANvalid() also fills sCountryISO, so it must run before the next line. It does so for
        // rejected texts too, with the first two characters as they stand: "nl" stays lower case
        // and "N" stays one character.
        EXPECT_EQ(iban.bIBANvalid(), c.valid) << c.iban;
        EXPECT_EQ(iban.sCountryISO, c.country) << c.iban;
    }
}

// The check as it was first written (the digit text built in full, then its remainder) against the
// check without that text, on random texts: valid IBANs with one character changed, lower case,
// blanks, signs and numbers in the check digits, bytes below '0' and above 'z', and texts past 104
// characters (the check reads at most 100 after the check digits).
TEST(Iban, CheckEqualsTheDigitTextForm) {
    // The reference form of the check. It shares no code with IBANclass, so a mistake in one does
    // not hide in the other; a change to the rule has to be made in both.
    auto literal = [](const std::string& iban) {
        // Reads a number the lenient way: blanks are skipped, one sign is accepted, and reading
        // stops at the first character that is not a digit. So " 7" gives 7, "-3" gives -3 and
        // "AB" gives 0.
        auto leading = [](std::string_view text) -> std::int64_t {
            std::size_t i = 0;
            while (i < text.size() && text[i] == ' ') ++i;
            bool negative = false;
            if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
            std::int64_t value = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
            return negative ? -value : value;
        };
        // The lengths are tested before cutting because substr throws when its start lies past the
        // end of the text.
        const std::string country = iban.substr(0, std::min<std::size_t>(2, iban.size()));
        const std::int64_t k = iban.size() > 2 ? leading(iban.substr(2, 2)) : 0;
        // The country moves behind the account part and "00" takes the place of the check digits.
        // For NL31ABCD0000000987 this gives "ABCD0000000987NL00".
        const std::string t = (iban.size() > 4 ? iban.substr(4, 100) : std::string()) + country + "00";
        std::string digits;
        for (const char ch : t) {
            // Without this cast, bytes from 0x80 up would be negative where char is signed and
            // would give other digits.
            const auto c = static_cast<unsigned char>(ch);
            // A capital becomes two digits, A = 10 up to Z = 35. Other bytes follow the same
            // subtraction: 'z' gives 67, 0xC3 gives 140 with three digits, and a blank gives
            // "-23".
            digits += c >= '0' && c <= '9' ? std::string(1, ch) : std::to_string(static_cast<int>(c) - 55);
        }
        std::int64_t r = 0;
        // Taking the remainder digit by digit keeps the value small however long the text is. A
        // minus sign from a byte below '7' that is not a digit counts as a digit 0, so a blank
        // adds the digits 0, 2, 3.
        for (const char c : digits) r = (r * 10 + (c >= '0' && c <= '9' ? c - '0' : 0)) % 97;
        // For NL31ABCD0000000987 the digits are 10111213 0000000987 2321 00, with remainder 67,
        // and 98 - 67 = 31 equals the check digits.
        return 98 - r == k;
    };
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(97);
    const std::string valid[] = {"NL91ABNA0417164300", "BE68539007547034", "DE89370400440532013000",
                                 "GB82WEST12345698765432"};
    const std::string odd = " +-09AZaz.\x01\x7F\x80\xC3\xFF";
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string iban = valid[rng() % 4];
        // A quarter of the texts stay valid, a quarter get one character replaced, a quarter are
        // cut to a random length (possibly the full one), and the rest are built from odd
        // characters alone, up to 119 long.
        switch (rng() % 4) {
            case 0: break;
            case 1: iban[rng() % iban.size()] = odd[rng() % odd.size()]; break;
            case 2: iban.resize(rng() % (iban.size() + 1)); break;
            default:
                iban.clear();
                for (unsigned n = rng() % 120; n > 0; --n) iban += odd[rng() % odd.size()];
        }
        // Puts a blank or a sign into the check digits to exercise the lenient number reading. -3
        // can never match, as the required value is at least 2, while " 7" matches where 7 is
        // required. replace() needs the four characters tested for here.
        if (rng() % 8 == 0 && iban.size() >= 4) iban.replace(2, 2, rng() % 2 ? " 7" : "-3");
        IBANclass check;
        check.sIBAN = iban;
        const bool expected = literal(iban);
        accepted += expected;
        ASSERT_EQ(check.bIBANvalid(), expected) << iban;
        ASSERT_EQ(IBANclass::checkHolds(iban), expected) << iban;
    }
    // Guards the comparison itself: if nearly all texts were rejected, two forms that always
    // answer false would agree too. About 4,400 of the 20,000 texts are expected to stay untouched
    // and valid.
    EXPECT_GT(accepted, 1000);
}

TEST(Iban, SearchInFreeText) {
    struct Case {
        const char* name;
        std::string text;
        const char* found;
    };
    // Blanks and line ends inside a number are skipped, but a tab breaks it. The country fixes the
    // length, so "EXTRA" behind 18 characters does no harm and a 16-character NL number is not
    // found. After a rejected candidate the search must go on inside it: in NL99NL91... the real
    // number starts four characters later, and skipping the whole candidate would lose it.
    const std::vector<Case> cases = {
        {"plain", "Betaling aan NL91ABNA0417164300 voor huur", "NL91ABNA0417164300"},
        {"grouped", "IBAN: NL31 ABCD 0000 0009 87 dank u", "NL31ABCD0000000987"},
        {"over two lines", "rekening NL91ABNA04\r\n17164300 einde", "NL91ABNA0417164300"},
        {"split by a tab", "rekening NL91ABNA04\t17164300", ""},
        {"text right after it", "NL91ABNA0417164300EXTRA", "NL91ABNA0417164300"},
        {"reference pair not in the table first", "ref AB12 then BE68539007547034", "BE68539007547034"},
        {"candidate inside a rejected one", "NL99NL91ABNA0417164300", "NL91ABNA0417164300"},
        {"runs past the end", "NL91ABNA04171643", ""},
        {"lower case is not valid", "nl91abna0417164300", ""},
        {"nothing", "geen rekeningnummer hier", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        IBANclass iban;
        // A leftover value shows that the search overwrites sIBAN even when it finds nothing.
        iban.sIBAN = "stale";
        EXPECT_EQ(iban.sZoekIBAN(c.text), c.found) << c.name;
        EXPECT_EQ(iban.sIBAN, c.found) << c.name;
    }
}

TEST(Iban, LengthsReadableFormAndDutchCalculation) {
    // The length lookup ignores case, unlike the validity check, and answers 0 for a country it
    // does not know.
    EXPECT_EQ(IBANclass::iBepaalIBANLengte("NL"), 18);
    EXPECT_EQ(IBANclass::iBepaalIBANLengte("nl"), 18);
    EXPECT_EQ(IBANclass::iBepaalIBANLengte("MT"), 31);
    EXPECT_EQ(IBANclass::iBepaalIBANLengte("XX"), 0);

    IBANclass iban;
    EXPECT_EQ(iban.FormatIBANReadable("NL91ABNA0417164300"), "NL91 ABNA 0417 1643 00");
    EXPECT_EQ(iban.FormatIBANReadable("NL91 ABNA0417 164300"), "NL91 ABNA 0417 1643 00");
    EXPECT_EQ(iban.FormatIBANReadable("nl91abna"), "nl91 abna");
    EXPECT_EQ(iban.FormatIBANReadable(""), "");

    struct Case {
        const char* country;
        const char* bban;
        const char* bic;
        const char* iban;  // expected sIBAN afterwards ("" = unchanged from "before")
    };
    // For NL the account is padded with zeros to ten digits behind the first four characters of
    // the BIC, and the check digits are padded to two: account 115 has remainder 94, and 98 - 94 =
    // 4 is written "04". Another country or an empty BIC leaves sIBAN alone.
    const std::vector<Case> cases = {
        {"NL", "987", "ABCDNL2A", "NL31ABCD0000000987"},
        {"NL", "115", "ABCDNL2A", "NL04ABCD0000000115"},
        {"NL", "123456789012", "ABCDNL2A", nullptr},
        {"BE", "987", "ABCDNL2A", "before"},
        {"NL", "987", "", "before"},
    };
    for (const auto& c : cases) {
        IBANclass x;
        x.sIBAN = "before";
        x.sCountryISO = c.country;
        x.sBBAN = c.bban;
        x.sBIC = c.bic;
        x.calcIBAN();
        // A null iban marks the account of twelve digits, for which only the part after the check
        // digits is compared.
        if (c.iban) {
            EXPECT_EQ(x.sIBAN, c.iban) << c.bban;
        } else {
            EXPECT_EQ(x.sIBAN.substr(4), "ABCD123456789012");  // long account used unpadded
        }
        // Where calcIBAN() built a number, its own check must accept it. That includes the
        // twelve-digit account, whose IBAN has 20 characters: the check does not look at the
        // length.
        if (std::string(c.country) == "NL" && *c.bic) {
            EXPECT_TRUE(x.bIBANvalid()) << x.sIBAN;
        }
    }
}

// ---------------------------------------------------------------- BIC

class Bic : public ::testing::Test {
protected:
    // The lists are static and outlive a test, and loading adds to them. Without clearing before
    // and after, rows of one test would turn up in the counts and lookups of the next.
    void SetUp() override { BICloader::clear(); }
    void TearDown() override { BICloader::clear(); }
    // Writes a small reference table whose rows are deliberately out of Search order, with one
    // duplicate code and one row without a BIC. The connection is closed on return, before a test
    // loads the file.
    std::filesystem::path smallTable() {
        auto file = dir / "biccodes.db";
        Db db(file.string(), "", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE biccodes (ID INTEGER, Land TEXT, BIC TEXT, Banknaam TEXT, Search TEXT)");
        db.exec(
            "INSERT INTO biccodes VALUES "
            "(1, 'NL', 'ABCDNL2A', 'Bank A', 'NLABCD'),"
            "(2, 'BE', 'GKCCBEBB', 'Belfius', 'BE539'),"
            "(3, 'NL', 'SECONDXX', 'Later row, same code', 'NLABCD'),"
            "(4, 'BE', NULL, 'Onbeschikbaar', 'BE000'),"
            "(5, 'NL', 'SHORTNL2', 'Short', 'NL12')");
        return file;
    }
    TempDir dir;
};

TEST_F(Bic, Lookups) {
    const auto table = smallTable();
    BICloader::OpenBICcodesLIST(table);
    ASSERT_EQ(BICloader::sBICCODE.size(), 5u);
    // Ordered by Search: NL12 < NLABCD.
    EXPECT_EQ(BICloader::sBICSEARCHCODE.front(), "BE000");
    struct Case {
        const char* iban;
        const char* bic;
    };
    // The search code is the country plus the characters after the check digits, four for NL and
    // three for BE: BE68539007547034 gives "BE539". The check digits themselves play no part in
    // the lookup.
    const std::vector<Case> cases = {
        {"NL12ABCD0123456789", "ABCDNL2A"},  // first row of that search code wins
        {"BE68539007547034", "GKCCBEBB"},
        {"BE00000000000000", ""},  // row without BIC
        {"DE89370400440532013000", ""},
        {"FR1420041010050500013M02606", ""},
        {"NL12 ABCD 0123 4567 89", ""},  // grouped: search code "NL ABC"
        {"NL9912", "SHORTNL2"},          // short IBAN: only the characters that exist
        {"NL12ZZZZ0123456789", ""},
        {"", ""},
        {"nl12abcd0123456789", "ABCDNL2A"},  // codes compare case-insensitively
    };
    for (const auto& c : cases) EXPECT_EQ(BICloader::sBICcodeGET(c.iban), c.bic) << c.iban;

    // A second load doubles the lists and answers the same.
    BICloader::OpenBICcodesLIST(table);
    EXPECT_EQ(BICloader::sBICCODE.size(), 10u);
    // The bank names must grow along with the BICs, since the lists belong together by position.
    EXPECT_EQ(BICloader::sBICBANKNAME.size(), 10u);
    for (const auto& c : cases) EXPECT_EQ(BICloader::sBICcodeGET(c.iban), c.bic) << c.iban;
}

TEST_F(Bic, MissingOrBrokenReferenceLoadsNothing) {
    BICloader::OpenBICcodesLIST(dir / "absent.db");
    EXPECT_TRUE(BICloader::sBICCODE.empty());
    auto wrong = dir / "wrong.db";
    {
        Db db(wrong.string(), "", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE other (x TEXT)");
    }
    BICloader::OpenBICcodesLIST(wrong);
    auto narrow = dir / "narrow.db";
    {
        Db db(narrow.string(), "", OpenMode::CreateReadWrite);
        // This table has a row that would match the lookup below, but it lacks the other columns.
        // An empty answer therefore shows that the row was not taken over, and the loader must
        // report none of these files by throwing.
        db.exec("CREATE TABLE biccodes (Search TEXT, BIC TEXT)");
        db.exec("INSERT INTO biccodes VALUES ('NLABCD', 'X')");
    }
    BICloader::OpenBICcodesLIST(narrow);
    EXPECT_TRUE(BICloader::sBICCODE.empty());
    EXPECT_EQ(BICloader::sBICcodeGET("NL12ABCD0123456789"), "");
}

TEST_F(Bic, BuiltFromTheTextSource) {
    auto csv = dir / "bic.csv";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read. The lines cover CRLF endings, a quoted name containing a comma and an
    // empty BIC.
    std::ofstream(csv) << "Land,Bankcode,BIC,Banknaam\r\n"
                          "NL,ABNA,ABNANL2A,ABN AMRO BANK N.V.\r\n"
                          "NL,BINK,BINKNL21,\"BINCKBANK, PROF\"\r\n"
                          "BE,539,,Onbeschikbaar\r\n";
    auto out = dir / "biccodes.db";
    BICloader::buildBicCodesDb(csv, out);
    BICloader::OpenBICcodesLIST(out);
    EXPECT_EQ(BICloader::sBICcodeGET("NL91ABNA0417164300"), "ABNANL2A");
    EXPECT_EQ(BICloader::sBICcodeGET("NL00BINK0000000000"), "BINKNL21");
    EXPECT_EQ(BICloader::sBICcodeGET("BE68539007547034"), "");
    // The row without a BIC is kept. It comes first because BE539 sorts before NLABNA and NLBINK,
    // which puts the quoted name at index 2.
    ASSERT_EQ(BICloader::sBICBANKNAME.size(), 3u);
    EXPECT_EQ(BICloader::sBICBANKNAME[0], "Onbeschikbaar");
    EXPECT_EQ(BICloader::sBICBANKNAME[2], "BINCKBANK, PROF");

    std::ofstream(dir / "bad.csv") << "Wrong,Header\n";
    EXPECT_THROW(BICloader::buildBicCodesDb(dir / "bad.csv", dir / "bad.db"), std::runtime_error);
}

TEST_F(Bic, ShippedSourceCoversBothCountries) {
    auto csv = std::filesystem::path(KV_SOURCE_DIR) / "resources" / "bank_bic_nl_be.csv";
    auto out = dir / "biccodes.db";
    BICloader::buildBicCodesDb(csv, out);
    BICloader::OpenBICcodesLIST(out);
    // A lower bound rather than an exact count, so the source can gain or lose some rows while a
    // largely unread file still fails.
    EXPECT_GT(BICloader::sBICCODE.size(), 800u);
    EXPECT_EQ(BICloader::sBICcodeGET("NL91ABNA0417164300"), "ABNANL2A");
    EXPECT_EQ(BICloader::sBICcodeGET("BE71096123456769"), "GKCCBEBB");
}

// ---------------------------------------------------------------- tax references

TEST(Tax, SearchPicksTheRightKindOfNumber) {
    struct Case {
        const char* name;
        const char* text;
        bool payment;
        bool assessment;
        const char* value;  // the payment reference or assessment number found
    };
    // A payment reference is looked for first and, when found, hides an assessment number in the
    // same text. Dots are removed from the result, but blanks between groups stay until decoding.
    // A number with seven or eight digits before the letter is filled up to nine with leading
    // zeros.
    const std::vector<Case> cases = {
        {"payment wins over assessment", "aanslag 876543219B014210 kenmerk 1876543216400210", true, false,
         "1876543216400210"},
        {"dotted payment reference", "Kenmerk 1876.5432.1640.0210", true, false, "1876543216400210"},
        {"grouped payment reference", "Kenmerk 1876 5432 1640 0210.", true, false, "1876 5432 1640 0210"},
        {"assessment with 7 digits after the letter", "ref 876543219B0142101", false, true, "876543219B0142101"},
        {"assessment with 6 digits", "ref 876543219B014210", false, true, "876543219B014210"},
        {"assessment with 2 digits", "ref 876543219M25 mrb", false, true, "876543219M25"},
        {"eight digits before the letter", "76543219B014210", false, true, "076543219B014210"},
        {"seven digits before the letter", "6543219H25", false, true, "006543219H25"},
        {"nothing", "geen nummer 12345", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BelastingdienstCHECKS b;
        // The marker shows that a search writes just the field of the kind it found and leaves the
        // other as it was.
        b.sBELDaanslagnummer = "untouched";
        b.sBELDbetaalkenmerk = "untouched";
        b.ZoekBelastingNummerInSTRING(c.text);
        EXPECT_EQ(b.bFoundBetaalkenmerk, c.payment);
        EXPECT_EQ(b.bFoundAanslagnummer, c.assessment);
        if (c.payment) {
            EXPECT_EQ(b.sBELDbetaalkenmerk, c.value);
            EXPECT_EQ(b.sBELDaanslagnummer, "untouched");
        } else if (c.assessment) {
            EXPECT_EQ(b.sBELDaanslagnummer, c.value);
            EXPECT_EQ(b.sBELDbetaalkenmerk, "untouched");
        } else {
            EXPECT_EQ(b.sBELDaanslagnummer, "untouched");
            EXPECT_EQ(b.sBELDbetaalkenmerk, "untouched");
        }
    }
}

// The decoded fields as one value, so that a case can state them in one list. The initialisers go
// by position and ten of them are strings: a changed order here must be followed in fields() and
// in the case tables, as the compiler will not notice.
struct Decoded {
    std::string soort, naam, bsn, belNR, jaar, periodeType, periode, periodeNaam, aanslag, volgnr;
    bool error;
};

Decoded fields(const BelastingdienstCHECKS& b) {
    return {b.sBELDsoortBEL,      b.sBELDsoortBELnaam, b.sBELDbsn,     b.sBELDbelNR,
            b.sBELDbelJaar,       b.sBELDperiodeType,  b.sBELDperiode, b.sBELDperiodeNaam,
            b.sBELDaanslagnummer, b.sBELDvolgnr,       b.bBELDerror};
}

// Compares field by field so that a failure names the field; the callers' SCOPED_TRACE adds the
// number being decoded.
void expectDecoded(const Decoded& got, const Decoded& want) {
    EXPECT_EQ(got.soort, want.soort);
    EXPECT_EQ(got.naam, want.naam);
    EXPECT_EQ(got.bsn, want.bsn);
    EXPECT_EQ(got.belNR, want.belNR);
    EXPECT_EQ(got.jaar, want.jaar);
    EXPECT_EQ(got.periodeType, want.periodeType);
    EXPECT_EQ(got.periode, want.periode);
    EXPECT_EQ(got.periodeNaam, want.periodeNaam);
    EXPECT_EQ(got.aanslag, want.aanslag);
    EXPECT_EQ(got.volgnr, want.volgnr);
    EXPECT_EQ(got.error, want.error);
}

TEST(Tax, PaymentReferences) {
    struct Case {
        const char* reference;
        Decoded want;
    };
    // In 1876543216400210 the first digit is the check digit, 87654321 the fiscal part, 6 the kind
    // (L), 4 the year (2024 or 2014), 00 the suffix and 210 the period. The ninth fiscal digit is
    // calculated: 8*9 + 7*8 + 6*7 + 5*6 + 4*5 + 3*4 + 2*3 + 1*2 = 240, remainder 9 by 11, giving
    // 876543219. A remainder of 10 has no digit, so the number stays at eight digits and the error
    // is set. Kind 7 takes its year one position later.
    const std::vector<Case> cases = {
        {"1876543216400210",
         {"L", "Loonbelasting", "876543219", "876543219L00", "2024 (2014)", "K", "01", "Kwartaal", "", "", false}},
        {"1876.5432.1640.0210",
         {"L", "Loonbelasting", "876543219", "876543219L00", "2024 (2014)", "K", "01", "Kwartaal", "", "", false}},
        {"3876543217030003",
         {"H", "Inkomstenbelasting", "876543219", "876543219H3", "2023 (2013)", "", "00", "voorlopige",
          "876543219H3003", "3", false}},
        {"3876543217030000",
         {"H", "Inkomstenbelasting", "876543219", "876543219H0", "2023 (2013)", "", "00", "definitieve",
          "876543219H3000", "0", false}},
        {"3876543217030007",
         {"H", "Inkomstenbelasting", "876543219", "876543219H7", "2023 (2013)", "", "00", "definitieve",
          "876543219H3007", "7", false}},
        {"1876543218412341",
         {"V", "Vennootschapsbelasting", "**876543*", "**876543*V1", "2022 (2012)", "M", "12", "Maand",
          "**876543*V201234", "", false}},
        {"1876543212400000",
         {"M", "Motorrijtuigenbelasting", "876543219", "876543219M00", "202 (201)", "", "00", "", "", "", false}},
        {"1000000050100210",  // fiscal part 00000005: weighted sum 10, no control digit
         {"A", "Loonbelasting naheffing", "00000005", "00000005A00", "2021 (2011)", "K", "01", "Kwartaal", "", "",
          true}},
        {"1876543211507710",
         {"B", "Omzetbelasting", "876543219", "876543219B07", "2025 (2015)", "W", "01", "Week", "", "", false}},
        {"1876543215300011",
         {"F", "Omzetbelasting naheffing", "876543219", "876543219F00", "2023 (2013)", "M", "01", "Maand", "", "",
          false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        BelastingdienstCHECKS b;
        b.sBELDbetaalkenmerk = c.reference;
        b.BELASTINGvanBetaalkenmerk();
        expectDecoded(fields(b), c.want);
    }
}

TEST(Tax, GroupedPaymentReferenceDecodesLikeTheDottedOne) {
    // The dotted form serves as the expected result, so this test pins equality between the forms
    // and not the decoded values, which the test above covers.
    BelastingdienstCHECKS dotted;
    dotted.ZoekBelastingNummerInSTRING("1876.5432.1640.0210");
    dotted.BELASTINGvanBetaalkenmerk();
    for (const char* text :
         {"1876 5432 1640 0210", "kenmerk\n1876\t5432\t1640\t0210 betalen", "1876\n5432 1640 0210"}) {
        SCOPED_TRACE(text);
        BelastingdienstCHECKS grouped;
        grouped.ZoekBelastingNummerInSTRING(text);
        // Stops here when nothing was found, as decoding would then work on an empty reference.
        ASSERT_TRUE(grouped.bFoundBetaalkenmerk);
        grouped.BELASTINGvanBetaalkenmerk();
        expectDecoded(fields(grouped), fields(dotted));
        // Decoding also writes the reference back without its separators.
        EXPECT_EQ(grouped.sBELDbetaalkenmerk, "1876543216400210");
    }
}

TEST(Tax, AssessmentNumbers) {
    struct Case {
        const char* number;
        Decoded want;
    };
    // What follows the letter is read by kind. In B014210 the second and third digits give the
    // suffix 14, the third also the year 2024, and 210 the period. In M25 the year is the last
    // digit, in U61 the first. D has no name and no year digit, so the year stays at the stem "202
    // (201)". The name for H is longer here than in a payment reference.
    const std::vector<Case> cases = {
        {"876543219B014210",
         {"B", "Omzetbelasting", "876543219", "876543219B14", "2024 (2014)", "K", "01", "Kwartaal", "876543219B014210",
          "", false}},
        {"876543219M25",
         {"M", "Motorrijtuigenbelasting", "876543219", "876543219M", "2025 (2015)", "", "00", "", "876543219M25", "",
          false}},
        {"876543219U61",
         {"U", "Motorrijtuigenbelasting", "876543219", "876543219U1", "2026 (2016)", "", "00", "", "876543219U61", "",
          false}},
        {"876543219D01", {"D", "", "876543219", "876543219D1", "202 (201)", "", "00", "", "876543219D01", "", false}},
        {"876543219H0230100",
         {"H", "Inkomstenbelasting / premie volksverzekering", "876543219", "876543219H23", "2023 (2013)", "M", "01",
          "Maand", "876543219H0230100", "", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        BelastingdienstCHECKS b;
        b.sBELDaanslagnummer = c.number;
        b.BELASTINGvanAanslagnummer();
        expectDecoded(fields(b), c.want);
    }
}

TEST(Tax, CheckDigits) {
    BelastingdienstCHECKS b;
    // The check digit is 11 minus the remainder of a weighted sum, with weight 2 for the last
    // digit. A final 1 gives 11 - 2 = 9 and a final 5 gives 11 - 10 = 1. A final 6 sums to 12,
    // remainder 1, and the resulting 10 is written as 1; a sum of 0 gives 11, written as 0. Input
    // that is not exactly 15 digits answers "ERR".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"876543216400210", "1876543216400210"},
        {"000000000000001", "9000000000000001"},
        {"000000000000005", "1000000000000005"},
        {"000000000000006", "1000000000000006"},
        {"000000000000000", "0000000000000000"},
        {"00000000000000", "ERR"},
        {"00000000000000X", "ERR"},
        {"", "ERR"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(b.CalculateBetaalkenmerk(in), out) << in;

    const std::vector<std::pair<std::string, bool>> validity = {{"1876543216400210", true},
                                                                {"2876543216400210", false},
                                                                {"187654321640021", false},
                                                                {"1876 5432 1640 02", false},
                                                                {"0000000000000000", true}};
    for (const auto& [reference, valid] : validity) {
        b.sBELDbetaalkenmerk = reference;
        EXPECT_EQ(b.bCHECKbetaalkenmerkGELDIG(), valid) << reference;
    }
    b.CalculateMissingDigits();  // writes to the debug log only
}

TEST(Tax, PeriodCodes) {
    struct Case {
        const char* code;  // positions 14-16 of a kind-0 payment reference
        const char* type;
        const char* period;
        const char* name;
    };
    // The first two digits of the code choose the period: up to 12 is a month, quarters start at
    // 21, 24, 27 and 30 (22 still falls in the first), 40 is the year and 71 is week 1.
    const std::vector<Case> cases = {
        {"210", "K", "01", "Kwartaal"}, {"240", "K", "02", "Kwartaal"}, {"270", "K", "03", "Kwartaal"},
        {"300", "K", "04", "Kwartaal"}, {"220", "K", "01", "Kwartaal"}, {"400", "Y", "01", "Jaar"},
        {"710", "W", "01", "Week"},     {"120", "M", "12", "Maand"},    {"500", "", "00", "previous"},
        {"600", "", "00", "previous"},  {"900", "", "00", "previous"},
    };
    for (const auto& c : cases) {
        BelastingdienstCHECKS b;
        // The codes 500, 600 and 900 reset type and period but do not write the name, so an
        // earlier value remains. This marker makes that visible.
        b.sBELDperiodeNaam = "previous";
        b.sBELDbetaalkenmerk = std::string("1876543210400") + c.code;
        b.BELASTINGvanBetaalkenmerk();
        EXPECT_EQ(b.sBELDperiodeType, c.type) << c.code;
        EXPECT_EQ(b.sBELDperiode, c.period) << c.code;
        EXPECT_EQ(b.sBELDperiodeNaam, c.name) << c.code;
    }
}

}  // namespace
