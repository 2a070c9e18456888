#include "core/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/TextToolkit.h"

namespace unicodetext {

namespace {

bool isAsciiText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool isAsciiWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The spoof checker the skeletons come from: opened once, then used for const operations only,
// which ICU allows from any thread.
const USpoofChecker* spoofChecker() {
    static const USpoofChecker* const checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* sc = uspoof_open(&status);
        if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU spoof checker: ") + u_errorName(status));
        return sc;
    }();
    return checker;
}

icu::UnicodeString skeletonOf(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    uspoof_getSkeletonUnicodeString(spoofChecker(), 0, text, out, &status);
    if (U_FAILURE(status)) return text;
    return out;
}

// The skeleton in capitals of each ASCII character, asked of ICU once: the skeleton of an ASCII
// text is the run of its characters' skeletons.
const std::array<std::string, 128>& asciiSkeletons() {
    static const std::array<std::string, 128> table = [] {
        std::array<std::string, 128> t;
        for (int c = 0; c < 128; ++c) {
            icu::UnicodeString one(static_cast<UChar32>(c));
            t[static_cast<std::size_t>(c)] = toUtf8(skeletonOf(one).toUpper(icu::Locale::getRoot()));
        }
        return t;
    }();
    return table;
}

// The plain Latin letter written with another letter's shape, or 0 for any other character:
// - a small capital ("ᴀ" U+1D00 is 'A'); the small capital I is here in the capital the fold writes
//   it in (U+A7AE) as well; the capital of the small capital R (U+01A6) has R as its skeleton
//   already; Unicode has no small capital X;
// - a letter with a hook (Ɓ, Ƈ, Ɗ, Ƙ, Ƴ), in the capital the fold writes it in: names written with
//   one (Hausa, Fula) are listed with its plain letter, as a letter with a stroke is;
// - the Latin alpha (Ɑ), an a in most type;
// - a letter with a stroke or bar through it that the confusables leave as it is (Ƀ, Ȼ, Ƚ, Ɍ, Ꝑ).
char plainLetter(UChar c) {
    static constexpr std::pair<UChar, char> kPlainLetters[] = {
        // small capitals
        {0x1D00, 'A'}, {0x0299, 'B'}, {0x1D04, 'C'}, {0x1D05, 'D'}, {0x1D07, 'E'}, {0xA730, 'F'}, {0x0262, 'G'},
        {0x029C, 'H'}, {0x026A, 'I'}, {0xA7AE, 'I'}, {0x1D0A, 'J'}, {0x1D0B, 'K'}, {0x029F, 'L'}, {0x1D0D, 'M'},
        {0x0274, 'N'}, {0x1D0F, 'O'}, {0x1D18, 'P'}, {0xA7AF, 'Q'}, {0x0280, 'R'}, {0xA731, 'S'}, {0x1D1B, 'T'},
        {0x1D1C, 'U'}, {0x1D20, 'V'}, {0x1D21, 'W'}, {0x028F, 'Y'}, {0x1D22, 'Z'},
        // letters with a hook, capital
        {0x0181, 'B'}, {0x0187, 'C'}, {0x018A, 'D'}, {0x0191, 'F'}, {0x0193, 'G'}, {0xA7AA, 'H'}, {0x0198, 'K'},
        {0x01A4, 'P'}, {0x01AC, 'T'}, {0x01AE, 'T'}, {0x01B2, 'V'}, {0x01B3, 'Y'}, {0x0224, 'Z'},
        // the Latin alpha, capital
        {0x2C6D, 'A'},
        // letters with a stroke or bar through them whose skeleton keeps them as they are (those of
        // Ł, Ø, Đ, Ħ, Ŧ end in an overlay mark instead), capital, and the three with a middle tilde
        // that have no capital
        {0x023A, 'A'}, {0x0243, 'B'}, {0x1D6C, 'B'}, {0x023B, 'C'}, {0xA792, 'C'}, {0x1D6D, 'D'}, {0xA7A0, 'G'},
        {0xA742, 'K'}, {0xA744, 'K'}, {0xA7A2, 'K'}, {0x023D, 'L'}, {0xA7A4, 'N'}, {0x2C63, 'P'}, {0xA750, 'P'},
        {0x1D71, 'P'}, {0xA756, 'Q'}, {0xA758, 'Q'}, {0x024C, 'R'}, {0xA7A6, 'R'}, {0xA7A8, 'S'}};
    if (c < 0x0181) return 0;
    for (const auto& [shape, letter] : kPlainLetters)
        if (shape == c) return letter;
    return 0;
}

}  // namespace

