#pragma once
// Text routines of the payment-file writers (credit transfers and direct debits) and of the CAMT.053
// document builder: line indentation, repetition by doubling, and the byte-level UTF-8 repair that
// makes any text safe to put into an XML file.

#include <cstdint>
#include <string>
#include <string_view>

// n copies of s, built with about log2(n) concatenations. n <= 0 gives the empty text.
std::string Repeat(std::string_view s, std::int64_t n);

// The indentation that begins a line at depth n: n TAB characters (none for n <= 0).
std::string sTabs(std::int64_t n);

// Whether the bytes are valid UTF-8: shortest forms only, no surrogates, at most U+10FFFF.
bool isValidUtf8(std::string_view s);

// s as valid UTF-8. Empty and valid texts come back unchanged. Otherwise one pass drops what cannot
// be kept: stray continuation bytes, 0xFE/0xFF, a lead byte whose sequence would run past the end,
// and the lead byte of an invalid sequence (its followers are judged afresh). Bytes below 0x80 are
// never dropped. With nulForm, the two-byte form C0 80 becomes one 0x00 byte.
std::string MakeValidUTF8(std::string_view s, bool nulForm = false);

// The character encoding a text is known to be in, where it is known.
enum class TextEncoding { Unknown, Utf8, Latin1, Windows1252 };

// The same for a text of a known encoding: a text in Latin-1 or Windows-1252 whose bytes are valid
// in that encoding comes back converted to UTF-8; every other text is handled as above.
std::string MakeValidUTF8(std::string_view s, bool nulForm, TextEncoding encoding);
