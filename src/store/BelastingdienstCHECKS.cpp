#include "store/BelastingdienstCHECKS.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/Platform.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// Positions count from 1; a position beyond the end gives empty text.
std::string mid(const std::string& s, std::size_t from, std::size_t to) {
    if (from < 1 || from > s.size() || to < from) return {};
    return s.substr(from - 1, std::min(to, s.size()) - from + 1);
}
std::string at(const std::string& s, std::size_t pos) { return mid(s, pos, pos); }

// Integer part of the number a text begins with; 0 when it does not begin with a number.
long long value(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000000000000LL)
        v = v * 10 + (text[i++] - '0');
    return negative ? -v : v;
}

// Number format "00": at least two digits, a minus sign before them when negative.
std::string twoDigits(long long n) {
    char buffer[32];
    if (n < 0)
        std::snprintf(buffer, sizeof buffer, "-%02lld", -n);
    else
        std::snprintf(buffer, sizeof buffer, "%02lld", n);
    return buffer;
}

std::string removeChars(const std::string& s, const char* chars) {
    std::string out;
    for (char c : s)
        if (!std::strchr(chars, c)) out.push_back(c);
    return out;
}

// The first match of the pattern in the text (the whole match), or nothing.
std::optional<std::string> firstMatch(const char* pattern, const std::string& text) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &errorCode,
                                   &errorOffset, nullptr);
    if (!re) return std::nullopt;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(re, nullptr);
    std::optional<std::string> result;
    int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match, nullptr);
    if (rc >= 0) {
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
        result = text.substr(ov[0], ov[1] - ov[0]);
    }
    pcre2_match_data_free(match);
    pcre2_code_free(re);
    return result;
}

// Joins texts (written out instead of chained operator+, which trips a false warning of GCC 12).
std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts) out.append(part.data(), part.size());
    return out;
}

std::string yearText(const std::string& y) { return concat({"202", y, " (201", y, ")"}); }

}  // namespace

void BelastingdienstCHECKS::decodePeriod(const std::string& code) {
    std::string_view kind;
    std::string_view name;  // empty: the period name keeps its value
    long long number = 0;
    const char first = code.empty() ? '\0' : code[0];
    const long long firstTwo = value(code.substr(0, 2));
    if (first == '0' || first == '1') {
        kind = "M";
        number = firstTwo;
        name = "Maand";
    } else if (first == '2' || first == '3') {
        kind = "K";
        number = (firstTwo - 18) / 3;
        name = "Kwartaal";
    } else if (first == '4') {
        kind = "Y";
        number = 1;
        name = "Jaar";
    } else if (first == '7' || first == '8') {
        kind = "W";
        number = firstTwo - 70;
        name = "Week";
    }
    if (!name.empty()) sBELDperiodeNaam.assign(name.data(), name.size());
    sBELDperiodeType.assign(kind.data(), kind.size());
    sBELDperiode = twoDigits(number);
}

void BelastingdienstCHECKS::ZoekBelastingNummerInSTRING(const std::string& text) {
    const std::string prepared = removeChars(text, ".");
    bFoundBetaalkenmerk = false;
    bFoundAanslagnummer = false;
    if (auto m = firstMatch("(\\d{16})", prepared)) {
        sBELDbetaalkenmerk = *m;
        bFoundBetaalkenmerk = true;
    } else if (auto m2 = firstMatch("(\\b\\d{4}\\s\\d{4}\\s\\d{4}\\s\\d{4}\\b)", prepared)) {
        sBELDbetaalkenmerk = *m2;
        bFoundBetaalkenmerk = true;
    } else if (auto m3 = firstMatch("(\\d{9}[A-Z](\\d{7}))", prepared)) {
        sBELDaanslagnummer = *m3;
        bFoundAanslagnummer = true;
    } else if (auto m4 = firstMatch("(\\d{9}[A-Z](\\d{6}|\\d{2}))", prepared)) {
        sBELDaanslagnummer = *m4;
        bFoundAanslagnummer = true;
    } else if (auto m5 = firstMatch("(\\d{8}[A-Z](\\d{6}|\\d{2}))", prepared)) {
        sBELDaanslagnummer = concat({"0", *m5});
        bFoundAanslagnummer = true;
    } else if (auto m6 = firstMatch("(\\d{7}[A-Z](\\d{6}|\\d{2}))", prepared)) {
        sBELDaanslagnummer = concat({"00", *m6});
        bFoundAanslagnummer = true;
    }
}