char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = b(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07u;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((b(pos + static_cast<std::size_t>(i)) & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(pos + static_cast<std::size_t>(i)) & 0x3Fu);
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

namespace {
// A character that shows as a blank and is no white space: the Braille blank, which is a symbol,
// and the Hangul fillers, which are ignorable (the compatibility form of the two that stand alone,
// U+3164 and U+FFA0, is U+1160).
bool showsAsBlank(char32_t c) { return c == 0x2800 || c == 0x3164 || c == 0xFFA0 || c == 0x115F || c == 0x1160; }
}  // namespace

bool isBidiControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool isHidden(char32_t c) {
    if (c < 0x80) return false;
    const auto u = static_cast<UChar32>(c);
    const std::int8_t type = u_charType(u);
    if (type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR) return true;
    if (type == U_SPACE_SEPARATOR || showsAsBlank(c)) return true;
    return u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

bool hasHidden(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (isHiddenControl(byte)) return true;
            ++pos;
            continue;
        }
        const char32_t c = nextCodePoint(text, pos);
        if (isHidden(c) || isHiddenControl(c)) return true;
    }
    return false;
}

std::string codeName(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t from = pos;
        const char32_t c = nextCodePoint(text, pos);
        const bool control = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
        if (control || isHidden(c)) {
            out += "\xE2\x9F\xA8";  // ⟨
            out += codeName(c);
            out += "\xE2\x9F\xA9";  // ⟩
        } else {
            out.append(text.substr(from, pos - from));
        }
    }
    return out;
}

namespace {

// Appends c escaped when it is a control character or a bidi control; answers whether it did.
bool appendEscaped(std::string& out, char32_t c) {
    char buffer[16];
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
        std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
    } else if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
    } else {
        return false;
    }
    out += buffer;
    return true;
}

}  // namespace

std::string terminalLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t from = pos;
        const char32_t c = nextCodePoint(text, pos);
        if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        if (!appendEscaped(out, c)) out.append(text.substr(from, pos - from));
    }
    return out;
}

namespace {

// Whether a text could be drawn otherwise than it reads: a control character (other than tab and line
// ends when `lineEndsToo` is false), a hidden character (the bidi controls among them) or a letter
// written from right to left. Latin text with accents is none.
bool needsIsolation(std::string_view text, bool lineEndsToo) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = nextCodePoint(text, pos);
        if (c == '\t' || c == '\n' || c == '\r') {
            if (lineEndsToo) return true;
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
        if (c < 0x80) continue;
        if (isHidden(c)) return true;
        const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
        if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return true;
    }
    return false;
}

}  // namespace

std::string isolatedTitle(std::string_view text) {
    if (!needsIsolation(text, true)) return std::string(text);
    std::string out = "\xE2\x81\xA8";  // FSI
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t from = pos;
        const char32_t c = nextCodePoint(text, pos);
        if (c == '\n' || c == '\r' || c == '\t') {
            out += ' ';
            continue;
        }
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            appendEscaped(out, c);
            continue;
        }
        out.append(text.substr(from, pos - from));
    }
    out += "\xE2\x81\xA9";  // PDI
    return out;
}

std::string shownCell(std::string_view text) {
    if (!needsIsolation(text, false)) return std::string(text);
    return "\xE2\x81\xA8" + visible(text) + "\xE2\x81\xA9";
}

std::string displayOrder(std::string_view text) {
    bool explicitBidi = false;
    std::size_t pos = 0;
    while (pos < text.size() && !explicitBidi) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const char32_t c = nextCodePoint(text, pos);
        explicitBidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    }
    if (!explicitBidi) return std::string(text);
    const icu::UnicodeString logical = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_open(), ubidi_close);
    ubidi_setPara(bidi.get(), logical.getBuffer(), logical.length(), UBIDI_DEFAULT_LTR, nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);
    std::vector<UChar> shown(static_cast<std::size_t>(logical.length()) * 2 + 1);
    const std::int32_t length = ubidi_writeReordered(bidi.get(), shown.data(), static_cast<std::int32_t>(shown.size()),
                                                     UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &status);
    if (U_FAILURE(status)) return std::string(text);
    return toUtf8(icu::UnicodeString(shown.data(), length));
}

