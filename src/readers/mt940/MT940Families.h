#pragma once
// The readings of the ":86:" information text, one per family of bank dialects, and the dialect
// recognition of an MT940/MT942 file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "readers/mt940/MT940Row.h"

namespace mt940 {

// Dialect codes of a statement file (there is no code 3).
enum Dialect : int {
    kGeneric = 0,
    kAbnAmro = 1,
    kIng = 2,
    kRabobank = 4,
    kIngAltHeader = 5,
    kKnab = 6,
    kMollie = 7,
    kVanLanschot = 8,
    kAsnSns = 9,
    kTriodos = 10,
    kBunq = 11,
    kIngFrance = 12,
    kTriodosIban = 13,
};

// The dialect of a file from its first two kept lines, as stored (untrimmed).
int recogniseDialect(std::string_view first, std::string_view second);

// The side of the counterparty for a credit/debit mark as written: "Dbtr" for "C", else "Cdtr".
std::string_view partyTypeFor(std::string_view mark);

// The families. Each reads the information text of one entry and sets columns of the row; each
// raises MissingPiece when a code lacks the elements that must follow it (the caller's guard then
// takes over). ASN/SNS and Triodos also take the "|" separators out of the information text.
void readIngInfo(std::string_view info, std::string_view mark, Row& row);
void readRabobankInfo(std::string_view info, std::string_view mark, Row& row);
void readAsnInfo(std::string& info, Row& row);
void readTriodosInfo(std::string& info, Row& row);
void readIngFranceInfo(std::string_view info, std::string_view mark, Row& row);
// Answers whether a code was recognised.
bool readAbnInfo(std::string_view info, std::string_view mark, int dialect, Row& row);
// The keyword reading that follows readAbnInfo when it recognised no code.
void readKeywordInfo(std::string_view info, std::string_view mark, Row& row);

// The whole interpretation of an entry's information text for the dialect, under its guard: when a
// family fails, Ustrd becomes the whole information text (as it then stands) and the columns set
// before the failure stay. Never throws.
void interpretInfo(int dialect, std::string& info, std::string_view mark, Row& row) noexcept;

}  // namespace mt940
