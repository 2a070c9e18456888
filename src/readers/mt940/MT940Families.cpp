/*
 * Sorts an entry's information text into columns of the pending row, with one reading method per
 * family of banks. recogniseDialect picks the dialect from two opening texts, and interpretInfo
 * uses it to choose the reader, which cuts the text at "/" or "|" or looks for keywords. The
 * readers that cut into a list share one list per thread, so its elements hold only until the next
 * cut. A list that ends before an expected value throws, and interpretInfo then stores the whole
 * text as the description. The debit/credit mark serves only to tell which role the other party
 * has.
 */
#include "readers/mt940/MT940Families.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/Platform.h"

namespace mt940 {

namespace {

// Element i of the cut text, or MissingPiece when the text has no such element.
std::string_view element(const std::vector<std::string_view>& el, std::size_t i) {
    // Ends the whole reading, not just this element: interpretInfo catches it and puts the full
    // text in Ustrd, while columns set before the throw keep their values.
    if (i >= el.size()) throw MissingPiece();
    return el[i];
}

// Kept between entries so that their memory is used again instead of being allocated for each one.
// The elements are views, so the text that was cut must stay unchanged while they are in use.
thread_local std::vector<std::string_view> tElements;
thread_local std::string tJoined;

}  // namespace

// The tests are not exclusive: each one that matches overwrites the result, so the last match wins
// and their order is part of the rules. A second text with both ":25:NL" and "TRIO" gives
// kTriodosIban whatever matched before. Without a match the answer is kGeneric.
int recogniseDialect(std::string_view first, std::string_view second) {
    int dialect = kGeneric;

    // Question marks are left out before comparing, so "?ABNANL2A" and "ABNA?NL2A" both count as
    // beginning with "ABNANL2A".
    std::string noQuestion;
    noQuestion.reserve(first.size());
    for (char c : first)
        if (c != '?') noQuestion.push_back(c);

    if (first.size() > 7 && noQuestion.size() >= 8 &&
        equalsNoCase(std::string_view(noQuestion).substr(0, 8), "ABNANL2A"))
        dialect = kAbnAmro;
    if (beginsNoCase(second, ":20:940S") && equalsNoCase(first, ":940:")) dialect = kRabobank;
    if (equalsNoCase(first, "{1:F01INGBNL2ABXXX0000000000}")) dialect = kIng;
    if (findNoCase(first, "{1:F01INGBNL2ABXXX0000000000}") != std::string_view::npos) dialect = kIng;
    if (equalsNoCase(first, "0000 01INGBNL2AXXXX00001")) dialect = kIngAltHeader;
    if (findNoCase(first, "{1:F01KNABNL2HAXXX0000000000}") != std::string_view::npos) dialect = kKnab;
    if (findNoCase(first, ":20:940A") != std::string_view::npos && findNoCase(second, "ABNA") != std::string_view::npos)
        dialect = kMollie;
    if (findNoCase(first, "FVLBNL22AXXX") != std::string_view::npos) dialect = kVanLanschot;
    {
        // A match at position 0 does not count; something must come before it, as in
        // "{1:F01ASNBNL", where it is found at position 3.
        std::size_t p = findNoCase(first, "F01ASNBNL");
        if (p != std::string_view::npos && p > 0) dialect = kAsnSns;
        p = findNoCase(first, "F01SNSBNL");
        if (p != std::string_view::npos && p > 0) dialect = kAsnSns;
    }
    if (findNoCase(second, ":25:TRIODOSBANK/") != std::string_view::npos) dialect = kTriodos;
    if (findNoCase(first, "BUNQNL") != std::string_view::npos) dialect = kBunq;
    if (findNoCase(second, ":25:NL") != std::string_view::npos && findNoCase(second, "TRIO") != std::string_view::npos)
        dialect = kTriodosIban;
    return dialect;
}

// On a credit the other party is the debtor. Only the mark "C" (or "c") gives "Dbtr"; any other
// mark, an empty one included, gives "Cdtr".
std::string_view partyTypeFor(std::string_view mark) { return equalsNoCase(mark, "C") ? "Dbtr" : "Cdtr"; }

// A code of four characters as one number, letter case ignored; 0 for a text of another length.
// Two texts give the same number exactly when they are equal but for letter case.
constexpr std::uint32_t code4(std::string_view e) {
    if (e.size() != 4) return 0;
    // The case labels are computed while compiling, through the loop below, and compared with
    // numbers made here at run time. Both ways must therefore pack a code identically, or no case
    // would match.
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
        // The four bytes at once, packed as below; the capitals among them made small, every byte
        // on its own (no sum carries into the next byte).
        std::uint32_t w;
        std::memcpy(&w, e.data(), 4);
        // Without its top bit a byte is at most 0x7F, so the sums below stay within the byte. 'P'
        // (0x50) gives 0x8F and 0x75: from 'A' on and not beyond 'Z', so it is a capital and
        // becomes 0x70, 'p'. '[' (0x5B) gives 0x80 in the second sum and is left alone. Bytes that
        // had the top bit set are excluded by ~w.
        const std::uint32_t low = w & 0x7F7F7F7Fu;
        const std::uint32_t fromA = low + 0x3F3F3F3Fu;   // bit 7 set from 'A' on
        const std::uint32_t beyondZ = low + 0x25252525u;  // bit 7 set beyond 'Z'
        const std::uint32_t capitals = fromA & ~beyondZ & ~w & 0x80808080u;
        return w | (capitals >> 2);  // bit 5 (0x20) of each capital
    }
    // The first character goes into the lowest byte, the order in which a little-endian load reads
    // it.
    std::uint32_t code = 0;
    for (std::size_t k = 0; k < 4; ++k) code |= std::uint32_t{static_cast<unsigned char>(lowerAscii(e[k]))} << (8 * k);
    return code;
}

