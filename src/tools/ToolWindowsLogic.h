#pragma once
// The pure rules of the tool windows: placement on the main window, where a logo is drawn in its
// canvas, and the web addresses (settings restricted to http and https).

#include <string>

namespace tools {

struct Point {
    int left = 0;
    int top = 0;
};
// Centres a window of width x height on the owner's bounds: owner's left + (owner's width - width)
// / 2.0, truncated toward zero; the top likewise. With clampToZero a negative edge becomes 0.
Point centredOn(int ownerLeft, int ownerTop, int ownerWidth, int ownerHeight, int width, int height, bool clampToZero);

struct LogoRect {
    int x = 0;  // truncated toward zero
    int y = 0;
    double w = 0;  // left unrounded when the picture is shrunk
    double h = 0;
    bool drawn = false;  // false for an empty picture or canvas
};
// A picture of pw x ph in a canvas of cw x ch: at its own size and centred when it fits (equality
// included), otherwise shrunk by the smaller of cw/pw and ch/ph and centred. Never enlarged.
LogoRect logoRect(int pw, int ph, int cw, int ch);

// Settings of the maker's web addresses and their built-in defaults (reserved example domain).
inline constexpr const char* kHomePageSetting = "WebsiteHome";
inline constexpr const char* kHomePageDefault = "https://www.korvalis.example/";
inline constexpr const char* kProductPageSetting = "WebsiteProduct";
inline constexpr const char* kProductPageDefault = "https://www.korvalis.example/korvalis/";

// Whether a text is an http or https address without blanks or control characters and with a host.
bool isWebAddress(const std::string& address);
// The setting's value when it is such an address, otherwise the default. Never throws.
std::string webAddress(const char* setting, const char* fallback);

}  // namespace tools
