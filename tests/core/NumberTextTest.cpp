// The figures of the warnings in the interface language's number form: an exact decimal text is
// grouped and given the language's decimal mark without ever going through a double.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/Globals.h"
#include "core/NumberText.h"
#include "core/TextToolkit.h"

namespace {

using numbertext::groupedDecimal;
using numbertext::signsFor;

TEST(NumberText, AnExactDecimalTakesEachLanguagesSigns) {
    const struct {
        const char* written;
        const char* nl;  // also German
        const char* en;
        const char* fr;  // the thousands sign is a no-break space
    } cases[] = {
        {"3000.00", "3.000,00", "3,000.00", "3\u00a0000,00"},
        {"-1234567.89", "-1.234.567,89", "-1,234,567.89", "-1\u00a0234\u00a0567,89"},
        {"+0.01", "+0,01", "+0.01", "+0,01"},
        {"999.5", "999,5", "999.5", "999,5"},
        {"1000", "1.000", "1,000", "1\u00a0000"},
        {"-0.00001", "-0,00001", "-0.00001", "-0,00001"},  // the decimals as written
        {"100000.12345", "100.000,12345", "100,000.12345", "100\u00a0000,12345"},
        // 18 digits: a double would end this one in ...888 or ...890
        {"1234567890123.45678", "1.234.567.890.123,45678", "1,234,567,890,123.45678",
         "1\u00a0234\u00a0567\u00a0890\u00a0123,45678"},
        {"123456789012345678", "123.456.789.012.345.678", "123,456,789,012,345,678",
         "123\u00a0456\u00a0789\u00a0012\u00a0345\u00a0678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(groupedDecimal(c.written, signsFor("NL")), c.nl);
        EXPECT_EQ(groupedDecimal(c.written, signsFor("DE")), c.nl);
        EXPECT_EQ(groupedDecimal(c.written, signsFor("EN")), c.en);
        EXPECT_EQ(groupedDecimal(c.written, signsFor("FR")), c.fr);
    }
}

// A text that is no plain decimal number is told as it stands.
TEST(NumberText, ATextThatIsNoDecimalStaysAsWritten) {
    for (const char* text : {"", "-", "+", "12,50", "1.2.3", "1e16", "12.", ".5", "abc", "1 000", "--5", "3000.00 EUR"})
        EXPECT_EQ(groupedDecimal(text, signsFor("NL")), text) << text;
}

TEST(NumberText, AmountsDifferencesAndCountsInTheInterfaceLanguage) {
    const std::string saved = DECLenFUNCT::sTaal;
    using texttool::ExactAmount;
    const auto read = texttool::readAmount("98765432109876.4321");  // 18 digits
    ASSERT_TRUE(read);
    const ExactAmount big = read->exact;
    DECLenFUNCT::sTaal = "EN";
    EXPECT_EQ(numbertext::shownAmount(big), "98,765,432,109,876.4321");
    EXPECT_EQ(numbertext::shownAmount(ExactAmount::fromScaled(300000, 2)), "3,000.00");
    EXPECT_EQ(numbertext::shownDifference(ExactAmount::fromScaled(100, 2)), "+1.00");
    EXPECT_EQ(numbertext::shownDifference(ExactAmount{}), "+0.00");
    EXPECT_EQ(numbertext::shownDifference(-big), "-98,765,432,109,876.4321");
    EXPECT_EQ(numbertext::shownCount(1234567), "1,234,567");
    EXPECT_EQ(numbertext::shownCountDifference(-1233), "-1,233");
    EXPECT_EQ(numbertext::shownCountDifference(0), "+0");
    DECLenFUNCT::sTaal = "DE";
    EXPECT_EQ(numbertext::shownAmount(ExactAmount::fromScaled(300000, 2)), "3.000,00");
    EXPECT_EQ(numbertext::shownCountDifference(4000), "+4.000");
    DECLenFUNCT::sTaal = saved;
}

// A number typed into a filter, a range or a search field, in each language's signs. The stored form
// ("0.925") is read in every language; a whole part that begins with a 0 is never a grouped number,
// so "0.925" is not 925 in Dutch or German, and "0,925" is not 925 in English.
TEST(NumberText, ATypedNumberIsReadInTheLanguagesFormOrTheStoredOne) {
    const struct {
        const char* language;
        const char* typed;
        std::optional<double> read;
    } cases[] = {
        {"NL", "1.000", 1000.0},
        {"NL", "1.234,56", 1234.56},
        {"NL", "-12.345.678,9", -12345678.9},
        {"NL", "2000.5", 2000.5},
        {"NL", "0,925", 0.925},
        {"NL", "0.925", 0.925},
        {"NL", "-0.500", -0.5},
        {"NL", "00.125", 0.125},
        {"DE", "0.001", 0.001},
        {"DE", "1.234,5", 1234.5},
        {"EN", "2,000.5", 2000.5},
        {"EN", "0.925", 0.925},
        {"EN", "0,925", std::nullopt},
        {"FR", "1\u00a0234,56", 1234.56},
        {"FR", "1 234,56", 1234.56},
        {"FR", "0 925", std::nullopt},
        {"NL", "1.00", 1.0},
        {"NL", "12,5 EUR", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        const std::optional<double> read = numbertext::typedNumber(c.typed, signsFor(c.language));
        ASSERT_EQ(read.has_value(), c.read.has_value());
        if (c.read) {
            EXPECT_DOUBLE_EQ(*read, *c.read);
        }
    }
}

}  // namespace