// The column of a reference code that ING, Rabobank and ABN AMRO write alike (PREF, MARF, EREF);
// kColCount for any other code.
constexpr Col referenceColumn(std::uint32_t code) {
    switch (code) {
        case code4("PREF"): return PmtInfId;
        case code4("MARF"): return RefsMndtId;
        case code4("EREF"): return RefsEndToEndId;
        default: return kColCount;
    }
}

// Takes the value of the reference code at el[i] (moving i onto it) and answers true; false for
// another code.
bool readReference(const std::vector<std::string_view>& el, std::size_t& i, Row& row) {
    // i moves only when the code is known, so after a false answer the caller can still test the
    // same element. After true, i stands on the value and the caller's loop steps past it.
    const Col target = referenceColumn(code4(el[i]));
    if (target == kColCount) return false;
    row.set(target, element(el, ++i));
    return true;
}

// ---------------------------------------------------------------------------------------- ING

void readIngInfo(std::string_view info, std::string_view mark, Row& row) {
    // The elements in order: a code's values are the elements after it.
    Pieces el(info, '/');
    while (el.more()) {
        // Every code has four characters: other elements are values and skipped at once.
        const std::uint32_t code = code4(el.next());
        // Each case takes its values along, so a four-character name after CNTP is not mistaken
        // for a code. The letter case of a code does not matter, as code4 ignores it on both
        // sides.
        switch (code) {
            case code4("CNTP"):
                row.set(PartyIBAN, el.next());
                row.set(PartyBIC, el.next());
                row.set(PartyNm, el.next());
                row.set(PartyAdress, el.next());
                row.set(PartyType, partyTypeFor(mark));
                break;
            case code4("TRCD"):
                row.set(PrtryCd, el.next());
                row.set(PrtryIssr, "INGBNL2A");
                break;
            case code4("USTD"): {
                el.next();  // the empty element between the two "/" after the code
                const std::string_view text = el.next();
                // One further element is joined to the text, in case the description itself had a
                // "/" in it: "USTD//a/b/c" gives "a b", and "c" is then looked at as a possible
                // code. Trimming removes the space left over when the further element is empty.
                if (el.more()) {
                    std::string& joined = tJoined;
                    joined.assign(text);
                    joined += ' ';
                    joined += el.next();
                    row.set(Ustrd, trimView(joined));
                } else {
                    row.set(Ustrd, text);
                }
                break;
            }
            default:
                if (const Col target = referenceColumn(code); target != kColCount) row.set(target, el.next());
                break;
        }
    }
}

