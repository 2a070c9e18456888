#include "store/AccountText.h"

#include "core/Language.h"
#include "core/UnicodeText.h"
#include "store/IBANclass.h"

namespace accounttext {

namespace {

bool asciiOnly(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool asciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text as an IBAN without its ASCII blanks, in capitals; empty when it has no IBAN's shape (two
// letters, two digits, letters and digits, the country's length).
std::string ibanShape(std::string_view text) {
    std::string compact;
    for (char c : text) {
        if (asciiBlank(c)) continue;
        compact.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    }
    const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (compact.size() < 5 || compact.size() > 34 || !letter(compact[0]) || !letter(compact[1]) || !digit(compact[2]) ||
        !digit(compact[3]))
        return {};
    for (char c : compact)
        if (!letter(c) && !digit(c)) return {};
    const std::int64_t length = IBANclass::iBepaalIBANLengte(compact.substr(0, 2));
    if (length != 0 && length != static_cast<std::int64_t>(compact.size())) return {};
    return compact;
}

std::string letterName(std::string_view utf8, char32_t c) {
    return std::string(utf8) + " (" + unicodetext::codeName(c) + ")";
}

}  // namespace

Cleaned clean(std::string_view written) {
    Cleaned out;
    if (asciiOnly(written)) {
        out.text = written;
        return out;
    }
    // The hidden characters out; the look-alike letters tried as Latin ones beside.
    // latin: the look-alikes read as Latin letters; probe: besides, every other letter beyond ASCII
    // as one letter X, to see whether the text has an IBAN's shape.
    std::string kept, latin, probe, mapped, foreign;
    bool allMapped = true;
    std::size_t pos = 0;
    while (pos < written.size()) {
        const std::size_t from = pos;
        const char32_t c = unicodetext::nextCodePoint(written, pos);
        const std::string_view bytes = written.substr(from, pos - from);
        if (unicodetext::isHidden(c)) {
            // Each kind of hidden character named once.
            const std::string code = unicodetext::visible(bytes);
            if (out.removed.find(code) == std::string::npos) out.removed += code;
            continue;
        }
        kept.append(bytes);
        if (c < 0x80) {
            latin.append(bytes);
            probe.append(bytes);
            continue;
        }
        const unicodetext::LookAlike alike = unicodetext::asciiLookAlike(c);
        if (foreign.empty() && (alike.ascii != 0 || c != 0xFFFD)) foreign = letterName(bytes, c);
        if (alike.ascii == 0) {
            allMapped = false;
            latin.append(bytes);
            probe.push_back('X');
            continue;
        }
        if (!mapped.empty()) mapped += ", ";
        mapped += letterName(bytes, c) + " = " + alike.ascii;
        latin.push_back(alike.ascii);
        probe.push_back(alike.ascii);
    }
    if (!mapped.empty() && allMapped) {
        const std::string iban = ibanShape(latin);
        if (!iban.empty() && IBANclass::checkHolds(iban)) {
            out.text = latin;
            out.mapped = mapped;
            return out;
        }
    }
    out.text = kept;
    // A letter outside ASCII left in a text that reads as an IBAN once its look-alikes are Latin.
    if (!foreign.empty() && !ibanShape(probe).empty()) out.foreign = foreign;
    return out;
}

std::string note(std::string_view written, const Cleaned& cleaned) {
    if (!cleaned.changed()) return {};
    const std::string shown = unicodetext::visible(written);
    std::string text;
    if (!cleaned.mapped.empty())
        text = tekst(TextId::Account1HoldsLetters,
                     "rekening '%1' bevat letters uit een ander schrift die op Latijnse lijken (%2); gelezen als de "
                     "geldige IBAN %3",
                     {shown, cleaned.mapped, cleaned.text});
    else if (!cleaned.foreign.empty())
        text = tekst(TextId::Account1HoldsThe,
                     "rekening '%1' bevat de letter %2 buiten ASCII; het is geen geldige IBAN en is opgeslagen als %3",
                     {shown, cleaned.foreign, unicodetext::visible(cleaned.text)});
    if (!cleaned.removed.empty()) {
        const std::string hidden =
            tekst(TextId::Account1HoldsHidden, "rekening '%1' bevat verborgen tekens (%2); opgeslagen als %3",
                  {shown, cleaned.removed, unicodetext::visible(cleaned.text)});
        text = text.empty() ? hidden : hidden + "; " + text;
    }
    return text;
}

}  // namespace accounttext
