/*
 * Finds the BIC that belongs to the bank code inside a Dutch IBAN. The table is built on the first
 * call and only read afterwards. A miss gives a six-character filler that validBic refuses, so the
 * payment writer leaves the BIC empty.
 */
#include "writers/SEPAtoolsMOD.h"

#include <string_view>
#include <unordered_map>

namespace SEPAtoolsMOD {

std::string sBIClookup(const std::string& iban) {
    // Keys and values are views of string literals, which live as long as the program. A new entry
    // must be a literal too, or its view would dangle.
    static const std::unordered_map<std::string_view, std::string_view> kBics = {
        {"ABNA", "ABNANL2A"}, {"FTSB", "ABNANL2A"}, {"ADYB", "ADYBNL2A"},    {"AEGO", "AEGONL2U"}, {"ANAA", "ANAANL21"},
        {"ANDL", "ANDLNL2A"}, {"ARBN", "ARBNNL22"}, {"ARSN", "ARSNNL21"},    {"ASNB", "ASNBNL21"}, {"ATBA", "ATBANL2A"},
        {"BCDM", "BCDMNL22"}, {"BCIT", "BCITNL2A"}, {"BICK", "BICKNL2A"},    {"BINK", "BINKNL21"}, {"BKCH", "BKCHNL2R"},
        {"BKMG", "BKMGNL2A"}, {"BLGW", "BLGWNL21"}, {"BMEU", "BMEUNL21"},    {"BNDA", "BNDANL2A"}, {"BNGH", "BNGHNL2G"},
        {"BNPA", "BNPANL2A"}, {"BOFA", "BOFANLNX"}, {"BOFS", "BOFSNL21002"}, {"BOTK", "BOTKNL2X"}, {"BUNQ", "BUNQNL2A"},
        {"CHAS", "CHASNL2X"}, {"CITC", "CITCNL2A"}, {"CITI", "CITINL2X"},    {"COBA", "COBANL2X"}, {"DEUT", "DEUTNL2N"},
        {"DHBN", "DHBNNL2R"}, {"DLBK", "DLBKNL2A"}, {"DNIB", "DNIBNL2G"},    {"FBHL", "FBHLNL2A"}, {"FLOR", "FLORNL2A"},
        {"FRGH", "FRGHNL2"},  {"FVLB", "FVLBNL22"}, {"GILL", "GILLNL2A"},    {"HAND", "HANDNL2A"}, {"HHBA", "HHBANL22"},
        {"HSBC", "HSBCNL2A"}, {"ICBK", "ICBKNL2A"}, {"INGB", "INGBNL2A"},    {"INSI", "INSINL2A"}, {"ISBK", "ISBKNL2A"},
        {"KABA", "KABANL2A"}, {"KASA", "KASANL2A"}, {"KNAB", "KNABNL2H"},    {"KOEX", "KOEXNL2A"}, {"KRED", "KREDNL2X"},
        {"LOCY", "LOCYNL2A"}, {"LOYD", "LOYDNL2A"}, {"LPLN", "LPLNNL2F"},    {"MHCB", "MHCBNL2A"}, {"MOYO", "MOYONL21"},
        {"NNBA", "NNBANL2G"}, {"NWAB", "NWABNL2G"}, {"PCBC", "PCBCNL2A"},    {"RABO", "RABONL2U"}, {"RBRB", "RBRBNL21"},
        {"SNSB", "SNSBNL2A"}, {"SOGE", "SOGENL2A"}, {"TEBU", "TEBUNL2A"},    {"TRIO", "TRIONL2U"}, {"UBSW", "UBSWNL2A"},
        {"UGBI", "UGBINL2A"}, {"VOWA", "VOWANL21"}, {"ZWLB", "ZWLBNL21"},
    };
    if (iban.compare(0, 2, "NL") != 0 || iban.size() < 2) return "ZZZZZZ";
    // The start is held within the text because substr throws beyond its end: "NL9" gives an empty
    // code and so a miss. "NL00ABNA0123456789" gives "ABNA" and then "ABNANL2A". Blanks are not
    // skipped, so the code is found only in a compact IBAN.
    const std::string_view code = std::string_view(iban).substr(std::min<std::size_t>(4, iban.size()), 4);
    const auto it = kBics.find(code);
    return it == kBics.end() ? "ZZZZZZ" : std::string(it->second);
}

}  // namespace SEPAtoolsMOD
