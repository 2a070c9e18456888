#pragma once
// The one text toolkit: the number at the start of a text (with explicit options for each format),
// UTF-8 decoding and repair, the Latin-1 to ASCII and Windows-1252 tables, splitting a text into
// lines, and case-insensitive search. Every reader, window and analysis that needs one of these uses
// this file, with the options its format needs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace texttool {

// ---- The number at the start of a text ---------------------------------------------------------

struct NumberOptions {
    char decimal = '.';  // the decimal mark
    // Thousands separators accepted between the digits before the decimal mark (each character of
    // the text is one separator, for example "." or ",").
    std::string_view thousands = {};
    // Also accept a blank, a non-breaking blank (U+00A0, as UTF-8 or as a Latin-1 byte) and a narrow
    // non-breaking blank (U+202F) as thousands separators, as locales print them.
    bool blankThousands = false;
    bool exponent = false;          // "e" or "E", an optional sign and digits; only when digits follow
    bool skipLeadingBlanks = true;  // blanks and tabs before the number
    bool skipLineEnds = false;      // also line feeds and carriage returns before the number
};

struct NumberAtStart {
    bool found = false;      // some digits formed a number
    double value = 0.0;      // 0 when not found
    std::size_t length = 0;  // bytes of the text the number used (blanks before it included)
};

// The longest leading part of the text that forms a number under the options: optional blanks, one
// sign ("+" or "-"), digits (with separators when allowed), the decimal mark and digits, an exponent.
// A decimal mark without digits on either side is no number; one without digits after it ends the
// number after the mark ("5." is 5).
NumberAtStart numberAtStart(std::string_view text, const NumberOptions& options = {});

// ---- An amount of a statement file -------------------------------------------------------------

// An amount held exactly, as a whole number of billionths (every statement format keeps at most five
// decimals), so that totals of a million entries compare to the cent without rounding.
class ExactAmount {
public:
    __extension__ typedef __int128 Units;
    static constexpr int kDecimals = 9;

    constexpr ExactAmount() = default;
    static constexpr ExactAmount fromUnits(Units units) {
        ExactAmount a;
        a.units_ = units;
        return a;
    }
    // A whole number of cents (or of the smallest unit of an amount with `decimals` decimals).
    static ExactAmount fromScaled(long long value, int decimals);
    constexpr Units units() const { return units_; }
    constexpr bool isZero() const { return units_ == 0; }
    constexpr bool negative() const { return units_ < 0; }
    constexpr ExactAmount operator-() const { return fromUnits(-units_); }
    constexpr ExactAmount operator+(ExactAmount o) const { return fromUnits(units_ + o.units_); }
    constexpr ExactAmount operator-(ExactAmount o) const { return fromUnits(units_ - o.units_); }
    ExactAmount& operator+=(ExactAmount o) {
        units_ += o.units_;
        return *this;
    }
    ExactAmount& operator-=(ExactAmount o) {
        units_ -= o.units_;
        return *this;
    }
    constexpr bool operator==(const ExactAmount&) const = default;
    ExactAmount abs() const { return units_ < 0 ? -*this : *this; }
    // The nearest double (what the data database stores).
    double toDouble() const;
    // The amount with "." as decimal mark and at least two decimals ("-1105.5" -> "-1105.50",
    // "0.001" stays "0.001").
    std::string text() const;

private:
    Units units_ = 0;
};

struct AmountOptions {
    bool point = true;          // "." may be the decimal mark
    bool comma = false;         // "," may be the decimal mark
    bool signAllowed = true;    // a leading "+" or "-" (blanks before it are skipped)
    bool minusAllowed = true;   // with signAllowed: also a "-" (false: only a "+", as for an amount that is
                                // never negative, such as an XML decimal with a minimum of 0)
    int maxDigits = 18;         // digits before and after the mark together
    int maxDecimals = ExactAmount::kDecimals;
    bool withValue = true;  // false: Amount::value is left 0 (a caller that needs the exact amount only)
};

struct Amount {
    double value = 0.0;  // what is stored: the sign of the text included
    ExactAmount exact;   // the same amount, exact
};

// The one amount reader of every statement format: the whole text (blanks, tabs and line ends before
// and after it skipped) is an optional sign, digits and at most one decimal mark with digits on at
// least one side of it; no exponent, no thousands separators, at most maxDigits digits and
// maxDecimals decimals. Nothing when the text is not such an amount. The sign is the text's own
// ("\t-20.00" is -20), so the stored value and its sign always come from the same number.
std::optional<Amount> readAmount(std::string_view text, const AmountOptions& options = {});

// ---- UTF-8 and Latin-1 --------------------------------------------------------------------------

// The characters of a UTF-8 text: its bytes but the continuation bytes.
std::size_t charCount(std::string_view s);

// The well-formed UTF-8 sequence at byte i (lead byte C2..F4 followed by its continuation bytes):
// its code point and length. False for an ASCII byte, a stray or overlong lead byte, or a sequence
// cut short or broken.
bool utf8At(std::string_view text, std::size_t i, unsigned& codePoint, std::size_t& length);