std::string foldText(std::string_view text) {
    if (isAsciiText(text)) {
        std::string out;
        out.reserve(text.size());
        for (char c : text) {
            if (isAsciiWhite(c)) {
                if (!out.empty() && out.back() != ' ') out += ' ';
            } else if (!isHiddenControl(static_cast<unsigned char>(c))) {
                out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            }
        }
        if (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString shown = toUnicode(displayOrder(text));
    const icu::UnicodeString compatible = nfkc->normalize(shown, status);
    const icu::UnicodeString decomposed = nfd->normalize(compatible, status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString kept;
    bool blank = false;
    for (std::int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        const std::int8_t type = u_charType(c);
        // A Hangul filler that shows as a blank is one, though ignorable.
        const bool white = u_isUWhiteSpace(c) || showsAsBlank(static_cast<char32_t>(c));
        if (!white && (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || type == U_FORMAT_CHAR)) continue;
        // Marks go, those that enclose the letter before them (a circle, a square) too.
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || isHiddenControl(static_cast<char32_t>(c)))
            continue;
        if (white) {
            blank = !kept.isEmpty();
            continue;
        }
        if (blank) kept.append(static_cast<UChar>(' '));
        blank = false;
        kept.append(c);
    }
    icu::UnicodeString composed = nfc->normalize(kept, status);
    if (U_FAILURE(status)) return std::string(text);
    // In capitals by way of the small letters: the capital sharp s (U+1E9E) has no capitals of its
    // own, so it folds as the small one does, to SS.
    composed.toLower(icu::Locale::getRoot());
    composed.toUpper(icu::Locale::getRoot());
    return toUtf8(composed);
}

std::string composed(std::string_view text) {
    if (isAsciiText(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString source = toUnicode(text);
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    const icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    return toUtf8(result);
}

std::string caseFolded(std::string_view text) {
    if (isAsciiText(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return out;
    }
    icu::UnicodeString folded = toUnicode(composed(text));
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    return toUtf8(folded);
}

std::string dashesAsHyphens(std::string_view text) {
    if (isAsciiText(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = nextCodePoint(text, pos);
        if (c >= 0x80 && u_charType(static_cast<UChar32>(c)) == U_DASH_PUNCTUATION)
            out += '-';
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string foldTextKeepingEdges(std::string_view text) {
    const std::string shown = displayOrder(text);
    // Whether the first character that folding keeps or turns into a blank is white space, from the
    // front or from the back.
    const auto edgeIsWhite = [](const icu::UnicodeString& s, bool fromFront) {
        const std::int32_t n = s.length();
        for (std::int32_t i = fromFront ? 0 : n; fromFront ? i < n : i > 0;) {
            UChar32 c;
            if (fromFront) {
                c = s.char32At(i);
                i += U16_LENGTH(c);
            } else {
                c = s.char32At(i - 1);
                i -= U16_LENGTH(c);
            }
            if (u_isUWhiteSpace(c) || showsAsBlank(static_cast<char32_t>(c))) return true;
            const std::int8_t type = u_charType(c);
            if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || type == U_FORMAT_CHAR ||
                type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || isHiddenControl(static_cast<char32_t>(c)))
                continue;
            return false;
        }
        return false;
    };
    bool lead = false, trail = false;
    if (isAsciiText(shown)) {
        // The hidden controls at either end are taken out before the edge is looked at.
        std::size_t first = 0, end = shown.size();
        while (first < end && isHiddenControl(static_cast<unsigned char>(shown[first]))) ++first;
        while (end > first && isHiddenControl(static_cast<unsigned char>(shown[end - 1]))) --end;
        lead = first < end && isAsciiWhite(shown[first]);
        trail = first < end && isAsciiWhite(shown[end - 1]);
    } else {
        const icu::UnicodeString u = toUnicode(shown);
        lead = edgeIsWhite(u, true);
        trail = edgeIsWhite(u, false);
    }
    const std::string folded = foldText(shown);
    if (folded.empty()) return lead || trail ? " " : "";
    return (lead ? " " : "") + folded + (trail ? " " : "");
}

std::string skeleton(std::string_view folded) {
    if (isAsciiText(folded)) {
        const auto& table = asciiSkeletons();
        std::string out;
        out.reserve(folded.size());
        for (char c : folded) out += table[static_cast<unsigned char>(c)];
        return out;
    }
    // A small capital, a letter with a hook and the Latin alpha are their plain letters before the
    // skeleton is asked: ICU's confusables give the skeleton of a few small capitals (ᴄ, ᴏ, ꜱ) and
    // leave the others (ᴀ, ʙ, ɴ), the hooked letters and the alpha as they are.
    icu::UnicodeString letters = toUnicode(folded);
    for (std::int32_t i = 0; i < letters.length(); ++i)
        if (const char letter = plainLetter(letters.charAt(i))) letters.setCharAt(i, static_cast<UChar>(letter));
    icu::UnicodeString s = skeletonOf(letters);
    // A letter with a stroke or bar through it (Ł, Ø, Đ, Ħ, Ŧ) has a skeleton of its letter and an
    // overlay mark (U+0334 to U+0338), which no name written in plain letters has: "ŁUKASZ" is
    // "LUKASZ" as the letter is written in Latin names without it. The overlays go.
    icu::UnicodeString kept;
    for (std::int32_t i = 0; i < s.length(); ++i)
        if (s.charAt(i) < 0x334 || s.charAt(i) > 0x338) kept.append(s.charAt(i));
    kept.toUpper(icu::Locale::getRoot());
    return toUtf8(kept);
}

LookAlike asciiLookAlike(char32_t c) {
    if (c < 0x80 || !u_isalpha(static_cast<UChar32>(c))) return {};
    const std::string s =
        toUtf8(skeletonOf(icu::UnicodeString(static_cast<UChar32>(c))).toUpper(icu::Locale::getRoot()));
    if (s.size() != 1) return {};
    const char a = s[0];
    if ((a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9')) return {c, a};
    return {};
}

}  // namespace unicodetext