// ----------------------------------------------------------------------------------- Rabobank

void readRabobankInfo(std::string_view info, std::string_view mark, Row& row) {
    auto& el = tElements;
    splitInto(info, '/', el);
    for (std::size_t i = 0; i < el.size(); ++i) {
        const std::string_view e = el[i];
        if (readReference(el, i, row)) continue;
        if (equalsNoCase(e, "INIT")) {
            // In "INIT//NAME/X" the word NAME is two elements after the code and the name three.
            // With another word there, both elements are skipped and reading goes on at the third.
            if (equalsNoCase(element(el, i + 2), "NAME")) {
                row.set(InitgPtyNm, element(el, i + 3));
                i += 3;
            } else {
                i += 2;
            }
        } else if (equalsNoCase(e, "BENM") || equalsNoCase(e, "ORDP")) {
            // The name is the third element after the code, as in "BENM//NAME/X"; the two in
            // between are passed over without being looked at.
            row.set(PartyNm, element(el, i + 3));
            row.set(PartyType, partyTypeFor(mark));
            i += 3;
        } else if (equalsNoCase(e, "TRCD")) {
            row.set(PrtryCd, element(el, ++i));
            row.set(PrtryIssr, "RABOBANK");
        } else if (equalsNoCase(e, "REMI")) {
            std::string text(element(el, ++i));
            text += ' ';
            row.set(Ustrd, text);
        } else if (equalsNoCase(e, "CSID")) {
            row.set(PrvtId, element(el, ++i));
            // PartyType is read back from the row, so the BENM or ORDP that sets it has to come
            // before CSID in the text.
            if (equalsNoCase(row.get(PartyType), "Cdtr")) row.set(PrtryTp, "CreditorSchemeIdentification");
        }
    }
}

// ------------------------------------------------------------------------------------ ASN/SNS

void readAsnInfo(std::string& info, Row& row) {
    row.set(Ustrd, "");
    auto& lines = tElements;
    splitInto(info, '|', lines);
    std::string description;
    // Reader::entry puts a "|" before every line it gathers, so element 0 is empty and element 1
    // is the ":86:" line. That line holds the account and perhaps the name, which entry has
    // already stored from the supplementary details. With PartyNm "SHOP", "|:86:NL00TEST0123456789
    // SHOP|Rent" gives the account "NL00TEST0123456789" and the description "Rent".
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 1) {
            std::string first(lines[i]);
            eraseFirstNoCase(first, ":86:");
            if (!row.get(PartyNm).empty()) eraseFirstNoCase(first, row.get(PartyNm));
            row.set(PartyIBAN, trimView(first));
        } else {
            description += trimView(lines[i]);
        }
    }
    row.set(Ustrd, description);
    // Has to come after the last use of the elements, which are views of this same text. The
    // caller goes on to store the text without its separators.
    std::erase(info, '|');
}

// ------------------------------------------------------------------------------------ Triodos

