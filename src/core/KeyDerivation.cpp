// The low-level SHA-1 calls of OpenSSL are marked deprecated in OpenSSL 3 but remain part of its
// interface; they are what lets a round hash one prepared block with the saved HMAC states.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "core/KeyDerivation.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace keyderivation {

namespace {

constexpr std::size_t kBlock = 64;   // SHA-1's block
constexpr std::size_t kDigest = 20;  // SHA-1's digest

// The digest of a state that has hashed whole blocks only (big-endian words h0..h4).
void digestOf(const SHA_CTX& state, unsigned char* out) {
    const SHA_LONG words[5] = {state.h0, state.h1, state.h2, state.h3, state.h4};
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = static_cast<unsigned char>(words[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(words[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(words[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(words[i]);
    }
}

}  // namespace

std::string pbkdf2HmacSha1(std::string_view password, std::string_view salt, int iterations, std::size_t length) {
    if (iterations < 1) throw std::invalid_argument("pbkdf2: at least one round");
    // HMAC: a key longer than a block is hashed first; the inner and outer states after their pad
    // block are the same for every round and are kept.
    unsigned char key[kBlock] = {};
    if (password.size() > kBlock)
        SHA1(reinterpret_cast<const unsigned char*>(password.data()), password.size(), key);
    else if (!password.empty())
        std::memcpy(key, password.data(), password.size());
    unsigned char ipad[kBlock], opad[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) {
        ipad[i] = static_cast<unsigned char>(key[i] ^ 0x36);
        opad[i] = static_cast<unsigned char>(key[i] ^ 0x5c);
    }
    SHA_CTX inner, outer;
    SHA1_Init(&inner);
    SHA1_Update(&inner, ipad, kBlock);
    SHA1_Init(&outer);
    SHA1_Update(&outer, opad, kBlock);

    // A round hashes a digest of 20 bytes after a pad block: one block, the digest followed by the
    // end mark and the length in bits of the 84 bytes. Only its first 20 bytes change.
    unsigned char block[kBlock] = {};
    block[kDigest] = 0x80;
    constexpr unsigned bits = (kBlock + kDigest) * 8;
    block[kBlock - 2] = static_cast<unsigned char>(bits >> 8);
    block[kBlock - 1] = static_cast<unsigned char>(bits & 0xFF);

    std::string out;
    out.reserve(length);
    for (std::uint32_t n = 1; out.size() < length; ++n) {
        const unsigned char index[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                        static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        SHA_CTX state = inner;
        SHA1_Update(&state, salt.data(), salt.size());
        SHA1_Update(&state, index, sizeof index);
        SHA1_Final(block, &state);
        state = outer;
        SHA1_Transform(&state, block);
        digestOf(state, block);
        unsigned char sum[kDigest];
        std::memcpy(sum, block, kDigest);
        for (int round = 1; round < iterations; ++round) {
            state = inner;
            SHA1_Transform(&state, block);
            digestOf(state, block);
            state = outer;
            SHA1_Transform(&state, block);
            digestOf(state, block);
            for (std::size_t i = 0; i < kDigest; ++i) sum[i] ^= block[i];
        }
        out.append(reinterpret_cast<const char*>(sum), std::min(kDigest, length - out.size()));
    }
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(ipad, sizeof ipad);
    OPENSSL_cleanse(opad, sizeof opad);
    return out;
}

std::string rawKeyText(std::string_view key, std::string_view salt) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "x'";
    text.reserve(3 + 2 * (key.size() + salt.size()));
    for (std::string_view part : {key, salt})
        for (unsigned char c : part) {
            text.push_back(kHex[c >> 4]);
            text.push_back(kHex[c & 0x0F]);
        }
    text.push_back('\'');
    return text;
}

}  // namespace keyderivation
