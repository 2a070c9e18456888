#pragma once
// PBKDF2 with HMAC-SHA1 (RFC 8018), the key derivation of the encrypted general database in the form
// the program writes it. Worked out here rather than through OpenSSL's PKCS5_PBKDF2_HMAC, whose
// provider copies its hash contexts anew for every one of the 64,000 rounds: this one keeps the
// inner and outer states of the HMAC once and hashes one block per half-round, about three times
// as fast, which the start of the window program waits for. Where the processor has SHA
// instructions (x86), the rounds after the first run on them, the digest kept in registers from
// round to round, a third faster. A key longer than one digest (the general database's 32 bytes
// take two) hashes its digests at once, each after the first on a thread of its own.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace keyderivation {

// How the rounds are hashed: the fastest way this processor offers, or OpenSSL's block function
// alone (both give the same bytes; the tests compare them).
enum class Rounds { Fastest, Portable };

// Whether Rounds::Fastest runs on the processor's SHA instructions here.
bool processorRoundsAvailable();

// `length` bytes (at most 160, eight digests) derived from `password` and `salt` in `iterations`
// rounds (at least 1).
std::string pbkdf2HmacSha1(std::string_view password, std::string_view salt, int iterations, std::size_t length,
                           Rounds rounds = Rounds::Fastest);

// Starts deriving a key ahead, each of its digests on a thread of its own started here, for a caller
// that needs it a little later on another thread: pbkdf2HmacSha1 with the same arguments (and
// Rounds::Fastest) then takes that derivation once, waiting for it where it is not done yet, instead
// of deriving the key itself. One derivation is kept ahead at a time: a new start drops the one
// before. The window program starts the general database's key this way from the top of main, so
// that its threads start together rather than one after the other.
void deriveAhead(std::string_view password, std::string_view salt, int iterations, std::size_t length);

// SQLCipher's raw-key form of an already derived key for a file with this salt:
// x'<key in hex><salt in hex>'. Opening with it skips SQLCipher's own derivation.
std::string rawKeyText(std::string_view key, std::string_view salt);

}  // namespace keyderivation
