#include "aichat/ChatTranscript.h"

#include <random>

#include "core/Language.h"
#include "core/Text.h"

namespace aichat {

ChatRegel::ChatRegel(std::string tekst, RegelType type)
    : Tekst(std::move(tekst)), Type(type), Tijdstip(std::chrono::system_clock::now()) {
    static std::mt19937 rng(std::random_device{}());
    ID = std::to_string(std::uniform_int_distribution<int>(100000, 999999)(rng));
}

BubbleStyle styleOf(RegelType type, const std::string& assistantPrefix) {
    switch (type) {
        // The user's own lines are marked "U" ("you") in the interface language.
        case RegelType::Vraag:
            return {tekst(TextId::You, "U"), 0.75, true, {220, 235, 252}, {170, 205, 240}, {25, 45, 70}};
        case RegelType::Antwoord: return {assistantPrefix, 0.88, false, {255, 255, 255}, {215, 218, 223}, {35, 38, 43}};
        case RegelType::Bezig: return {"\u25CF", 0.88, false, {255, 247, 214}, {231, 197, 90}, {105, 78, 0}};
        case RegelType::Klaar: return {"\u2713", 0.88, false, {227, 245, 232}, {141, 199, 154}, {35, 100, 52}};
        case RegelType::Aandacht: return {"!", 0.88, false, {255, 238, 218}, {232, 169, 93}, {130, 71, 0}};
        case RegelType::Fout: return {"\u00D7", 0.88, false, {252, 228, 228}, {220, 140, 140}, {145, 35, 35}};
    }
    return {};
}

std::vector<std::string> RegelTekst(const std::string& text, double wrapWidth,
                                    const std::function<double(const std::string&)>& measure) {
    std::vector<std::string> lines;
    const std::string unified = replaceAll(replaceAll(text, "\r\n", "\n"), "\r", "\n");
    for (const std::string& paragraph : split(unified, "\n")) {
        if (trim(paragraph).empty()) {
            lines.emplace_back();
            continue;
        }
        std::string current;
        for (const std::string& word : split(paragraph, " ")) {
            const std::string candidate = current.empty() ? word : current + " " + word;
            if (wrapWidth >= measure(candidate)) {
                current = candidate;
            } else if (!current.empty()) {
                lines.push_back(current);
                current = word;
            } else {
                lines.push_back(word);  // a word wider than the line stands alone
                current.clear();
            }
        }
        if (!current.empty()) lines.push_back(current);
    }
    return lines;
}

TranscriptLayout layoutTranscript(const std::vector<ChatRegel>& lines, double canvasWidth, int scrollValue,
                                  const std::string& assistantPrefix,
                                  const std::function<double(const std::string&)>& measure) {
    TranscriptLayout layout;
    const int usable = static_cast<int>(canvasWidth - 2 * kMargin);
    int y = kMargin - scrollValue;
    for (const ChatRegel& line : lines) {
        Bubble b;
        b.style = styleOf(line.Type, assistantPrefix);
        const std::string shown = b.style.label.empty() ? line.Tekst : b.style.label + "  " + line.Tekst;
        b.width = static_cast<int>(usable * b.style.widthShare);
        b.lines = RegelTekst(shown, b.width - 2 * kInner, measure);
        b.height = std::max(kMinBubble, static_cast<int>(b.lines.size()) * kLineHeight + 2 * kInner);
        b.left = b.style.rightPlaced ? static_cast<int>(canvasWidth - kMargin - b.width) : kMargin;
        b.top = y;
        y += b.height + kGap;
        layout.bubbles.push_back(std::move(b));
    }
    layout.totalHeight = y + scrollValue;
    return layout;
}

}  // namespace aichat
