/*
 * Checks, finds, builds and formats IBANs. Two routes lead to the same mod-97 remainder: calcIBAN
 * writes the digit text out and reduces it digit by digit, while checkHolds folds each byte in
 * through a table built at compile time, so a change to the letter coding must be made in both.
 * The search puts each candidate in sIBAN before testing it, because bIBANvalid reads that member
 * and also overwrites sCountryISO. Country lengths count only in the search, not in the check
 * itself.
 */
#include "store/IBANclass.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>

#include "core/Text.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// Integer part of the number a text begins with; 0 when it does not begin with a number.
std::int64_t leadingValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    bool any = false;
    // The bound on value stops the loop before the multiplication can overflow; digits after that
    // point are not read.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000000000LL) {
        value = value * 10 + (text[i++] - '0');
        any = true;
    }
    if (!any) return 0;
    return negative ? -value : value;
}

// What a character adds to the digit text of the check: a digit itself; any other character the
// digits of its code (its value minus 55), a minus sign read as a 0 in front. A character turns a
// number r into r * scale + value.
struct CheckDigits {
    std::uint16_t scale[256];
    std::uint8_t value[256];
};

constexpr CheckDigits makeCheckDigits() {
    CheckDigits t{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9') {
            t.scale[c] = 10;
            t.value[c] = static_cast<std::uint8_t>(c - '0');
            continue;
        }
        // 'A' (65) gives 10 and 'Z' gives 35, but 'a' gives 42, so the check depends on case.
        int code = c - 55;
        int scale = 1;
        if (code < 0) {
            code = -code;
            // The extra factor 10 makes room for the minus sign: '+' (43) gives -12, read as the
            // digits 0, 1, 2, hence scale 1000 and value 12.
            scale = 10;
        }
        scale *= code >= 100 ? 1000 : code >= 10 ? 100 : 10;
        t.scale[c] = static_cast<std::uint16_t>(scale);
        t.value[c] = static_cast<std::uint8_t>(code);
    }
    return t;
}

constexpr CheckDigits kCheckDigits = makeCheckDigits();

}  // namespace

std::string IBANclass::sPosalfabet(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= '0' && c <= '9')
            out.push_back(ch);
        else
            out += std::to_string(static_cast<int>(c) - 55);
    }
    return out;
}

std::int64_t IBANclass::iMODBIGNUMBER(std::string_view digits, std::int64_t modulus) {
    // Guards the % below against a zero modulus.
    if (modulus <= 0) return 0;
    std::int64_t remainder = 0;
    for (char c : digits) {
        int d = (c >= '0' && c <= '9') ? c - '0' : 0;
        remainder = (remainder * 10 + d) % modulus;
    }
    return remainder;
}

std::string IBANclass::Repeat(const std::string& text, std::int64_t count) {
    // A negative count must stop here, since the cast to size_t below would turn it into a huge
    // reservation.
    if (count <= 0) return {};
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) out += text;
    return out;
}

std::int64_t IBANclass::iBepaalIBANLengte(std::string_view country) {
    static const std::map<std::string, std::int64_t> lengths = {
        {"AL", 28}, {"AD", 24}, {"AT", 20}, {"AZ", 28}, {"BE", 16}, {"BA", 20}, {"BG", 22}, {"HR", 21}, {"CY", 28},
        {"CZ", 24}, {"DK", 18}, {"EE", 20}, {"FI", 18}, {"FR", 27}, {"GE", 22}, {"DE", 22}, {"GI", 23}, {"GR", 27},
        {"HU", 28}, {"IS", 26}, {"IE", 22}, {"IT", 27}, {"LV", 21}, {"LI", 21}, {"LT", 20}, {"LU", 20}, {"MT", 31},
        {"MC", 27}, {"ME", 22}, {"NL", 18}, {"NO", 15}, {"PL", 28}, {"PT", 25}, {"RO", 24}, {"SM", 27}, {"RS", 22},
        {"SK", 24}, {"SI", 19}, {"ES", 24}, {"SE", 24}, {"CH", 21}, {"TR", 26}, {"GB", 22}, {"UA", 29},
    };
    // The keys are upper case, so the code is raised before the look-up.
    auto it = lengths.find(toUpperAscii(country));
    return it == lengths.end() ? 0 : it->second;
}

