#pragma once
// PBKDF2 with HMAC-SHA1 (RFC 8018), the key derivation of the encrypted general database in the form
// the program writes it. Worked out here rather than through OpenSSL's PKCS5_PBKDF2_HMAC, whose
// provider copies its hash contexts anew for every one of the 64,000 rounds: this one keeps the
// inner and outer states of the HMAC once and hashes one block per half-round, about three times
// as fast, which the start of the window program waits for.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace keyderivation {

// `length` bytes derived from `password` and `salt` in `iterations` rounds (at least 1).
std::string pbkdf2HmacSha1(std::string_view password, std::string_view salt, int iterations, std::size_t length);

// SQLCipher's raw-key form of an already derived key for a file with this salt:
// x'<key in hex><salt in hex>'. Opening with it skips SQLCipher's own derivation.
std::string rawKeyText(std::string_view key, std::string_view salt);

}  // namespace keyderivation