void BelastingdienstCHECKS::BELASTINGvanBetaalkenmerk() {
    // Every white-space character goes, not only blanks: a reference found in four groups separated by
    // tabs or line ends must decode like the same reference written with blanks.
    sBELDbetaalkenmerk = removeChars(sBELDbetaalkenmerk, ". \t\r\n\f\v");
    const std::string& s = sBELDbetaalkenmerk;
    const std::string kindDigit = at(s, 10);
    std::string y, p, g = mid(s, 12, 13);
    const char kd = kindDigit.empty() ? '\0' : kindDigit[0];
    auto set = [&](const char* letter, const char* name) {
        sBELDsoortBEL = letter;
        sBELDsoortBELnaam = name;
    };
    switch (kd) {
        case '0':
            set("A", "Loonbelasting naheffing");
            y = at(s, 11);
            p = mid(s, 14, 16);
            break;
        case '1':
            set("B", "Omzetbelasting");
            y = at(s, 11);
            p = mid(s, 14, 16);
            break;
        case '2': set("M", "Motorrijtuigenbelasting"); break;
        case '3': set("D", "Dividendbelasting"); break;
        case '4': set("E", "????????Dividendbelasting"); break;
        case '5':
            set("F", "Omzetbelasting naheffing");
            y = at(s, 11);
            p = mid(s, 14, 16);
            break;
        case '6':
            set("L", "Loonbelasting");
            y = at(s, 11);
            p = mid(s, 14, 16);
            break;
        case '7': {
            set("H", "Inkomstenbelasting");
            y = at(s, 12);
            g = at(s, 16);
            long long last = value(at(s, 16));
            sBELDperiodeNaam = (last > 0 && last < 6) ? "voorlopige" : "definitieve";
            break;
        }
        case '8':
        case '9':
            set("V", "Vennootschapsbelasting");
            y = at(s, 8);
            p = mid(s, 12, 15);
            g = at(s, 16);
            break;
        default: break;
    }
    bBELDerror = false;
    decodePeriod(p);

    std::string fiscal;
    if (kd == '8' || kd == '9') {
        fiscal = concat({"**", mid(s, 2, 7), "*"});
    } else {
        const std::string part = mid(s, 2, 9);
        std::int64_t c = CalculateControlDigit(part);
        if (c == -1) {
            bBELDerror = true;
            fiscal = part;
        } else {
            fiscal = concat({part, std::to_string(c)});
        }
    }
    const std::string kind = sBELDperiodeType;
    const std::string period = sBELDperiode;
    sBELDbelJaar = yearText(y);
    sBELDbelNR = concat({fiscal, sBELDsoortBEL, g});
    sBELDbsn = fiscal;
    sBELDperiodeType = kind;
    sBELDperiode = period;
    if (kd == '7') {
        sBELDaanslagnummer = concat({fiscal, sBELDsoortBEL, y, "0", twoDigits(value(g))});
        sBELDvolgnr = g;
    } else if (kd == '8' || kd == '9') {
        sBELDaanslagnummer = concat({fiscal, sBELDsoortBEL, y, "0", p});
    }
}

