#pragma once
// The one layer over ICU: what a text holds that the eye does not see, and the folded form on which
// names are compared so that a look-alike is seen through.
//
// Hidden characters are the format characters (Unicode category Cf: zero-width space, joiner and
// non-joiner, LRM/RLM, the bidi embeddings, overrides and isolates, the byte-order mark, the soft
// hyphen) and the other default-ignorable code points, and every space other than the ASCII blank
// (no-break, thin, ideographic, ...). The readers take them out of account numbers and IBANs (with
// a note, store/AccountText.h); the screening folds them away; the windows show them as a marked
// code (visible) so that the auditor sees them. The control characters that are no white space
// (C0 but tab and the line ends, DEL, C1 but U+0085) are as invisible: the fold takes them out too.
//
// The fold follows Unicode's security mechanisms (UTS #39) through ICU: a text under explicit
// bidi controls in the order it is displayed, NFKC, default-ignorable code points and hidden
// controls removed, accents removed, white space folded, upper case, and the confusable skeleton
// (uspoof_getSkeleton), so that a Cyrillic А, a Greek Ο, a full-width letter and a small capital
// fold as the Latin letter they look like.
//
//   if (unicodetext::hasHidden(name)) mark(name);
//   const std::string key = unicodetext::fold(name);       // compared with fold(listed)
//   cell = unicodetext::visible(value);                     // "DE89⟨U+200B⟩3704..."

#include <cstdint>
#include <string>
#include <string_view>

namespace unicodetext {

// A hidden character: category Cf, a default-ignorable code point, or a space other than U+0020.
bool isHidden(char32_t c);
// A bidi control: the embeddings and overrides U+202A-U+202E, the isolates U+2066-U+2069, LRM, RLM, ALM.
bool isBidiControl(char32_t c);
// A control character that is no white space: category Cc but tab, LF, VT, FF, CR and U+0085 (NEL),
// which separate words as a blank does. So U+0000-U+0008, U+000E-U+001F, U+007F-U+0084 and
// U+0086-U+009F. Nothing shows it; the fold takes it out as it takes out a hidden character.
inline bool isHiddenControl(char32_t c) {
    if (c < 0x20) return c < '\t' || c > '\r';
    return c >= 0x7F && c <= 0x9F && c != 0x85;
}

// Whether the UTF-8 text holds a hidden character or a hidden control (isHiddenControl; a C0 control
// or DEL in ASCII text too). Invalid bytes count as none.
bool hasHidden(std::string_view text);

// The text with each hidden character and each control character (below U+0020 but for tab and line
// ends, U+007F-U+009F) written as a marked code "⟨U+200B⟩"; any other text unchanged. For display only.
std::string visible(std::string_view text);

// The text as one line for a terminal: line ends and tabs a blank (runs of blanks one), every other
// control character (C0, DEL, C1) and every bidi control written as an escape ("\x1b", "\u202e"),
// so that a file name cannot change the terminal's title or colours, or split a warning.
std::string terminalLine(std::string_view text);

// The text for a window title or a table cell: control characters escaped as terminalLine does
// (line ends too), and the whole isolated in its own text direction (U+2068 FSI ... U+2069 PDI),
// so that a right-to-left override inside it reverses nothing beside it. A text without controls,
// hidden characters or right-to-left letters (any Latin text, accents and all) is returned as it is.
// For display only.
std::string isolatedTitle(std::string_view text);

// A table cell for display: a text holding hidden or control characters (tab and line ends aside)
// or right-to-left letters with those characters as marked codes (visible), isolated in its own
// direction; any other text as it is. For display only.
std::string shownCell(std::string_view text);

// "U+0415": the code of one character, as the notes name it.
std::string codeName(char32_t c);

// The text in the order it is displayed when it holds explicit bidi controls (a name reversed under
// a right-to-left override reads as shown), the controls removed; otherwise the text unchanged.
std::string displayOrder(std::string_view text);

// The folded form: displayOrder, NFKC, default-ignorable code points and hidden controls
// (isHiddenControl) removed, accents (nonspacing marks after NFD) removed, every run of white space
// (tab and line ends among it) one blank, trimmed, upper case (both cases of a letter alike: the
// small and the capital sharp s are SS). Two texts that differ only in such characters or in case
// fold alike. ASCII text folds to itself in capitals with its blanks folded and its hidden controls
// taken out.
std::string foldText(std::string_view text);

// foldText for a containment test: a text that begins or ends with white space (after the hidden
// characters and hidden controls before or after it) keeps one blank there, so that a search term
// " gift " still asks for the blanks around the word in a folded text. Otherwise as foldText.
std::string foldTextKeepingEdges(std::string_view text);

// The text with every dash (Unicode category Pd: the hyphen, the en and em dash, the minus of
// other scripts, ...) written as the ASCII hyphen-minus "-"; any other text unchanged. For a
// comparison that separates words at a hyphen (the sanctions screening's name form).
std::string dashesAsHyphens(std::string_view text);

// The confusable skeleton (UTS #39) of a folded text in capitals: the letters that look alike map to
// one (Cyrillic А and Greek Α are Latin A; the digit 0 and the letter O are one). A letter with a
// stroke or bar through it is its plain letter (Ł is L, Ø is O, Đ is D, Ħ is H), so is a letter with
// a hook (Ɓ is B, Ɗ is D, Ƙ is K) and the Latin alpha (ɑ is A), and a small capital of a Latin letter
// is that letter (ᴀ is A, ʙ is B, ɪ is I; there is none of X).
std::string skeleton(std::string_view folded);

// The first letter outside ASCII in the text and the ASCII letter or digit it is confusable with
// (its skeleton is that one character), or {0, 0} when the text holds no such letter.
struct LookAlike {
    char32_t letter = 0;
    char ascii = 0;
};
LookAlike asciiLookAlike(char32_t c);

// The text in its composed form (NFC): a letter written as its base and a mark of its own ("e" and
// U+0301) becomes the one letter ("é") where Unicode has it; any other text unchanged.
std::string composed(std::string_view text);

// The text for a comparison that ignores letter case in every script: composed (NFC), then Unicode's
// full case folding ("MÜLLER" and "müller" are "müller", "Straße" is "strasse", "ΣΟΦΊΑ" is "σοφία");
// ASCII text in small letters.
std::string caseFolded(std::string_view text);

// Decodes one code point of UTF-8 at `pos` (advancing it); an invalid byte gives 0xFFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

}  // namespace unicodetext
