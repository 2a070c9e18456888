#include "refbuild/MoFile.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace refbuild {

std::map<std::string, std::string> readMoFile(const std::filesystem::path& file) {
    std::map<std::string, std::string> catalogue;
    std::ifstream in(file, std::ios::binary);
    if (!in) return catalogue;
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto fail = [&](const char* why) { throw std::runtime_error(file.string() + ": " + why); };
    if (data.size() < 20) fail("too short for a message catalogue");

    // The magic number tells the byte order of every other 32-bit number.
    auto word = [&](std::size_t offset, bool bigEndian) -> std::uint32_t {
        if (offset + 4 > data.size()) fail("offset outside the file");
        const unsigned char* p = data.data() + offset;
        return bigEndian ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                         : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    };
    bool bigEndian = false;
    if (word(0, false) == 0x950412deU)
        bigEndian = false;
    else if (word(0, true) == 0x950412deU)
        bigEndian = true;
    else
        fail("not a message catalogue");

    const std::uint32_t count = word(8, bigEndian);
    const std::uint32_t originals = word(12, bigEndian);
    const std::uint32_t translations = word(16, bigEndian);
    auto text = [&](std::uint32_t table, std::uint32_t index) {
        const std::size_t entry = std::size_t(table) + std::size_t(index) * 8;
        const std::uint32_t length = word(entry, bigEndian);
        const std::uint32_t offset = word(entry + 4, bigEndian);
        if (std::size_t(offset) + length > data.size()) fail("string outside the file");
        return std::string(reinterpret_cast<const char*>(data.data()) + offset, length);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string original = text(originals, i);
        std::string translated = text(translations, i);
        if (original.empty() || original.find('\x04') != std::string::npos) continue;
        if (auto nul = original.find('\0'); nul != std::string::npos) original.resize(nul);
        if (auto nul = translated.find('\0'); nul != std::string::npos) translated.resize(nul);
        if (!translated.empty()) catalogue.emplace(std::move(original), std::move(translated));
    }
    return catalogue;
}

}  // namespace refbuild