void readTriodosInfo(std::string& info, Row& row) {
    row.set(Ustrd, "");
    auto& lines = tElements;
    splitInto(info, '|', lines);

    std::string description;
    int firstMarker = 20;  // no description line: the subfields 20 to 29 are taken out of the last line
    bool opened = false;
    bool lastLineTaken = false;
    // Relies on the cut giving at least one element, since the last line is read below whatever
    // the walk finds.
    const std::size_t last = lines.size() - 1;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // A ">" from the third character on means that the line holds several subfields. Only a
        // line with a single one can give the BIC (">20") or the account (">21"), from its fourth
        // character and at most 100 characters long.
        const bool furtherMarker = line.size() > 2 && line.find('>', 2) != std::string_view::npos;
        if (!furtherMarker && line.size() >= 3 && line.substr(0, 3) == ">20") row.set(PartyBIC, line.substr(3, 100));
        if (!furtherMarker && line.size() >= 3 && line.substr(0, 3) == ">21") row.set(PartyIBAN, line.substr(3, 100));
        if (furtherMarker && line.size() >= 2 && line.substr(0, 2) == ">2") {
            opened = true;
            // The digit after ">2" decides where the removal of markers starts: ">23" starts it at
            // 23, and a line without a digit there starts it at 2.
            firstMarker = (line.size() >= 3 && line[2] >= '0' && line[2] <= '9') ? 20 + (line[2] - '0') : 2;
            description.assign(line);
            if (i == last) lastLineTaken = true;
            // Moves the outer loop's own i to the last line, so the walk ends here. Later lines
            // are added only when they begin with ">2", and no BIC or account is read from them
            // any more.
            while (i < last) {
                ++i;
                if (lines[i].size() >= 2 && lines[i].substr(0, 2) == ">2") {
                    description += lines[i];
                    if (i == last) lastLineTaken = true;
                }
            }
        }
    }
    // The last line belongs to the description once: added here when the walk did not take it.
    if (!opened)
        description.assign(lines[last]);
    else if (!lastLineTaken)
        description += lines[last];

    char marker[16];
    // Takes out the first occurrence of each marker, three characters long: ">20Rent>21May"
    // becomes "RentMay". Markers below firstMarker stay in the text.
    for (int n = firstMarker; n <= 29; ++n) {
        std::snprintf(marker, sizeof marker, ">%02d", n);
        std::size_t p = description.find(marker);
        if (p != std::string::npos) description.erase(p, 3);
    }
    row.set(Ustrd, description);
    std::erase(info, '|');
}

// --------------------------------------------------------------------------------- ING France

void readIngFranceInfo(std::string_view info, std::string_view mark, Row& row) {
    auto& el = tElements;
    splitInto(info, '/', el);
    // False only for the first element, which carries the ":86:" tag and is not read as a
    // sub-code.
    bool subCode = false;
    for (std::size_t i = 0; i < el.size(); ++i) {
        if (equalsNoCase(el[i], "REMI")) {
            // With REMI at element 0 the text is element 3. The step after it and the loop's own
            // step then pass over element 4, so reading goes on at element 5.
            i += 3;
            const std::string_view text = element(el, i);
            if (!text.empty()) row.set(Ustrd, text);
            ++i;
            subCode = true;
            continue;
        }
        const std::string_view e = el[i];
        if (subCode) {
            const std::string_view prefix = e.substr(0, 3);
            if (equalsNoCase(prefix, "EIE")) {
                // dropped
            } else if (equalsNoCase(prefix, "BE:")) {
                // Fields of fixed width, with positions counted from 1: after the three characters
                // of the prefix come 40 for the account (4 to 43), 11 for the BIC (44 to 54) and
                // 47 for the name (55 to 101), each trimmed of its padding.
                row.set(PartyIBAN, trimView(mid(e, 4, 40)));
                row.set(PartyBIC, trimView(mid(e, 44, 11)));
                row.set(PartyNm, trimView(mid(e, 55, 47)));
                row.set(PartyType, partyTypeFor(mark));
            } else if (equalsNoCase(prefix, "RI:")) {
                row.set(Ustrd, trimView(mid(e, 4)));
            } else if (equalsNoCase(prefix, "MAR")) {
                row.set(RefsMndtId, trimView(mid(e, 6)));
            } else if (equalsNoCase(prefix, "CIS")) {
                row.set(PrvtId, trimView(mid(e, 6)));
                if (equalsNoCase(row.get(PartyType), "Cdtr")) row.set(PrtryTp, "CreditorSchemeIdentification");
            } else {
                // An element without a known prefix continues the description, so after a text "a"
                // the element "b" makes it "a b". EIE has a branch of its own above to keep such
                // elements out of here.
                std::string text(row.get(Ustrd));
                text += ' ';
                text += e;
                row.set(Ustrd, text);
            }
        }
        subCode = true;
    }
}