void IBANclass::calcIBAN() {
    // On this early return sIBAN keeps whatever it held.
    if (!textEquals(sCountryISO, "NL") || sBIC.empty()) return;
    std::string account = sBBAN;
    // Pads on the left to ten characters: a nine-digit account gets one zero. A longer one is kept
    // whole.
    if (account.size() < 10) account = Repeat("0", static_cast<std::int64_t>(10 - account.size())) + account;
    std::string bank = sBIC.substr(0, 4);
    // "00" holds the place of the check digits that are still to be found.
    std::int64_t r = iMODBIGNUMBER(sPosalfabet(bank + account + sCountryISO + "00"), 97);
    char check[8];
    // The remainder is 0 to 96, so the result is 98 down to 2; a remainder of 91 gives "07", where
    // the leading zero keeps the IBAN's length right.
    std::snprintf(check, sizeof check, "%02d", static_cast<int>(98 - r));
    sIBAN = sCountryISO + check + bank + account;
}

bool IBANclass::bIBANvalid() {
    sCountryISO = sIBAN.substr(0, std::min<std::size_t>(2, sIBAN.size()));
    return checkHolds(sIBAN);
}

bool IBANclass::checkHolds(std::string_view iban) {
    const std::int64_t k = iban.size() > 2 ? leadingValue(iban.substr(2, 2)) : 0;
    // The remainder of the digit text sPosalfabet would make of rest + country + "00", digit by digit
    // as iMODBIGNUMBER reads it (a minus sign reads as 0). A character's digits are added at once
    // (kCheckDigits), and the remainder is taken once the number nears 10^14 instead of after every
    // digit: the same remainder, with a division per dozen characters.
    std::int64_t r = 0;
    auto add = [&r](std::string_view part) {
        for (const char ch : part) {
            const auto c = static_cast<unsigned char>(ch);
            r = r * kCheckDigits.scale[c] + kCheckDigits.value[c];
            // Before each step r is below 10^14 and the scale is at most 1000, so the product
            // stays under about 10^17 and fits 64 bits.
            if (r >= 100000000000000LL) r %= 97;
        }
    };
    add(iban.size() > 4 ? iban.substr(4, 100) : std::string_view());
    add(iban.substr(0, std::min<std::size_t>(2, iban.size())));
    add("00");
    // The right side lies between 2 and 98, so check digits 00, 01 and 99 fail for every text.
    return 98 - r % 97 == k;
}

std::string IBANclass::sZoekIBAN(const std::string& text) {
    sIBAN.clear();
    std::string normal;
    normal.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n') normal.push_back(c);

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("([A-Z]{2})(\\d{2})"), PCRE2_ZERO_TERMINATED,
                                   PCRE2_CASELESS, &errorCode, &errorOffset, nullptr);
    if (!re) return {};
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(re, nullptr);
    std::string answer;
    PCRE2_SIZE start = 0;
    while (start <= normal.size()) {
        int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(normal.data()), normal.size(), start, 0, match, nullptr);
        // No further match and a matching error both end the search.
        if (rc < 0) break;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
        std::size_t at = ov[0];
        std::string country = normal.substr(ov[2], ov[3] - ov[2]);
        std::int64_t length = iBepaalIBANLengte(country);
        // An unknown country has length 0 and is skipped, as is a candidate with too little text
        // left.
        if (length > 4 && normal.size() - at >= static_cast<std::size_t>(length)) {
            sIBAN = normal.substr(at, static_cast<std::size_t>(length));
            if (bIBANvalid()) {
                answer = sIBAN;
                break;
            }
        }
        sIBAN.clear();
        // Resumes right after the four matched characters, not after the candidate's full length,
        // so an IBAN that starts inside a rejected candidate is still found.
        start = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
    }
    // Success leaves the loop by break rather than return, so both PCRE2 objects are freed here.
    pcre2_match_data_free(match);
    pcre2_code_free(re);
    if (answer.empty()) sIBAN.clear();
    return answer;
}

std::string IBANclass::FormatIBANReadable(const std::string& text) {
    std::string compact;
    for (char c : text)
        if (c != ' ') compact.push_back(c);
    std::string out;
    // Eighteen characters give four groups of four and a last one of two, with no blank at the
    // end.
    for (std::size_t i = 0; i < compact.size(); i += 4) {
        if (i) out.push_back(' ');
        out += compact.substr(i, 4);
    }
    return out;
}