// Appends the code point as UTF-8 (one to four bytes).
void appendUtf8(std::string& out, unsigned codePoint);

// The character references of an SGML or XML text decoded: the five named ones (&amp; &lt; &gt;
// &quot; &apos;), HTML 4's Latin-1 names (&eacute; &nbsp; ... &yuml;) and a few more of HTML's
// (&euro; &ndash; &rsquo; ...), and the numeric ones (&#38; &#x26;, a code point written as UTF-8).
// A reference that is none of these (another name, no ";", a code point that is 0, a surrogate or beyond
// U+10FFFF) stays as written; a decoded "&" begins no new reference ("&amp;lt;" is "&lt;").
std::string decodeCharacterReferences(std::string_view text);

// Whether the whole text is well-formed UTF-8 in the sense of utf8At (ASCII bytes included).
bool isValidUtf8(std::string_view text);

// The text as UTF-8: kept when it is valid UTF-8, otherwise every byte read as Latin-1.
std::string repairUtf8(std::string text);

// The character Windows-1252 gives a byte 80..9F (80 the euro sign, 8A "Š", 9F "Ÿ", ...): its code
// point; 0 for the five bytes the code page leaves undefined (81, 8D, 8F, 90, 9D) and for every byte
// outside 80..9F (those mean the same code point as in Latin-1). The one table of these 32 bytes.
char32_t windows1252High(unsigned char byte);
// The byte 80..9F that Windows-1252 gives the code point; 0 when it is none of those 27 characters.
unsigned char windows1252Byte(char32_t codePoint);

// Every byte read as a Windows-1252 character and written as UTF-8 (bytes 80..9F as that code page
// has them; the five it leaves undefined as U+FFFD). One character per byte, so character positions
// stay.
std::string windows1252ToUtf8(std::string_view text);

enum class Latin1Ascii {
    Full,         // U+00A0..U+00FF each get a stand-in ("é" -> "e", "£" -> "L", "×" -> "x"); "?" outside
    LettersOnly,  // U+00C0..U+00FF letters only; 0 (drop) for "×", "÷" and everything else
};
// The ASCII stand-in of a Latin-1 code point.
char latin1ToAscii(unsigned codePoint, Latin1Ascii table);

// The plain ASCII letters nearest a Latin letter outside Latin-1 (Latin Extended-A and the common
// letters of Latin Extended-B: "Ł" -> "L", "ż" -> "z", "ș" -> "s", "Ĳ" -> "IJ"); empty for any other
// code point.
std::string_view latinExtendedToAscii(char32_t codePoint);

// ---- UTF-16 -------------------------------------------------------------------------------------

// The UTF-16 byte-order mark a text begins with (FF FE little-endian, FE FF big-endian); none for
// any other start, also for FF FE 00 00 (UTF-32, which no format here is written in).
enum class Utf16Order { None, LittleEndian, BigEndian };
Utf16Order utf16ByteOrderMark(std::string_view text);

// UTF-16 as UTF-8, piece by piece: a code unit or a surrogate pair cut between two pieces is joined
// with its rest when the next piece comes. An unpaired surrogate becomes U+FFFD, so the text out is
// always valid UTF-8; finish() gives U+FFFD for a byte or a first surrogate left at the end. The
// byte-order mark is the caller's to pass over (a U+FEFF inside the text is content).
class Utf16Decoder {
public:
    explicit Utf16Decoder(Utf16Order order) : bigEndian_(order == Utf16Order::BigEndian) {}
    // Appends the piece's characters to out.
    void decode(std::string_view piece, std::string& out);
    // Appends what an unfinished code unit or surrogate pair at the end stands for.
    void finish(std::string& out);

private:
    bool bigEndian_;
    bool haveByte_ = false;  // the first byte of a code unit cut off at the end of the last piece
    unsigned char byte_ = 0;
    char16_t high_ = 0;  // a first surrogate waiting for its second
};

// The whole text, UTF-16 with its byte-order mark, as UTF-8; the text unchanged when it begins with
// no UTF-16 byte-order mark.
std::string utf16ToUtf8(std::string_view text);

// ---- Lines --------------------------------------------------------------------------------------

// The text without a UTF-8 byte-order mark at its start (a byte-order mark is no content).
std::string_view withoutByteOrderMark(std::string_view text);

// The lines of a text, without their line ends: CR LF, LF and a lone CR each end a line, also mixed
// in one text; a line end at the very end starts no further line ("" has no lines, "a\n" one, "a\n\n"
// two). The lines point into the text.
std::vector<std::string_view> splitLines(std::string_view text);

// ---- Case-insensitive search (ASCII letters) ----------------------------------------------------

// Position of the first place where needle occurs in text, letter case ignored; npos when none. An
// empty needle is found at 0.
std::size_t findNoCase(std::string_view text, std::string_view needle);
inline bool containsNoCase(std::string_view text, std::string_view needle) {
    return findNoCase(text, needle) != std::string_view::npos;
}

}  // namespace texttool
