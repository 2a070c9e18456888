// The one text toolkit: the number-at-start parser's options, UTF-8 decoding and repair, the
// Latin-1 table and case-insensitive search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TextToolkit.h"

namespace {

using texttool::NumberOptions;

// The defaults: a decimal point, no thousands separators and no exponent, so "1e3" reads as 1 and
// stops at the "e".
NumberOptions plain() { return {}; }
NumberOptions withExponent() {
    NumberOptions o;
    o.exponent = true;
    return o;
}
// The blank counts as a separator beside the point. Besides the plain blank the cases take the
// non-breaking one in UTF-8 (C2 A0) and Latin-1 (A0), and the narrow one (E2 80 AF).
NumberOptions dutch() {  // 1.234,56 and 1 234,56
    NumberOptions o;
    o.decimal = ',';
    o.thousands = ".";
    o.blankThousands = true;
    return o;
}
// The decimal mark stays the default point. Blanks are not separators here, so "1 234" ends after
// the 1.
NumberOptions english() {  // 1,234.56
    NumberOptions o;
    o.thousands = ",";
    return o;
}

// The parser takes the longest number at the start and leaves the rest, so text after it is no
// error. What cannot belong to the number is not counted: "7e+" has length 1 because no digit
// follows, and "12." under the Dutch options has length 2 because a separator needs a digit after
// it. Under the plain options "5." also has length 2, but there the point is the decimal mark and
// is counted.
TEST(TextToolkit, NumberAtStartOptions) {
    struct Case {
        const char* name;
        std::string text;
        NumberOptions options;
        bool found;
        double value;
        // Bytes used from the start of the text, skipped blanks included: " \t-12.5 EUR" gives 2 +
        // 5 = 7. A non-breaking blank in UTF-8 counts as two, so "1 234,50" written with it is 9
        // long instead of 8.
        std::size_t length;
    };
    // Some texts are split into two literals because a hex escape takes every hex digit that
    // follows: "\xA0" with "234" directly behind it would be read as one number. Groups of three
    // are not demanded either: "3.5" under the Dutch options is 35.
    const std::vector<Case> cases = {
        {"integer", "42", plain(), true, 42, 2},
        {"leading blanks and tab", " \t-12.5 EUR", plain(), true, -12.5, 7},
        {"plus sign", "+3", plain(), true, 3, 2},
        {"trailing point", "5.", plain(), true, 5, 2},
        {"fraction only", "-.5", plain(), true, -0.5, 3},
        {"point alone", ".", plain(), false, 0, 0},
        {"sign alone", "-", plain(), false, 0, 0},
        {"empty", "", plain(), false, 0, 0},
        {"text first", "EUR 5", plain(), false, 0, 0},
        {"exponent off", "1e3", plain(), true, 1, 1},
        {"exponent on", "1e3x", withExponent(), true, 1000, 3},
        {"exponent with sign", "2.5E-1", withExponent(), true, 0.25, 6},
        {"exponent without digits", "7e+", withExponent(), true, 7, 1},
        {"decimal comma", "1234,5", dutch(), true, 1234.5, 6},
        {"dot thousands", "1.234.567,89", dutch(), true, 1234567.89, 12},
        {"blank thousands", "1 234,50", dutch(), true, 1234.5, 8},
        {"UTF-8 non-breaking blank",
         "1\xC2\xA0"
         "234,50",
         dutch(), true, 1234.5, 9},
        {"Latin-1 non-breaking blank",
         "1\xA0"
         "234",
         dutch(), true, 1234, 5},
        {"narrow non-breaking blank",
         "12\xE2\x80\xAF"
         "345",
         dutch(), true, 12345, 8},
        {"blank before text ends the number", "12 EUR", dutch(), true, 12, 2},
        {"separator at the end", "12.", dutch(), true, 12, 2},
        {"blanks not allowed", "1 234", english(), true, 1, 1},
        {"comma thousands", "-1,234.56", english(), true, -1234.56, 9},
        {"point is no decimal under comma", "3.5", dutch(), true, 35, 3},
        {"line end skipped on request", "\n7",
         [] {
             // Built on the spot as no other case needs it. The skipped line end counts in the
             // length, so "\n7" gives 2.
             NumberOptions o;
             o.skipLineEnds = true;
             return o;
         }(),
         true, 7, 2},
        {"line end not skipped", "\n7", plain(), false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto got = texttool::numberAtStart(c.text, c.options);
        // When nothing is found, value and length must both be 0, so a caller that moves on by the
        // length stays where it was.
        EXPECT_EQ(got.found, c.found) << c.name;
        EXPECT_DOUBLE_EQ(got.value, c.value) << c.name;
        EXPECT_EQ(got.length, c.length) << c.name;
    }
}

// Decodes one sequence at a position. False means that no sequence of two or more bytes stands
// there, which is also the answer for plain ASCII: the caller has to handle single bytes itself.
TEST(TextToolkit, Utf8DecodingAndRepair) {
    unsigned cp = 0;
    std::size_t len = 0;
    EXPECT_TRUE(texttool::utf8At("\xC3\xA9", 0, cp, len));
    EXPECT_EQ(cp, 0xE9u);
    EXPECT_EQ(len, 2u);
    EXPECT_TRUE(texttool::utf8At("x\xE2\x82\xAC", 1, cp, len));
    // E2 82 AC gives 2, 02 and 2C as payload bits: 0x2000 + 0x80 + 0x2C = 0x20AC. The start
    // position is 1, so the "x" before it is not looked at.
    EXPECT_EQ(cp, 0x20ACu);
    EXPECT_FALSE(texttool::utf8At("a", 0, cp, len));         // ASCII
    EXPECT_FALSE(texttool::utf8At("\xC3", 0, cp, len));      // cut short
    EXPECT_FALSE(texttool::utf8At("\xC3(", 0, cp, len));     // broken
    EXPECT_FALSE(texttool::utf8At("\xC0\xA9", 0, cp, len));  // overlong lead

    EXPECT_TRUE(texttool::isValidUtf8("caf\xC3\xA9"));
    EXPECT_FALSE(texttool::isValidUtf8("caf\xE9"));
    // Valid text must come back unchanged; re-encoding its bytes one by one would turn C3 A9 into
    // two characters.
    EXPECT_EQ(texttool::repairUtf8("caf\xC3\xA9"), "caf\xC3\xA9");  // valid: kept
    EXPECT_EQ(texttool::repairUtf8("caf\xE9"), "caf\xC3\xA9");      // Latin-1 byte: re-encoded
}

// Character references as SGML, XML and HTML write them: each decoded once, anything else kept as
// written.
TEST(TextToolkit, CharacterReferencesDecodedOnce) {
    // Names are matched by case ("&AMP;" stays), while the hex mark may be x or X and leading
    // zeros do not matter. Numbers that are no character stay as written: 0, the surrogate D800
    // and 110000, one past the last code point. The long run of nines must not wrap round to a
    // valid number. With a second pass "&amp;lt;" would become "<", though its writer meant the
    // text "&lt;".
    const struct {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"Jansen &amp; Zn", "Jansen & Zn"},
        {"&lt;a&gt; &quot;b&quot; &apos;c&apos;", "<a> \"b\" 'c'"},
        {"&#38;&#x26;&#X26;&#0038;", "&&&&"},
        {"Caf&#233; &#x20AC;5 &#x1F600;",
         "Caf\xC3\xA9 \xE2\x82\xAC"
         "5 \xF0\x9F\x98\x80"},
        {"&amp;lt;", "&lt;"},  // one pass
        {"&bogus; &AMP; &amp &#; &#x; &#12a; &#0; &#xD800; &#x110000;",
         "&bogus; &AMP; &amp &#; &#x; &#12a; &#0; &#xD800; &#x110000;"},
        // HTML's named characters (they were kept as written): its Latin-1 set and a few more.
        {"Caf&eacute;&nbsp;&Uuml;&yuml; &euro;&ndash;", "Caf\xC3\xA9\xC2\xA0\xC3\x9C\xC3\xBF \xE2\x82\xAC\xE2\x80\x93"},
        {"a & b && c &", "a & b && c &"},
        {"&#99999999999999999999;", "&#99999999999999999999;"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(texttool::decodeCharacterReferences(c.text), c.decoded) << c.text;
}

// Each character gives a single ASCII character, so even sharp s becomes one "s". Full also covers
// signs (the pound sign gives L, the multiplication sign x) and answers "?" beyond Latin-1.
// LettersOnly answers 0 for a sign, which lets the caller tell it from a letter.
TEST(TextToolkit, Latin1Tables) {
    using texttool::Latin1Ascii;
    EXPECT_EQ(texttool::latin1ToAscii(0xE9, Latin1Ascii::Full), 'e');
    EXPECT_EQ(texttool::latin1ToAscii(0xA3, Latin1Ascii::Full), 'L');
    EXPECT_EQ(texttool::latin1ToAscii(0xD7, Latin1Ascii::Full), 'x');
    EXPECT_EQ(texttool::latin1ToAscii(0x20AC, Latin1Ascii::Full), '?');
    EXPECT_EQ(texttool::latin1ToAscii(0xE9, Latin1Ascii::LettersOnly), 'e');
    EXPECT_EQ(texttool::latin1ToAscii(0xDF, Latin1Ascii::LettersOnly), 's');
    EXPECT_EQ(texttool::latin1ToAscii(0xD7, Latin1Ascii::LettersOnly), 0);
    EXPECT_EQ(texttool::latin1ToAscii(0xA3, Latin1Ascii::LettersOnly), 0);
}

// Positions are in bytes: "Betaling " takes 0 to 8, so the match is at 9. An empty search text is
// found at 0, and one longer than the text is not found. In UTF-8 the two cases of e acute differ
// in their second byte (A9 and 89), which is not folded.
TEST(TextToolkit, CaseInsensitiveSearch) {
    EXPECT_EQ(texttool::findNoCase("Betaling AAN Jansen", "aan"), 9u);
    EXPECT_EQ(texttool::findNoCase("abc", ""), 0u);
    EXPECT_EQ(texttool::findNoCase("ab", "abc"), std::string_view::npos);
    EXPECT_TRUE(texttool::containsNoCase("NL91ABNA", "abna"));
    EXPECT_FALSE(texttool::containsNoCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));  // ASCII letters only
}

// The block 80..9F differs from Latin-1: 80 is the euro sign, not a control character. A byte
// without a character becomes U+FFFD and is not dropped, so the number of characters stays equal
// to the number of bytes.
TEST(TextToolkit, Windows1252ToUtf8KeepsOneCharacterPerByte) {
    EXPECT_EQ(texttool::windows1252ToUtf8("abc"), "abc");
    EXPECT_EQ(texttool::windows1252ToUtf8("caf\xE9 \xDF\xFC"), "caf\xC3\xA9 \xC3\x9F\xC3\xBC");
    EXPECT_EQ(texttool::windows1252ToUtf8("\x80\x96\x8A\x9F"), "\xE2\x82\xAC\xE2\x80\x93\xC5\xA0\xC5\xB8");
    EXPECT_EQ(texttool::windows1252ToUtf8("\x81\x9D"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // undefined in the code page
    // The length is given because a string made from the bare literal would stop at the zero byte;
    // the conversion must carry on past it.
    EXPECT_EQ(texttool::windows1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// CR LF, LF and a lone CR end a line, mixed too; a line end at the very end starts no further line.
TEST(TextToolkit, SplitLinesAtEveryKindOfLineEnd) {
    using Lines = std::vector<std::string_view>;
    // CR LF has to be taken as one end before a lone CR is considered. In "a\r\r\nb" the first CR
    // ends "a" and CR LF ends an empty line, which gives three lines. Blanks and zero bytes belong
    // to the line and stay.
    const struct {
        std::string_view text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {" a \t\r\n", {" a \t"}},
        {std::string_view("a\0b\nc", 5), {std::string_view("a\0b", 3), "c"}},
    };
    // The lines are views, so the text they were cut from must outlive them; here both sides point
    // into literals.
    for (const auto& c : cases) EXPECT_EQ(texttool::splitLines(c.text), c.lines) << c.text;

    // Only a complete mark at the very start goes. Two of its three bytes, or a mark further on,
    // are left as data.
    EXPECT_EQ(texttool::withoutByteOrderMark("\xEF\xBB\xBFISO3;x"), "ISO3;x");
    EXPECT_EQ(texttool::withoutByteOrderMark("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // one mark only
    EXPECT_EQ(texttool::withoutByteOrderMark("\xEF\xBBx"), "\xEF\xBBx");
    EXPECT_EQ(texttool::withoutByteOrderMark("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
    EXPECT_EQ(texttool::withoutByteOrderMark(""), "");
}

// The 32 bytes 80..9F both ways: the byte's character, and back from the character to the byte.
TEST(TextToolkit, Windows1252HighBytesBothWays) {
    struct Row {
        unsigned char byte;
        char32_t codePoint;  // 0: undefined in the code page
    };
    // All 32 bytes are listed, the five without a character too (81, 8D, 8F, 90 and 9D), so that a
    // shifted or missing entry in the table shows up.
    const Row rows[32] = {
        {0x80, U'\u20AC'},                                        // euro sign
        {0x81, 0},         {0x82, U'\u201A'},                     // single low-9 quotation mark
        {0x83, U'\u0192'},                                        // f with hook
        {0x84, U'\u201E'},                                        // double low-9 quotation mark
        {0x85, U'\u2026'},                                        // ellipsis
        {0x86, U'\u2020'},                                        // dagger
        {0x87, U'\u2021'},                                        // double dagger
        {0x88, U'\u02C6'},                                        // modifier circumflex
        {0x89, U'\u2030'},                                        // per mille
        {0x8A, U'\u0160'},                                        // S caron
        {0x8B, U'\u2039'},                                        // single left angle quotation mark
        {0x8C, U'\u0152'},                                        // OE
        {0x8D, 0},         {0x8E, U'\u017D'},                     // Z caron
        {0x8F, 0},         {0x90, 0},         {0x91, U'\u2018'},  // left single quotation mark
        {0x92, U'\u2019'},                                        // right single quotation mark
        {0x93, U'\u201C'},                                        // left double quotation mark
        {0x94, U'\u201D'},                                        // right double quotation mark
        {0x95, U'\u2022'},                                        // bullet
        {0x96, U'\u2013'},                                        // en dash
        {0x97, U'\u2014'},                                        // em dash
        {0x98, U'\u02DC'},                                        // small tilde
        {0x99, U'\u2122'},                                        // trade mark
        {0x9A, U'\u0161'},                                        // s caron
        {0x9B, U'\u203A'},                                        // single right angle quotation mark
        {0x9C, U'\u0153'},                                        // oe
        {0x9D, 0},         {0x9E, U'\u017E'},                     // z caron
        {0x9F, U'\u0178'},                                        // Y diaeresis
    };
    for (const Row& r : rows) {
        EXPECT_EQ(texttool::windows1252High(r.byte), r.codePoint) << int(r.byte);
        // A byte without a character has nothing to map back from, so only the first direction is
        // tested for it.
        if (r.codePoint) {
            EXPECT_EQ(texttool::windows1252Byte(r.codePoint), r.byte) << int(r.byte);
        }
    }
    // Outside 80..9F the bytes are Latin-1 and no character maps back into the block.
    for (unsigned b : {0x00u, 0x41u, 0x7Fu, 0xA0u, 0xE9u, 0xFFu})
        EXPECT_EQ(texttool::windows1252High(static_cast<unsigned char>(b)), 0u) << b;
    // 0 means "not in this block", not "not in the code page": A and e acute have a byte there but
    // give 0 as well, so a caller has to deal with Latin-1 first. Code points 81 and 9D must not
    // come back as the undefined bytes of the same number.
    for (char32_t cp :
         {char32_t{0}, U'A', char32_t{0x81}, char32_t{0x9D}, U'\u00E9', U'\uFFFD', U'\u4E2D', U'\U0001F600'})
        EXPECT_EQ(texttool::windows1252Byte(cp), 0u) << static_cast<unsigned>(cp);
}

}  // namespace

namespace {

using texttool::AmountOptions;
using texttool::ExactAmount;

// The point stays allowed beside the comma, but an amount may hold one mark only: "1.234,56" is
// refused, not read with a thousands separator.
AmountOptions commaOrPoint() {
    AmountOptions o;
    o.comma = true;
    return o;
}
AmountOptions neverNegative() {  // an XML decimal with a minimum of 0: "+10.00" is valid, "-10.00" not
    AmountOptions o;
    // Narrower than signAllowed, which would refuse the plus as well.
    o.minusAllowed = false;
    return o;
}
AmountOptions unsignedComma() {  // MT940: "1234,56", the side from its own mark
    AmountOptions o;
    o.point = false;
    o.comma = true;
    o.signAllowed = false;
    // The default allows eighteen digits, so the fifteen-digit case is refused by this limit
    // alone.
    o.maxDigits = 14;
    return o;
}

// Unlike numberAtStart, this reader wants the whole text to be an amount: "12EUR" gives nothing,
// not 12. Only blanks, tabs and line ends around it are passed over, and a blank after the sign or
// between digits refuses it. Refusal is an empty optional, so a wrong text cannot be mistaken for
// an amount of zero.
TEST(TextToolkit, OneAmountReaderForEveryFormat) {
    struct Case {
        const char* name;
        std::string text;
        AmountOptions options;
        bool read;
        // Written with at least two decimals and with more where the text has them: "5." gives
        // "5.00" and "0.00001" keeps all five.
        std::string exact;  // ExactAmount::text() when read
        double value;
    };
    const std::vector<Case> cases = {
        {"plain", "20.00", {}, true, "20.00", 20.0},
        {"minus kept after a blank", " -20.00", {}, true, "-20.00", -20.0},
        {"minus kept after a tab", "\t-20.00\r\n", {}, true, "-20.00", -20.0},
        {"plus", "+5.5", {}, true, "5.50", 5.5},
        {"no whole digits", ".5", {}, true, "0.50", 0.5},
        {"mark at the end", "5.", {}, true, "5.00", 5.0},
        {"five decimals", "0.00001", {}, true, "0.00001", 0.00001},
        {"comma where allowed", "-1234,56", commaOrPoint(), true, "-1234.56", -1234.56},
        {"comma not allowed", "1234,56", {}, false, "", 0},
        {"two marks", "1.234,56", commaOrPoint(), false, "", 0},
        {"sign not allowed", "-1,00", unsignedComma(), false, "", 0},
        {"plus not allowed either", "+1,00", unsignedComma(), false, "", 0},
        {"plus of an amount never negative", " +10.00", neverNegative(), true, "10.00", 10.0},
        {"minus of an amount never negative", "-10.00", neverNegative(), false, "", 0},
        {"MT940 amount", "1234,56", unsignedComma(), true, "1234.56", 1234.56},
        {"digits limit", "123456789012345", unsignedComma(), false, "", 0},
        {"exponent", "1E2", {}, false, "", 0},
        {"blank between sign and digits", "- 20.00", {}, false, "", 0},
        {"blank inside", "1 000.00", {}, false, "", 0},
        {"empty", "  ", {}, false, "", 0},
        {"sign only", "-", {}, false, "", 0},
        {"mark only", ".", {}, false, "", 0},
        {"text", "12EUR", {}, false, "", 0},
        {"nineteen digits", "1234567890123456789", {}, false, "", 0},
        {"eighteen digits", "12345678901234567.8", {}, true, "12345678901234567.80", 12345678901234567.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = texttool::readAmount(c.text, c.options);
        ASSERT_EQ(a.has_value(), c.read);
        if (!a) continue;
        EXPECT_EQ(a->exact.text(), c.exact);
        EXPECT_DOUBLE_EQ(a->value, c.value);
        // The exact amount and the double are two forms of one value; they must agree on the sign,
        // or the side of an entry would depend on which one is used.
        EXPECT_EQ(a->value < 0, a->exact.negative());
    }
}

// Sums belong in ExactAmount. 0.1 has no exact binary form, so each addition of doubles rounds and
// the differences pile up.
TEST(TextToolkit, ExactAmountsAddUpToTheCent) {
    // A million times 0.10 is 100000.00 exactly, where doubles drift.
    ExactAmount sum;
    double plain = 0;
    // Taken from the optional without a test, which is allowed only because this fixed text is
    // known to be readable.
    const ExactAmount dime = texttool::readAmount("0.10")->exact;
    for (int i = 0; i < 1000000; ++i) {
        sum += dime;
        plain += 0.1;
    }
    EXPECT_EQ(sum.text(), "100000.00");
    EXPECT_NE(plain, 100000.0);
    // The result is below zero with a whole part of 0, so the minus sign has to be written
    // separately from that part.
    EXPECT_EQ((sum - texttool::readAmount("100000.01")->exact).text(), "-0.01");
    // The second argument is the number of decimals in the first: -123456 with 3 is -123.456, and
    // 500 with 2 is 5.
    EXPECT_EQ(ExactAmount::fromScaled(-123456, 3).text(), "-123.456");
    EXPECT_EQ(ExactAmount::fromScaled(500, 2).toDouble(), 5.0);
}

}  // namespace
