#include "importexport/MaitoLink.h"

#include "core/Text.h"
#include "core/Utilities.h"

std::string MaitoLink::sHTMLproof(const std::string& text) {
    // One pass gives the same result as replacing the characters one after the other, percent sign
    // first: no replacement produces a character that a later one would touch again.
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        switch (c) {
            case '%': out += "%25"; break;
            case ';': out += "%3B"; break;
            case '/': out += "%2F"; break;
            case '?': out += "%3F"; break;
            case ':': out += "%3A"; break;
            case '@': out += "%40"; break;
            case '=': out += "%3D"; break;
            case '&': out += "%26"; break;
            case ' ': out += "%20"; break;
            case '\r': out += "%0D"; break;
            case '"': out += "%22"; break;
            case '#': out += "%23"; break;
            case '|': out += "%7C"; break;
            case '\\': out += "%5C"; break;
            case '~': out += "%7E"; break;
            case '\n': out += "%0A"; break;
            default: out += c;
        }
    }
    return out;
}

std::string MaitoLink::Create() const {
    const std::string address = replaceAll(sHTMLproof(DECLenFUNCT::sCleanUFT8(email)), "%40", "@");
    return "mailto:" + address + "?SUBJECT=" + sHTMLproof(DECLenFUNCT::sCleanUFT8(subject)) +
           "&BODY=" + sHTMLproof(DECLenFUNCT::sCleanUFT8(body));
}
