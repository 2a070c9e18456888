/*
 * Turns transcript lines into placed bubbles and shortens long texts for display. The kind of a
 * line gives its label, colours and share of the width; label and text are wrapped with the
 * caller's measure function, the number of wrapped lines gives the height, and a last pass stacks
 * the bubbles from the scroll position. layoutTranscript does all of this anew, while
 * TranscriptLayouter keeps the wrapped bubbles and always repeats only the stacking. Both go
 * through the same two helpers, which is why their results agree.
 */
#include "aichat/ChatTranscript.h"

#include <random>

#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"

namespace aichat {

ChatRegel::ChatRegel(std::string tekst, RegelType type)
    : Tekst(std::move(tekst)), Type(type), Tijdstip(std::chrono::system_clock::now()) {
    // One generator serves all lines and has no lock, so lines are to be made on one thread.
    // Numbers are not checked for repeats: two lines can get the same ID.
    static std::mt19937 rng(std::random_device{}());
    ID = std::to_string(std::uniform_int_distribution<int>(100000, 999999)(rng));
}

// Each row lists the label, the share of the usable width, whether it stands on the right, and
// then the fill, border and text colours.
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
    // Reached only with a number outside the enum; gives no label and black for all three colours.
    return {};
}

namespace {

// The length in bytes of the longest start of the word, whole characters, that is no wider than the
// width; at least one character, so that a line always takes something.
std::size_t widestFittingPrefix(const std::string& word, double width,
                                const std::function<double(const std::string&)>& measure) {
    // A UTF-8 byte of the form 10xxxxxx continues a character, so a character ends just before a
    // byte of another form: "aé" is three bytes and gives 1 and 3.
    std::vector<std::size_t> ends;  // the byte after each character
    for (std::size_t i = 1; i <= word.size(); ++i)
        if (i == word.size() || (static_cast<unsigned char>(word[i]) & 0xC0) != 0x80) ends.push_back(i);
    // Binary search, which relies on a longer start never being narrower; 1000 characters take
    // about ten measurements. The word needs at least one byte, since ends would otherwise be
    // empty and the subtraction would wrap round.
    std::size_t low = 0, high = ends.size() - 1;  // ends[low] is kept, whatever its width
    while (low < high) {
        // Rounded up so that mid lies above low: with low 0 and high 1, rounding down would give 0
        // and repeat for ever when that prefix fits.
        const std::size_t mid = (low + high + 1) / 2;
        if (measure(word.substr(0, ends[mid])) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return ends[low];
}

}  // namespace

std::vector<std::string> RegelTekst(const std::string& text, double wrapWidth,
                                    const std::function<double(const std::string&)>& measure) {
    std::vector<std::string> lines;
    // The pair goes first; replacing "\r" before it would turn one line end into two.
    const std::string unified = replaceAll(replaceAll(text, "\r\n", "\n"), "\r", "\n");
    for (const std::string& paragraph : split(unified, "\n")) {
        if (trim(paragraph).empty()) {
            // A blank paragraph stays as an empty line and so keeps its height in the bubble.
            lines.emplace_back();
            continue;
        }
        // With a width of 5 and one unit a character, "ab cd efghijk" gives "ab cd", "efghi" and
        // "jk".
        std::string current;
        for (const std::string& word : split(paragraph, " ")) {
            const std::string candidate = current.empty() ? word : current + " " + word;
            if (wrapWidth >= measure(candidate)) {
                current = candidate;
                continue;
            }
            if (!current.empty()) lines.push_back(current);
            current = word;
            // A word wider than the line is broken where it fills a line, so that its end can be read;
            // what is left of it may take the next words beside it.
            while (measure(current) > wrapWidth) {
                // At least one character goes each time, so a width too narrow for a single one
                // still moves forward, one character a line.
                const std::size_t fits = widestFittingPrefix(current, wrapWidth, measure);
                lines.push_back(current.substr(0, fits));
                current.erase(0, fits);
            }
        }
        if (!current.empty()) lines.push_back(current);
    }
    return lines;
}

namespace {

// One bubble at the top of the canvas, of the canvas's usable width.
Bubble layoutBubble(const ChatRegel& line, double canvasWidth, const std::string& assistantPrefix,
                    const std::function<double(const std::string&)>& measure) {
    const int usable = static_cast<int>(canvasWidth - 2 * kMargin);
    Bubble b;
    b.style = styleOf(line.Type, assistantPrefix);
    // The label is wrapped together with the text, so it uses up room on the first line.
    const std::string shown = b.style.label.empty() ? line.Tekst : b.style.label + "  " + line.Tekst;
    // On a canvas of 432 the margins leave 400, so a question of share 0.75 is 300 wide, has 276
    // for its text and starts at 116.
    b.width = static_cast<int>(usable * b.style.widthShare);
    b.lines = RegelTekst(shown, b.width - 2 * kInner, measure);
    // One line needs 19 + 24 = 43 and is raised to the minimum of 44; two lines need 62.
    b.height = std::max(kMinBubble, static_cast<int>(b.lines.size()) * kLineHeight + 2 * kInner);
    b.left = b.style.rightPlaced ? static_cast<int>(canvasWidth - kMargin - b.width) : kMargin;
    return b;
}

// Places the bubbles one below the other from the scroll position.
void placeBubbles(TranscriptLayout& layout, int scrollValue) {
    int y = kMargin - scrollValue;
    for (Bubble& b : layout.bubbles) {
        b.top = y;
        y += b.height + kGap;
    }
    // Adding the scroll back makes the height independent of it: two bubbles of 44 at scroll 100
    // get tops -84 and -28, y ends at 28 and the total is 128.
    layout.totalHeight = y + scrollValue;
}

}  // namespace

TranscriptLayout layoutTranscript(const std::vector<ChatRegel>& lines, double canvasWidth, int scrollValue,
                                  const std::string& assistantPrefix,
                                  const std::function<double(const std::string&)>& measure) {
    TranscriptLayout layout;
    for (const ChatRegel& line : lines)
        layout.bubbles.push_back(layoutBubble(line, canvasWidth, assistantPrefix, measure));
    placeBubbles(layout, scrollValue);
    return layout;
}

// sources_ and the bubbles run in step, index by index. The measure function is not compared, so
// it has to give the same widths from call to call. The result refers to the kept layout, which
// the next call overwrites.
const TranscriptLayout& TranscriptLayouter::layout(const std::vector<ChatRegel>& lines, double canvasWidth,
                                                   int scrollValue, const std::string& assistantPrefix,
                                                   const std::function<double(const std::string&)>& measure) {
    // Both values affect the wrapping, so a change drops everything; width_ starts at -1, so the
    // first call on a real canvas comes through here too.
    if (canvasWidth != width_ || assistantPrefix != prefix_) {
        sources_.clear();
        layout_.bubbles.clear();
        width_ = canvasWidth;
        prefix_ = assistantPrefix;
    }
    if (sources_.size() > lines.size()) {
        sources_.resize(lines.size());
        layout_.bubbles.resize(lines.size());
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ChatRegel& line = lines[i];
        // Compared by content, so a line rewritten in place is noticed. The kind counts as well,
        // since it changes the label and colours even when the text stays.
        if (i < sources_.size() && sources_[i].type == line.Type && sources_[i].text == line.Tekst) continue;
        Bubble b = layoutBubble(line, canvasWidth, assistantPrefix, measure);
        ++bubblesLaidOut_;
        bytesLaidOut_ += static_cast<std::int64_t>(line.Tekst.size());
        if (i < sources_.size()) {
            sources_[i] = {line.Tekst, line.Type};
            layout_.bubbles[i] = std::move(b);
        } else {
            sources_.push_back({line.Tekst, line.Type});
            layout_.bubbles.push_back(std::move(b));
        }
    }
    // Done on each call, since the scroll position or the height of an earlier bubble may have
    // changed.
    placeBubbles(layout_, scrollValue);
    return layout_;
}

std::string readableText(std::string_view text) {
    if (text.size() <= kReadableBytes) return std::string(text);
    // The text is longer than this, so text[cut] exists. A two-byte character at 3999 and 4000
    // moves the cut back to 3999, which leaves it out whole.
    std::size_t cut = kReadableBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::int64_t leftOut = 0;  // characters: every byte that does not continue one
    for (std::size_t i = cut; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++leftOut;
    // The note comes on top of the kept bytes, so the result can exceed kReadableBytes and would
    // be cut again by a second pass.
    return std::string(text.substr(0, cut)) + tekst(TextId::TextShortened1Characters,
                                                    "\u2026 (tekst ingekort: %1 tekens weggelaten)",
                                                    {numbertext::shown(static_cast<double>(leftOut), 0)});
}

}  // namespace aichat