// ---------------------------------------------------------------------------------- ABN AMRO

bool readAbnInfo(std::string_view info, std::string_view mark, int dialect, Row& row) {
    auto& el = tElements;
    splitInto(info, '/', el);
    // Becomes true with the first known code. The answer decides whether interpretInfo tries the
    // keyword form, so a text with even one code is never searched for keywords.
    bool found = false;
    for (std::size_t i = 0; i < el.size(); ++i) {
        if (readReference(el, i, row)) {
            found = true;
            continue;
        }
        const std::string_view e = el[i];
        Col target = kColCount;
        int kind = 0;  // 0 plain value, 1 NAME, 2 TRTP, 3 REMI, 4 CSID
        if (equalsNoCase(e, "IBAN") || equalsNoCase(e, "BBAN"))
            target = PartyIBAN;
        else if (equalsNoCase(e, "BIC"))
            target = PartyBIC;
        else if (equalsNoCase(e, "NAME")) {
            target = PartyNm;
            kind = 1;
        } else if (equalsNoCase(e, "TRTP")) {
            target = PrtryCd;
            kind = 2;
        } else if (equalsNoCase(e, "REMI")) {
            target = Ustrd;
            kind = 3;
        } else if (equalsNoCase(e, "CSID")) {
            target = PrvtId;
            kind = 4;
        }
        if (target == kColCount) continue;

        // Moves i onto the value, so that a value which looks like a code is not read as one. A
        // code at the very end of the text has no value and throws.
        const std::string_view value = element(el, ++i);
        switch (kind) {
            case 3: {
                std::string text(value);
                text += ' ';
                row.set(Ustrd, text);
                break;
            }
            default: row.set(target, value);
        }
        if (kind == 1) row.set(PartyType, partyTypeFor(mark));
        if (kind == 2) {
            switch (dialect) {
                case kAbnAmro: row.set(PrtryIssr, "ABNANL2A"); break;
                case kKnab: row.set(PrtryIssr, "KNAB"); break;
                case kMollie: row.set(PrtryIssr, "MOLLIE"); break;
                case kVanLanschot: row.set(PrtryIssr, "FVLBNL22A"); break;
                default: break;  // bunq names no issuer
            }
        }
        // Holds only when a NAME came earlier in the text, because that is what sets PartyType.
        if (kind == 4 && equalsNoCase(row.get(PartyType), "Cdtr")) row.set(PrtryTp, "CreditorSchemeIdentification");
        found = true;
    }
    return found;
}

// ---------------------------------------------------------------------------------- keywords

namespace {

// Looks up keywords in a text it does not own, ignoring letter case and searching anew at every
// call.
struct Keywords {
    std::string_view text;
    // Position of the keyword's first occurrence, npos when absent.
    std::size_t pos(std::string_view kw) const { return findNoCase(text, kw); }
    bool present(std::string_view kw) const {
        std::size_t p = pos(kw);
        return p != std::string_view::npos && p > 0;
    }
    bool absent(std::string_view kw) const { return pos(kw) == std::string_view::npos; }
    // From the end of keyword a to the start of keyword b (or to the end), trimmed. Keywords in the
    // wrong order give an empty value.
    std::string_view slice(std::string_view a, std::string_view b = {}) const {
        // Keyword a must be in the text, so callers check that first: npos plus its length would
        // wrap round to a small position. In "x IBAN:N1 NAAM:Y" the slice from "IBAN:" to "NAAM:"
        // runs from 7 to 10 and is trimmed to "N1".
        const std::size_t start = pos(a) + a.size();
        const std::size_t end = b.empty() ? text.size() : pos(b);
        if (start > text.size() || end < start) return {};
        return trimView(text.substr(start, end - start));
    }
};

}  // namespace

