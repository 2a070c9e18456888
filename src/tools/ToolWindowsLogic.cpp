/*
 * Works out where a window goes on its owner, where a picture goes in its canvas and which web
 * address may be opened. The functions keep no state; webAddress reads a setting and returns it
 * only when isWebAddress accepts it.
 */
#include "tools/ToolWindowsLogic.h"

#include <algorithm>

#include "core/Settings.h"
#include "core/Text.h"

namespace tools {

Point centredOn(int ownerLeft, int ownerTop, int ownerWidth, int ownerHeight, int width, int height, bool clampToZero) {
    Point p;
    // An owner 800 wide at left 0 and a window 1001 wide give -100.5, stored as -100.
    p.left = static_cast<int>(static_cast<double>(ownerWidth - width) / 2.0 + ownerLeft);
    p.top = static_cast<int>(static_cast<double>(ownerHeight - height) / 2.0 + ownerTop);
    if (clampToZero) {
        if (p.left < 0) p.left = 0;
        if (p.top < 0) p.top = 0;
    }
    return p;
}

LogoRect logoRect(int pw, int ph, int cw, int ch) {
    LogoRect r;
    if (pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0) return r;
    r.drawn = true;
    if (pw <= cw && ph <= ch) {
        r.x = static_cast<int>((cw - pw) / 2.0);
        r.y = static_cast<int>((ch - ph) / 2.0);
        r.w = pw;
        r.h = ph;
        return r;
    }
    // A 400 x 200 picture in a 100 x 100 canvas: s is min(0.25, 0.5) = 0.25, so w = 100, h = 50, x
    // = 0 and y = 25.
    const double s = std::min(static_cast<double>(cw) / pw, static_cast<double>(ch) / ph);
    r.w = pw * s;
    r.h = ph * s;
    r.x = static_cast<int>((cw - r.w) / 2.0);
    r.y = static_cast<int>((ch - r.h) / 2.0);
    return r;
}

bool isWebAddress(const std::string& address) {
    std::size_t rest = 0;
    if (startsWithNoCase(address, "https://"))
        rest = 8;
    else if (startsWithNoCase(address, "http://"))
        rest = 7;
    else
        return false;
    if (address.size() <= rest || address[rest] == '/') return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\') return false;
    return true;
}

std::string webAddress(const char* setting, const char* fallback) {
    const std::string value = trim(DECLenFUNCT::settingOr(setting));
    return isWebAddress(value) ? value : fallback;
}

}  // namespace tools
