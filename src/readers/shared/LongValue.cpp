/*
 * Bounds text values at the start of a UTF-8 character and words the warnings about what was lost.
 * cutAt finds the length to keep and cut applies it, while Cuts turns reported cuts into texts
 * through warning until its limit, then only counts. take may be called repeatedly while a file is
 * read; finish comes last, adds the count and readies the object for another file.
 */
#include "readers/shared/LongValue.h"

#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"

namespace longvalue {

std::size_t cutAt(std::string_view value, std::size_t max) {
    if (value.size() <= max) return value.size();
    // Here value[at] is the first byte to be dropped. With max 5 and "abcd€" (7 bytes), value[5]
    // is a continuation byte, so at steps back to 4, the character's lead byte, and "abcd" is
    // kept.
    std::size_t at = max;
    // Back over the continuation bytes of the character that the bound would split (at most three).
    for (int k = 0; k < 3 && at > 0 && (static_cast<unsigned char>(value[at]) & 0xC0) == 0x80; ++k) --at;
    return at;
}

bool cut(std::string& value) {
    if (value.size() <= kMaxBytes) return false;
    value.resize(cutAt(value));
    return true;
}

std::string warning(std::string_view fileName, std::string_view statement, std::string_view account,
                    const rowcheck::EntryName& entry, std::string_view field, std::uint64_t length) {
    // The dash stays for a value outside the entries, whose number is 0.
    std::string named = "-";
    if (entry.number > 0) {
        named = std::to_string(entry.number);
        const std::string reference = trim(entry.reference).substr(0, 40);
        if (!reference.empty()) named = tekst(TextId::Text1Reference2, "%1 (referentie %2)", {named, reference});
    }
    const std::string_view shownAccount = trimmedView(account).empty() ? std::string_view("-") : account;
    return tekst(TextId::File1Statement2_2100,
                 "Bestand %1, afschrift %2 van rekening %3, post %4: het veld %5 is %6 bytes lang; alleen de "
                 "eerste %7 bytes zijn bewaard.",
                 {fileName, statement.empty() ? std::string_view("-") : statement.substr(0, 40),
                  shownAccount.substr(0, 40), named, field,
                  numbertext::shownCount(static_cast<std::int64_t>(length)),
                  numbertext::shownCount(static_cast<std::int64_t>(kMaxBytes))});
}

void Cuts::tell(std::string_view statement, std::string_view account, const rowcheck::EntryName& entry,
                std::string_view field, std::uint64_t length) {
    // toldCount_ counts over the whole file and take leaves it alone, so emptying told_ in between
    // does not allow more than kMaxTold separate warnings.
    if (toldCount_ >= kMaxTold) {
        ++notTold_;
        return;
    }
    ++toldCount_;
    told_.push_back(warning(fileName_, statement, account, entry, field, length));
}

std::vector<std::string> Cuts::take() {
    std::vector<std::string> out;
    out.swap(told_);
    return out;
}

std::vector<std::string> Cuts::finish() {
    std::vector<std::string> out = take();
    if (notTold_ > 0)
        out.push_back(tekst(TextId::File12More_2101,
                            "Bestand %1: nog %2 velden zijn ingekort; ze zijn niet afzonderlijk genoemd.",
                            {fileName_, numbertext::shownCount(notTold_)}));
    // Both counts start again for the next file; the file name stays until setFileName replaces
    // it.
    notTold_ = 0;
    toldCount_ = 0;
    return out;
}

}  // namespace longvalue
