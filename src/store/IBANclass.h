#pragma once
// One International Bank Account Number: ISO 13616 mod-97 check, IBAN length per country, the
// first valid IBAN in a free text, the readable form in groups of four, and a Dutch IBAN from a
// national account number and a BIC.

#include <cstdint>
#include <string>
#include <string_view>

class IBANclass {
public:
    std::string sCountryISO;
    std::string sBBAN;
    std::string sIBAN;
    std::string sBIC;

    virtual ~IBANclass() = default;

    // Builds sIBAN from sCountryISO ("NL"), sBBAN and the bank code of sBIC.
    virtual void calcIBAN();
    // Mod-97 check of sIBAN as it stands (no blanks removed, no case change); sets sCountryISO.
    virtual bool bIBANvalid();
    // The first valid IBAN in the text (blanks and line ends removed first), or empty; sets sIBAN.
    virtual std::string sZoekIBAN(const std::string& text);
    // The text without blanks, in groups of four joined by one blank.
    virtual std::string FormatIBANReadable(const std::string& text);

    // The mod-97 check of bIBANvalid on a text as it stands, without building the digit text: the
    // check digits (what a number at the third character reads as) against 98 minus the remainder
    // of the digits after them (at most 100 characters) and the country code, each letter or
    // other byte as its code minus 55.
    static bool checkHolds(std::string_view iban);
    // IBAN length of a country code (case-insensitive), 0 for a code outside the table.
    static std::int64_t iBepaalIBANLengte(std::string_view country);

private:
    static std::string sPosalfabet(std::string_view text);
    static std::int64_t iMODBIGNUMBER(std::string_view digits, std::int64_t modulus);
    static std::string Repeat(const std::string& text, std::int64_t count);
};
