#pragma once
// An account number or IBAN as a reader stores it: the characters the eye does not see taken out,
// and a letter of another script that looks like a Latin one read as that letter where this gives a
// valid IBAN. Every reader passes the account of a statement and the counterparty's IBAN or
// account number through clean() before it stores them, so that "DE89" + U+200B + "3704..." (or a
// byte-order mark, no-break spaces between the groups, a right-to-left override, a Cyrillic Е) is
// stored as the one account it shows, and tells the note() beside the entry it belongs to.
//
// Hidden characters are those of unicodetext::isHidden (format characters such as the zero-width
// space and the bidi controls, the soft hyphen, no-break and other spaces). A letter outside ASCII
// that is confusable with a Latin capital or digit (UTS #39) is read as it only when the text then
// holds a valid IBAN (mod 97 and the country's length); otherwise it stays, the text is no valid IBAN,
// and the note names the letter ("Е (U+0415)"). ASCII text is returned as it is, at no cost.
//
//   const accounttext::Cleaned account = accounttext::clean(written);
//   row.set(column, account.text);
//   if (account.changed()) report(where + accounttext::note(written, account));

#include <string>
#include <string_view>

namespace accounttext {

struct Cleaned {
    std::string text;     // the account as stored
    std::string removed;  // the hidden characters taken out, each as its marked code ("⟨U+200B⟩")
    std::string mapped;   // the look-alike letters read as Latin ones ("Е (U+0415) = E")
    std::string foreign;  // the first letter outside ASCII left in an IBAN-like text ("Е (U+0415)")
    bool changed() const { return !removed.empty() || !mapped.empty() || !foreign.empty(); }
};

Cleaned clean(std::string_view written);

// Whether clean() has anything to look at: a byte beyond ASCII (a reader's cheap test per row).
inline bool beyondAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// The note of a cleaned account in the user's language (empty when nothing changed): the account as
// written with its hidden characters shown as marked codes, what was found, and what was stored.
std::string note(std::string_view written, const Cleaned& cleaned);

}  // namespace accounttext
