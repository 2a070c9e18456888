// A text bound as the number sqlNumberOfText gives must be stored exactly as SQLite stores the text
// itself in a column of REAL or INTEGER affinity: same storage class, same bits. Compared on a
// table of awkward cases and on many random amounts, through a real table.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/Db.h"
#include "core/SqlNumber.h"

namespace {

struct Stored {
    int type = 0;
    std::uint64_t bits = 0;
    std::int64_t whole = 0;
    std::string text;
};

Stored read(Statement& st, int column) {
    Stored s;
    s.type = st.columnType(column);
    if (s.type == 1) s.whole = st.getInt64(column);
    if (s.type == 2) {
        const double d = st.getDouble(column);
        std::memcpy(&s.bits, &d, sizeof d);
    }
    if (s.type == 3) s.text = st.getText(column);
    return s;
}

// Stores every text once as text and once as sqlNumberOfText's number (where it gives one) in
// columns of REAL and INTEGER affinity, and checks that the stored values are the same. Answers how
// many texts were bound as numbers.
int compareAll(const std::vector<std::string>& texts) {
    kvtest::TempDir dir("kv-sqlnumber");
    Db db((dir / "n.sqlite").string(), "", OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE t (k INTEGER, rt REAL, rn REAL, it INTEGER, inum INTEGER)");
    db.exec("BEGIN");
    Statement ins = db.prepare("INSERT INTO t (k, rt, rn, it, inum) VALUES (?, ?, ?, ?, ?)");
    int numbers = 0;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string& text = texts[k];
        ins.bind(1, static_cast<std::int64_t>(k)).bind(2, text).bind(4, text);
        if (const auto n = sqlNumberOfText(text)) {
            ins.bind(3, *n).bind(5, *n);
            ++numbers;
        } else {
            ins.bind(3, text).bind(5, text);
        }
        ins.run();
        ins.reset();
    }
    db.exec("COMMIT");
    Statement st = db.prepare("SELECT k, rt, rn, it, inum, typeof(rt), typeof(rn), typeof(it), typeof(inum) FROM t");
    while (st.step()) {
        const std::string& text = texts[static_cast<std::size_t>(st.getInt64(0))];
        const Stored rt = read(st, 1), rn = read(st, 2), it = read(st, 3), in = read(st, 4);
        EXPECT_EQ(st.getText(5), st.getText(6)) << "'" << text << "'";
        EXPECT_EQ(st.getText(7), st.getText(8)) << "'" << text << "'";
        EXPECT_TRUE(rt.type == rn.type && rt.bits == rn.bits && rt.whole == rn.whole && rt.text == rn.text)
            << "REAL column, '" << text << "'";
        EXPECT_TRUE(it.type == in.type && it.bits == in.bits && it.whole == in.whole && it.text == in.text)
            << "INTEGER column, '" << text << "'";
    }
    return numbers;
}

TEST(SqlNumber, AwkwardTextsAreStoredAsTheirTextWouldBe) {
    const std::vector<std::string> texts = {"0",
                                            "0.00",
                                            "-0.00",
                                            "-0",
                                            "+5",
                                            "5",
                                            "5.",
                                            ".5",
                                            "-.5",
                                            "0.1",
                                            "0.07",
                                            "1234.50",
                                            "1234.00",
                                            "  12.5 ",
                                            "\t7\n",
                                            "0012.3400",
                                            "999999999999999",
                                            "99999999999999.9",
                                            "1234567890123456",
                                            "0.000000000000001",
                                            "-123456789012.345",
                                            "1e5",
                                            "1,5",
                                            "",
                                            " ",
                                            "-",
                                            ".",
                                            "12a",
                                            "1.2.3",
                                            "NaN",
                                            "١٢",
                                            "9007199254740993",
                                            "4909.26",
                                            "0.3",
                                            "2.675",
                                            "1.005",
                                            "-1.005"};
    compareAll(texts);
    EXPECT_EQ(sqlNumberOfText("1234.50").value(), 1234.5);
    EXPECT_FALSE(sqlNumberOfText("1e5"));
    EXPECT_FALSE(sqlNumberOfText("1234567890123456"));  // 16 digits: left to SQLite
}

// Digit strings longer than a 64-bit whole number holds are no such number, and reading them stays
// within the significand (a signed overflow here was undefined behaviour; the sanitizer builds stop
// on it).
TEST(SqlNumber, LongDigitStringsAreLeftToSqliteWithoutOverflow) {
    const std::vector<std::string> texts = {"9223372036854775807",
                                            "9223372036854775808",
                                            "-99999999999999999999",
                                            "12345678901234567890123.45",
                                            "0." + std::string(40, '9'),
                                            std::string(400, '7'),
                                            std::string(19, '9') + "." + std::string(19, '9'),
                                            "000000000000000000012.50"};
    compareAll(texts);
    for (const std::string& t : texts) EXPECT_FALSE(sqlNumberOfText(t)) << t;
    EXPECT_EQ(sqlNumberOfText("999999999999999").value(), 999999999999999.0);
    EXPECT_EQ(sqlNumberOfText("-0.00000000000001").value(), -0.00000000000001);
}

TEST(SqlNumber, RandomAmountsAreStoredAsTheirTextWouldBe) {
    std::mt19937_64 rng(31);
    std::vector<std::string> texts;
    for (int i = 0; i < 200000; ++i) {
        const int decimals = static_cast<int>(rng() % 7);
        const int wholeDigits = 1 + static_cast<int>(rng() % (15 - decimals));
        std::string t;
        if (rng() % 5 == 0) t += '-';
        for (int d = 0; d < wholeDigits; ++d) t += static_cast<char>('0' + rng() % 10);
        if (decimals > 0) {
            t += '.';
            for (int d = 0; d < decimals; ++d) t += static_cast<char>('0' + rng() % 10);
        }
        texts.push_back(t);
    }
    EXPECT_EQ(compareAll(texts), 200000);
}

// An amount read by the one amount reader is stored as its text would be, without the text: the
// same storage (none where the text is no such number) to the last bit, on awkward and random amounts.
TEST(SqlNumber, AnAmountIsStoredAsItsTextWouldBe) {
    auto same = [](const texttool::ExactAmount& a) {
        const std::optional<double> byText = sqlNumberOfText(a.text());
        const std::optional<double> direct = sqlNumberOfAmount(a);
        if (byText.has_value() != direct.has_value()) return false;
        if (!byText) return true;
        return std::memcmp(&*byText, &*direct, sizeof(double)) == 0;
    };
    for (const char* text : {"0", "0.00", "-0.01", "1234.50", "4909.26", "2.675", "1.005", "-1.005", "0.3", "0.07",
                             "999999999999.99", "9999999999999.99", "99999999999999.9", "999999999999999",
                             "1234567890123.4", "0.000000001", "-0.123456789", "123456.123456789",
                             "922337203.685477580", "18446744073.7095516", "18446744073.7095517", "99999999999999.99",
                             "-123456789012345678"}) {
        const auto a = texttool::readAmount(text);
        ASSERT_TRUE(a) << text;
        EXPECT_TRUE(same(a->exact)) << text << " as " << a->exact.text();
    }
    std::mt19937_64 rng(47);
    for (int i = 0; i < 200000; ++i) {
        const int decimals = static_cast<int>(rng() % 10);
        const int wholeDigits = 1 + static_cast<int>(rng() % static_cast<unsigned>(18 - decimals));
        std::string t = rng() % 5 == 0 ? "-" : "";
        for (int d = 0; d < wholeDigits; ++d) t += static_cast<char>('0' + rng() % 10);
        if (decimals > 0) t += '.';
        for (int d = 0; d < decimals; ++d) t += static_cast<char>('0' + rng() % 10);
        const auto a = texttool::readAmount(t);
        ASSERT_TRUE(a) << t;
        ASSERT_TRUE(same(a->exact)) << t;
    }
}

// An amount in whole cents is stored as the same amount read from its text: to the last bit, and
// as text (no number) from 15 digits on, at the edges and on random amounts of every length.
TEST(SqlNumber, CentsAreStoredAsTheirAmount) {
    auto same = [](std::uint64_t cents) {
        const std::optional<double> byAmount =
            sqlNumberOfAmount(texttool::ExactAmount::fromScaled(static_cast<long long>(cents), 2));
        const std::optional<double> direct = sqlNumberOfCents(cents);
        if (byAmount.has_value() != direct.has_value()) return false;
        return !byAmount || std::memcmp(&*byAmount, &*direct, sizeof(double)) == 0;
    };
    for (const std::uint64_t cents :
         {0ULL, 1ULL, 5ULL, 10ULL, 100ULL, 267ULL, 100500ULL, 999999999999999ULL, 1000000000000000ULL,
          1000000000000001ULL, 99999999999999999ULL, 100000000000000000ULL})
        EXPECT_TRUE(same(cents)) << cents;
    EXPECT_FALSE(sqlNumberOfCents(1000000000000000ULL));
    EXPECT_EQ(sqlNumberOfCents(999999999999999ULL).value(), 9999999999999.99);
    std::mt19937_64 rng(53);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 17);
        std::uint64_t cents = 0;
        for (int d = 0; d < digits; ++d) cents = cents * 10 + rng() % 10;
        ASSERT_TRUE(same(cents)) << cents;
    }
}

}  // namespace
