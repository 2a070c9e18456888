/*
 * Repeats texts by doubling and turns arbitrary bytes into valid UTF-8. The check and the repair
 * both judge a sequence by its lead byte first and its whole content second, using the same two
 * helpers, so they agree on what is valid. The form that takes an encoding converts single-byte
 * texts directly and hands the rest to the repair. No state is kept between calls.
 */
#include "writers/PaymentText.h"

#include "core/TextToolkit.h"

std::string Repeat(std::string_view s, std::int64_t n) {
    if (n <= 0 || s.empty()) return std::string();
    if (n == 1) return std::string(s);
    const std::size_t total = static_cast<std::size_t>(n) * s.size();
    // Doubling stops once half the total is reached, so one last append of a prefix completes it
    // without passing the total. For "ab" five times, total is 10 and half is 5: the length goes
    // 2, 4, 8, and two more bytes finish it.
    const std::size_t half = (total + 1) / 2;
    std::string w(s);
    w.reserve(total);
    while (w.size() < half) w += w;
    w.append(w, 0, total - w.size());
    return w;
}

std::string sTabs(std::int64_t n) { return Repeat("\t", n); }

namespace {

// Length of the sequence that lead byte g announces; 0 where no sequence may begin.
std::size_t sequenceLength(unsigned char g) {
    // C0 and C1 count as lead bytes here although no shortest form begins with them. validSequence
    // refuses them, and the nulForm case of the repair needs C0 to get a length.
    if (g >= 0xC0 && g <= 0xDF) return 2;
    if (g >= 0xE0 && g <= 0xEF) return 3;
    if (g >= 0xF0 && g <= 0xF7) return 4;
    if (g >= 0xF8 && g <= 0xFB) return 5;
    if (g == 0xFC || g == 0xFD) return 6;
    return 0;
}

// Whether the l bytes at p form one valid UTF-8 character (l from sequenceLength).
bool validSequence(const unsigned char* p, std::size_t l) {
    if (l < 2 || l > 4) return false;
    for (std::size_t k = 1; k < l; ++k)
        if ((p[k] & 0xC0) != 0x80) return false;
    std::uint32_t cp;
    if (l == 2) {
        cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        // A smaller value would have fitted in one byte, so it is an overlong form: C0 80 decodes
        // to 0 and is refused.
        return cp >= 0x80;
    }
    if (l == 3) {
        cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        return cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
    }
    cp = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    return cp >= 0x10000 && cp <= 0x10FFFF;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t l = sequenceLength(p[i]);
        // The bounds test has to come before validSequence, which reads l bytes without knowing
        // where the text ends.
        if (l == 0 || i + l > n || !validSequence(p + i, l)) return false;
        i += l;
    }
    return true;
}

std::string MakeValidUTF8(std::string_view s, bool nulForm) {
    if (s.empty() || isValidUtf8(s)) return std::string(s);
    std::string b(s);
    // The text is compacted in place: j never passes i, so no unread byte is overwritten.
    auto* p = reinterpret_cast<unsigned char*>(b.data());
    const std::size_t n = b.size();
    std::size_t i = 0, j = 0;
    while (i < n) {
        const unsigned char g = p[i];
        if (g <= 0x7F) {
            p[j++] = p[i++];
            continue;
        }
        const std::size_t l = sequenceLength(g);
        if (l == 0 || i + l > n) {
            ++i;
            continue;
        }
        // Has to stand before the validity test, which would drop C0 80 as overlong.
        if (nulForm && l == 2 && g == 0xC0 && p[i + 1] == 0x80) {
            p[j++] = 0;
            i += 2;
            continue;
        }
        if (!validSequence(p + i, l)) {
            // Only the lead byte goes, so E2 41 42 keeps "AB".
            ++i;
            continue;
        }
        for (std::size_t k = 0; k < l; ++k) p[j++] = p[i++];
    }
    b.resize(j);
    return b;
}

std::string MakeValidUTF8(std::string_view s, bool nulForm, TextEncoding encoding) {
    if (s.empty() || encoding == TextEncoding::Unknown || encoding == TextEncoding::Utf8)
        return MakeValidUTF8(s, nulForm);
    // Every byte is a Latin-1 character; Windows-1252 leaves five bytes undefined, and a text
    // holding one of them is not valid in it.
    if (encoding == TextEncoding::Windows1252)
        for (char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 0x80 && c <= 0x9F && texttool::windows1252High(c) == 0) return MakeValidUTF8(s, nulForm);
        }
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        const bool high = encoding == TextEncoding::Windows1252 && c >= 0x80 && c <= 0x9F;
        texttool::appendUtf8(out, high ? texttool::windows1252High(c) : c);
    }
    return out;
}