void BelastingdienstCHECKS::BELASTINGvanAanslagnummer() {
    sBELDaanslagnummer = removeChars(sBELDaanslagnummer, ". ");
    const std::string& s = sBELDaanslagnummer;
    const std::string fiscal = mid(s, 1, 9);
    sBELDsoortBEL = at(s, 10);
    std::string g = mid(s, 12, 13);
    std::string y = at(s, 13);
    std::string p = mid(s, 14, 16);
    const std::string& letter = sBELDsoortBEL;
    if (letter == "Z" || letter == "M") {
        g.clear();
        p.clear();
        y = at(s, 12);
    }
    decodePeriod(p);

    static const struct {
        const char* letter;
        const char* name;
    } names[] = {
        {"A", "Loonbelasting naheffing"},
        {"B", "Omzetbelasting"},
        {"E", "????????Dividendbelasting"},
        {"F", "Omzetbelasting naheffing"},
        {"H", "Inkomstenbelasting / premie volksverzekering"},
        {"J", "Loonbelasting teruggave"},
        {"K", "Vermogensbelasting"},
        {"L", "Loonbelasting"},
        {"M", "Motorrijtuigenbelasting"},
        {"O", "Omzetbelasting teruggave"},
        {"S", "Premie ziekenfondswet zelfstandigen"},
        {"U", "Motorrijtuigenbelasting"},
        {"V", "Vennootschapsbelasting"},
        {"W", "Zorgverzekeringswet (ZVW)"},
        {"Y", "Motorrijtuigenbelasting naheffing"},
        {"Z", "Overige (o.a. BZM)"},
    };
    for (const auto& entry : names)
        if (letter == entry.letter) sBELDsoortBELnaam = entry.name;
    if (letter == "U") y = at(s, 11);

    sBELDbelJaar = yearText(y);
    sBELDbelNR = concat({fiscal, sBELDsoortBEL, g});
    sBELDbsn = fiscal;
}

std::int64_t BelastingdienstCHECKS::CalculateControlDigit(const std::string& digits) {
    long long sum = 0;
    long long weight = 2;
    for (std::size_t i = digits.size(); i-- > 0; ++weight) {
        char c = digits[i];
        sum += ((c >= '0' && c <= '9') ? c - '0' : 0) * weight;
    }
    long long r = sum % 11;
    return r == 10 ? -1 : r;
}

std::string BelastingdienstCHECKS::CalculateBetaalkenmerk(const std::string& fifteenDigits) {
    if (fifteenDigits.size() != 15) return "ERR";
    for (char c : fifteenDigits)
        if (c < '0' || c > '9') return "ERR";
    static const int weights[] = {2, 4, 8, 5, 10, 9, 7, 3, 6, 1};
    long long sum = 0;
    for (std::size_t k = 0; k < 15; ++k) sum += (fifteenDigits[14 - k] - '0') * weights[k % 10];
    long long r = sum % 11;
    long long check = r == 0 ? 0 : (r == 1 ? 1 : 11 - r);
    return std::to_string(check) + fifteenDigits;
}

bool BelastingdienstCHECKS::bCHECKbetaalkenmerkGELDIG() {
    if (sBELDbetaalkenmerk.size() != 16) return false;
    for (char c : sBELDbetaalkenmerk)
        if (c < '0' || c > '9') return false;
    return CalculateBetaalkenmerk(sBELDbetaalkenmerk.substr(1)) == sBELDbetaalkenmerk;
}

void BelastingdienstCHECKS::CalculateMissingDigits() {
    static const char* sample = "765432";
    for (int a = 0; a <= 9; ++a)
        for (int b = 0; b <= 9; ++b)
            for (int d9 = 0; d9 <= 9; ++d9) {
                std::string number = concat({std::to_string(a), std::to_string(b), sample, std::to_string(d9)});
                long long sum = 0;
                for (int i = 0; i < 8; ++i) sum += (number[static_cast<std::size_t>(i)] - '0') * (9 - i);
                sum -= d9;
                if (sum % 11 == 0) Platform::debugLog(concat({"Valid BSN: ", number}));
            }
}
