#pragma once
// The chat transcript without widgets: the line record, the look of each kind, word wrapping and
// the layout of the bubbles on a canvas of a given width. The chat window only paints what
// TranscriptLayouter computes, and lays out each bubble once.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace aichat {

struct ChatRegel {
    enum class RegelType : std::int64_t { Vraag = 0, Antwoord = 1, Bezig = 2, Klaar = 3, Aandacht = 4, Fout = 5 };

    ChatRegel(std::string tekst, RegelType type);

    std::string Tekst;
    RegelType Type;
    std::chrono::system_clock::time_point Tijdstip;
    std::string ID;  // six random digits
};
using RegelType = ChatRegel::RegelType;

// Where the question processing writes its lines.
class ChatTranscript {
public:
    virtual ~ChatTranscript() = default;
    // Adds a line; answers its index.
    virtual std::int64_t VoegChatRegelToe(const std::string& text, RegelType type) = 0;
    // Replaces text and kind of a line; an index outside the transcript changes nothing.
    virtual void WijzigChatRegel(std::int64_t index, const std::string& text, RegelType type) = 0;
};

using Rgb = std::array<int, 3>;
struct BubbleStyle {
    std::string label;  // before the text, followed by two blanks; empty: none
    double widthShare = 0.88;
    bool rightPlaced = false;
    Rgb fill, border, text;
};
// The look of a kind; assistant lines take the prefix as their label.
BubbleStyle styleOf(RegelType type, const std::string& assistantPrefix);

inline constexpr Rgb kCanvasBackground{248, 249, 251};
inline constexpr int kMargin = 16, kInner = 12, kLineHeight = 19, kMinBubble = 44, kGap = 12, kArc = 12;

// Wraps a text to the width: line ends split paragraphs, blanks split words, and a word wider than the
// width is broken between its characters where it fills a line.
std::vector<std::string> RegelTekst(const std::string& text, double wrapWidth,
                                    const std::function<double(const std::string&)>& measure);

struct Bubble {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::string> lines;
    BubbleStyle style;
};
struct TranscriptLayout {
    std::vector<Bubble> bubbles;   // every line, also those outside the canvas
    std::int64_t totalHeight = 0;  // 16 plus every bubble's height plus 12
};
TranscriptLayout layoutTranscript(const std::vector<ChatRegel>& lines, double canvasWidth, int scrollValue,
                                  const std::string& assistantPrefix,
                                  const std::function<double(const std::string&)>& measure);

// The layout of a transcript kept between paints: a bubble is wrapped only when it is new or its
// text, its kind, the canvas width or the assistant's label changed; otherwise a paint only places
// the bubbles. The same answer as layoutTranscript.
class TranscriptLayouter {
public:
    const TranscriptLayout& layout(const std::vector<ChatRegel>& lines, double canvasWidth, int scrollValue,
                                   const std::string& assistantPrefix,
                                   const std::function<double(const std::string&)>& measure);
    // What was wrapped so far: bubbles, and the bytes of their texts.
    std::int64_t bubblesLaidOut() const { return bubblesLaidOut_; }
    std::int64_t bytesLaidOut() const { return bytesLaidOut_; }

private:
    struct Source {
        std::string text;
        RegelType type;
    };
    std::vector<Source> sources_;  // what each bubble of layout_ was made from
    TranscriptLayout layout_;
    double width_ = -1;
    std::string prefix_;
    std::int64_t bubblesLaidOut_ = 0, bytesLaidOut_ = 0;
};

// A text that comes from the AI service (an explanation, a clarification, an error code or message,
// a title) as the chat shows and keeps it: at most kReadableBytes of it, cut before a UTF-8
// character, followed by a note in the interface language of how many characters were left out.
// A shorter text is given back as it is.
inline constexpr std::size_t kReadableBytes = 4000;
std::string readableText(std::string_view text);

}  // namespace aichat
