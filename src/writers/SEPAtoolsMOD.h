#pragma once
// The BIC of a Dutch bank for an IBAN, from a fixed table of the Dutch bank codes (IBAN characters
// 5 to 8). The payment-file writers use it for an empty BIC.

#include <string>

namespace SEPAtoolsMOD {

// The BIC for a Dutch IBAN ("NL" and the bank code compared as written, case-sensitively); "ZZZZZZ"
// for another country, a bank code outside the table or a text too short to hold one.
std::string sBIClookup(const std::string& iban);

}  // namespace SEPAtoolsMOD