void readKeywordInfo(std::string_view info, std::string_view mark, Row& row) {
    const Keywords k{info};
    bool found = false;
    const std::string_view side = partyTypeFor(mark);

    // IBAN, NAAM and OMSCHRIJVING, each with or without BIC (between IBAN and NAAM) and KENMERK (after
    // OMSCHRIJVING). A keyword at the very start of the text is neither present nor absent: then
    // this form does not apply.
    const bool bic = k.present("BIC:");
    const bool kenmerk = k.present("KENMERK:");
    if (k.present("IBAN:") && k.present("NAAM:") && k.present("OMSCHRIJVING:") && (bic || k.absent("BIC:")) &&
        (kenmerk || k.absent("KENMERK:"))) {
        row.set(PartyIBAN, k.slice("IBAN:", bic ? "BIC:" : "NAAM:"));
        if (bic) row.set(PartyBIC, k.slice("BIC:", "NAAM:"));
        row.set(PartyNm, k.slice("NAAM:", "OMSCHRIJVING:"));
        row.set(PartyType, side);
        row.set(Ustrd, kenmerk ? k.slice("OMSCHRIJVING:", "KENMERK:") : k.slice("OMSCHRIJVING:"));
        if (kenmerk) row.set(RefsEndToEndId, k.slice("KENMERK:"));
        found = true;
    }
    // A direct debit text normally passes the test above as well, but with its keywords in another
    // order: IBAN comes after NAAM, which left the account empty and the name running on into
    // MACHTIGING. This form must therefore come second, so that its slices replace those values.
    if (k.present("INCASSANT:") && k.present("NAAM:") && k.present("MACHTIGING:") && k.present("OMSCHRIJVING:") &&
        k.present("IBAN:") && k.present("KENMERK:")) {
        row.set(PmtInfId, k.slice("INCASSANT:", "NAAM:"));
        row.set(PartyNm, k.slice("NAAM:", "MACHTIGING:"));
        row.set(PartyType, side);
        row.set(RefsMndtId, k.slice("MACHTIGING:", "OMSCHRIJVING:"));
        row.set(Ustrd, k.slice("OMSCHRIJVING:", "IBAN:"));
        row.set(PartyIBAN, k.slice("IBAN:", "KENMERK:"));
        row.set(RefsEndToEndId, k.slice("KENMERK:"));
        found = true;
    }
    if (!found) {
        std::string text(info);
        eraseFirstNoCase(text, ":86:");
        row.set(Ustrd, text);
    }
}

// ------------------------------------------------------------------------------ the dispatch

void interpretInfo(int dialect, std::string& info, std::string_view mark, Row& row) noexcept {
    try {
        switch (dialect) {
            case kIng:
            case kIngAltHeader:
            case kTriodosIban: readIngInfo(info, mark, row); break;
            case kRabobank: readRabobankInfo(info, mark, row); break;
            case kAbnAmro:
            case kKnab:
            case kMollie:
            case kVanLanschot:
            case kBunq:
                // The keyword form is tried only when no code was found. If readAbnInfo throws, it
                // is not tried at all.
                if (!readAbnInfo(info, mark, dialect, row)) readKeywordInfo(info, mark, row);
                break;
            case kAsnSns: readAsnInfo(info, row); break;
            case kTriodos: readTriodosInfo(info, row); break;
            case kIngFrance: readIngFranceInfo(info, mark, row); break;
            default: row.set(Ustrd, info); break;
        }
    } catch (...) {
        // Storing the text can fail as well, for instance for lack of memory. As the method is
        // noexcept, an exception leaving this handler would end the program, so that failure is
        // only logged.
        try {
            row.set(Ustrd, info);
        } catch (...) {
            Platform::logUnexpectedError("interpretInfo", "the description could not be stored");
        }
    }
}

}  // namespace mt940
