#pragma once
// Builds the "mailto:" link of a support mail: "mailto:" + address + "?SUBJECT=" + subject +
// "&BODY=" + body. Every part is first cleaned down to tab, line feed, carriage return and the
// characters 32 to 127; the subject and the body are then percent-encoded by sHTMLproof. The
// address is encoded the same way except for its "@", so an address setting can never add
// parameters of its own to the link.

#include <string>

class MaitoLink {
public:
    MaitoLink() = default;
    virtual ~MaitoLink() = default;

    std::string email;
    std::string subject;
    std::string body;

    virtual std::string Create() const;

    // "%" ";" "/" "?" ":" "@" "=" "&" blank CR '"' "#" "|" "\" "~" LF as %XX (upper-case hex); every
    // other character passes unchanged.
    static std::string sHTMLproof(const std::string& text);
};
