// The low-level SHA-1 calls of OpenSSL are marked deprecated in OpenSSL 3 but remain part of its
// interface; they are what lets a round hash one prepared block with the saved HMAC states.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "core/KeyDerivation.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KV_SHA_EXTENSIONS 1
#endif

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

// The rounds after the first one, with OpenSSL's block function: `block` holds the first round's
// digest and its padding; `sum` receives the exclusive or of every round's digest.
void roundsPortable(const SHA_CTX& inner, const SHA_CTX& outer, unsigned char* block, unsigned char* sum,
                    int rounds) {
    for (int round = 0; round < rounds; ++round) {
        SHA_CTX state = inner;
        SHA1_Transform(&state, block);
        digestOf(state, block);
        state = outer;
        SHA1_Transform(&state, block);
        digestOf(state, block);
        for (std::size_t i = 0; i < kDigest; ++i) sum[i] ^= block[i];
    }
}

#if defined(KV_SHA_EXTENSIONS)

bool cpuHasShaExtensions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool ssse3 = (ecx & (1u << 9)) != 0, sse41 = (ecx & (1u << 19)) != 0;
    if (!ssse3 || !sse41) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & (1u << 29)) != 0;  // SHA
}

#define KV_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline

// The words of group i (four rounds) in w[i % 4]: from group 4 on, made from groups i-4 .. i-1.
// Returns what the group's rounds add: its words, the first with e (the a of four rounds before,
// `previous`, rotated) added.
KV_SHA_TARGET __m128i shaGroupWords(__m128i* w, int i, __m128i& previous, __m128i abcd) {
    if (i >= 4) {
        const __m128i next = _mm_xor_si128(_mm_sha1msg1_epu32(w[i & 3], w[(i + 1) & 3]), w[(i + 2) & 3]);
        w[i & 3] = _mm_sha1msg2_epu32(next, w[(i + 3) & 3]);
    }
    const __m128i added = _mm_sha1nexte_epu32(previous, w[i & 3]);
    previous = abcd;
    return added;
}

// One SHA-1 block on a state held as the processor's SHA instructions want it: `abcd` with a in
// the highest lane, `e` in the highest lane of its own register (the other lanes zero). w0..w3
// hold the block's sixteen words, four to a register, the first word of each in its highest lane.
KV_SHA_TARGET void shaBlock(__m128i& abcd, __m128i& e, __m128i w0, __m128i w1, __m128i w2, __m128i w3) {
    const __m128i abcdStart = abcd, eStart = e;
    __m128i w[4] = {w0, w1, w2, w3};
    __m128i previous = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e, w[0]), 0);
    for (int i = 1; i < 5; ++i) abcd = _mm_sha1rnds4_epu32(abcd, shaGroupWords(w, i, previous, abcd), 0);
    for (int i = 5; i < 10; ++i) abcd = _mm_sha1rnds4_epu32(abcd, shaGroupWords(w, i, previous, abcd), 1);
    for (int i = 10; i < 15; ++i) abcd = _mm_sha1rnds4_epu32(abcd, shaGroupWords(w, i, previous, abcd), 2);
    for (int i = 15; i < 20; ++i) abcd = _mm_sha1rnds4_epu32(abcd, shaGroupWords(w, i, previous, abcd), 3);
    e = _mm_sha1nexte_epu32(previous, eStart);
    abcd = _mm_add_epi32(abcd, abcdStart);
}

// roundsPortable with the processor's SHA instructions. A round's block is the previous digest
// (five words) followed by the end mark and the length of 84 bytes in bits; the digest stays in
// the registers from round to round.
__attribute__((target("sha,sse4.1,ssse3"))) void roundsWithShaExtensions(const SHA_CTX& inner, const SHA_CTX& outer,
                                                                         const unsigned char* block,
                                                                         unsigned char* sum, int rounds) {
    auto load = [](const SHA_CTX& s, __m128i& abcd, __m128i& e) {
        abcd = _mm_set_epi32(static_cast<int>(s.h0), static_cast<int>(s.h1), static_cast<int>(s.h2),
                             static_cast<int>(s.h3));
        e = _mm_set_epi32(static_cast<int>(s.h4), 0, 0, 0);
    };
    __m128i innerAbcd, innerE, outerAbcd, outerE;
    load(inner, innerAbcd, innerE);
    load(outer, outerAbcd, outerE);
    const __m128i endMark = _mm_set_epi32(0, static_cast<int>(0x80000000u), 0, 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i length = _mm_set_epi32(0, 0, 0, static_cast<int>((kBlock + kDigest) * 8));
    // Big-endian words of the digest in the block's first 20 bytes.
    int words[5];
    for (int i = 0; i < 5; ++i)
        words[i] = static_cast<int>((std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
                                    (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]});
    __m128i uAbcd = _mm_set_epi32(words[0], words[1], words[2], words[3]);
    __m128i uE = _mm_set_epi32(words[4], 0, 0, 0);
    __m128i sumAbcd = zero, sumE = zero;
    for (int round = 0; round < rounds; ++round) {
        __m128i abcd = innerAbcd, e = innerE;
        shaBlock(abcd, e, uAbcd, _mm_or_si128(uE, endMark), zero, length);
        uAbcd = outerAbcd;
        uE = outerE;
        shaBlock(uAbcd, uE, abcd, _mm_or_si128(e, endMark), zero, length);
        sumAbcd = _mm_xor_si128(sumAbcd, uAbcd);
        sumE = _mm_xor_si128(sumE, uE);
    }
    alignas(16) std::uint32_t kept[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(kept), sumAbcd);
    _mm_store_si128(reinterpret_cast<__m128i*>(kept + 4), sumE);
    const std::uint32_t digest[5] = {kept[3], kept[2], kept[1], kept[0], kept[7]};
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) sum[4 * i + b] ^= static_cast<unsigned char>(digest[i] >> (24 - 8 * b));
    OPENSSL_cleanse(kept, sizeof kept);
    OPENSSL_cleanse(words, sizeof words);
}

#endif

}  // namespace

bool processorRoundsAvailable() {
#if defined(KV_SHA_EXTENSIONS)
    static const bool available = cpuHasShaExtensions();
    return available;
#else
    return false;
#endif
}

namespace {

// One derivation: the HMAC's kept states, and per digest of the key (its index n counted from 1) its
// round block and sum. The digests do not depend on each other: each can be hashed on a thread of
// its own.
class Derivation {
public:
    static constexpr std::size_t kMostDigests = 8;

    Derivation(std::string_view password, std::string_view salt, int iterations, std::size_t length, Rounds rounds)
        : iterations_(iterations), length_(length), rounds_(rounds), digests_((length + kDigest - 1) / kDigest) {
        if (iterations < 1) throw std::invalid_argument("pbkdf2: at least one round");
        if (digests_ > kMostDigests) throw std::invalid_argument("pbkdf2: key too long");
        // HMAC: a key longer than a block is hashed first; the inner and outer states after their
        // pad block are the same for every round and are kept.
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
        SHA1_Init(&inner_);
        SHA1_Update(&inner_, ipad, kBlock);
        SHA1_Init(&outer_);
        SHA1_Update(&outer_, opad, kBlock);
        OPENSSL_cleanse(key, sizeof key);
        OPENSSL_cleanse(ipad, sizeof ipad);
        OPENSSL_cleanse(opad, sizeof opad);

        // A round hashes a digest of 20 bytes after a pad block: one block, the digest followed by
        // the end mark and the length in bits of the 84 bytes. Only its first 20 bytes change. The
        // first round of each digest is hashed here, the others by hash().
        for (std::size_t k = 0; k < digests_; ++k) {
            unsigned char* block = blocks_[k];
            block[kDigest] = 0x80;
            constexpr unsigned bits = (kBlock + kDigest) * 8;
            block[kBlock - 2] = static_cast<unsigned char>(bits >> 8);
            block[kBlock - 1] = static_cast<unsigned char>(bits & 0xFF);
            const std::uint32_t n = static_cast<std::uint32_t>(k + 1);
            const unsigned char index[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                            static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
            SHA_CTX state = inner_;
            SHA1_Update(&state, salt.data(), salt.size());
            SHA1_Update(&state, index, sizeof index);
            SHA1_Final(block, &state);
            state = outer_;
            SHA1_Transform(&state, block);
            digestOf(state, block);
            std::memcpy(sums_[k], block, kDigest);
        }
    }

    ~Derivation() {
        OPENSSL_cleanse(blocks_, sizeof blocks_);
        OPENSSL_cleanse(sums_, sizeof sums_);
        OPENSSL_cleanse(&inner_, sizeof inner_);
        OPENSSL_cleanse(&outer_, sizeof outer_);
    }

    Derivation(const Derivation&) = delete;
    Derivation& operator=(const Derivation&) = delete;

    std::size_t digests() const { return digests_; }

    // The rounds of digest k after its first.
    void hash(std::size_t k) {
#if defined(KV_SHA_EXTENSIONS)
        if (rounds_ == Rounds::Fastest && processorRoundsAvailable()) {
            roundsWithShaExtensions(inner_, outer_, blocks_[k], sums_[k], iterations_ - 1);
            return;
        }
#endif
        roundsPortable(inner_, outer_, blocks_[k], sums_[k], iterations_ - 1);
    }

    // The key, once every digest is hashed.
    std::string key() const {
        std::string out;
        out.reserve(length_);
        for (std::size_t k = 0; k < digests_; ++k)
            out.append(reinterpret_cast<const char*>(sums_[k]), std::min(kDigest, length_ - out.size()));
        return out;
    }

private:
    int iterations_;
    std::size_t length_;
    Rounds rounds_;
    std::size_t digests_;
    SHA_CTX inner_{}, outer_{};
    unsigned char blocks_[kMostDigests][kBlock] = {};
    unsigned char sums_[kMostDigests][kDigest] = {};
};

// A derivation started ahead (deriveAhead) with what it was started for, and its threads, one per
// digest; a digest whose thread could not start is hashed by the taker.
struct Ahead {
    std::string password, salt;
    int iterations = 0;
    std::size_t length = 0;
    std::unique_ptr<Derivation> derivation;
    std::vector<std::jthread> threads;     // joined before the derivation is read or dropped
    std::vector<std::size_t> notStarted;

    ~Ahead() {
        threads.clear();  // joins
        OPENSSL_cleanse(password.data(), password.size());
    }
};

std::mutex& aheadMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<Ahead>& aheadSlot() {
    static std::unique_ptr<Ahead> slot;
    return slot;
}

// The derivation started ahead for exactly these arguments, taken out of its slot; none otherwise.
std::unique_ptr<Ahead> takeAhead(std::string_view password, std::string_view salt, int iterations, std::size_t length) {
    std::lock_guard lock(aheadMutex());
    std::unique_ptr<Ahead>& slot = aheadSlot();
    if (!slot || slot->iterations != iterations || slot->length != length || slot->salt != salt ||
        slot->password != password)
        return nullptr;
    return std::move(slot);
}

}  // namespace

void deriveAhead(std::string_view password, std::string_view salt, int iterations, std::size_t length) {
    auto ahead = std::make_unique<Ahead>();
    ahead->password.assign(password);
    ahead->salt.assign(salt);
    ahead->iterations = iterations;
    ahead->length = length;
    ahead->derivation = std::make_unique<Derivation>(password, salt, iterations, length, Rounds::Fastest);
    Derivation* derivation = ahead->derivation.get();
    // Room made first: no allocation may fail once a thread runs that the vectors would have to join.
    ahead->threads.reserve(derivation->digests());
    ahead->notStarted.reserve(derivation->digests());
    for (std::size_t k = 0; k < derivation->digests(); ++k) {
        try {
            ahead->threads.emplace_back([derivation, k] { derivation->hash(k); });
        } catch (const std::system_error&) {
            ahead->notStarted.push_back(k);
        }
    }
    std::unique_ptr<Ahead> replaced;
    {
        std::lock_guard lock(aheadMutex());
        replaced = std::exchange(aheadSlot(), std::move(ahead));
    }
}

std::string pbkdf2HmacSha1(std::string_view password, std::string_view salt, int iterations, std::size_t length,
                           Rounds rounds) {
    if (rounds == Rounds::Fastest) {
        if (std::unique_ptr<Ahead> ahead = takeAhead(password, salt, iterations, length)) {
            ahead->threads.clear();  // joins
            for (std::size_t k : ahead->notStarted) ahead->derivation->hash(k);
            return ahead->derivation->key();
        }
    }
    Derivation derivation(password, salt, iterations, length, rounds);
    const std::size_t digests = derivation.digests();
    // Each digest after the first is hashed on a thread of its own (the general database's key of
    // 32 bytes takes two), on this one where no thread starts.
    // Joining threads: whatever ends this call, no thread outlives the derivation it hashes.
    std::vector<std::jthread> helpers;
    std::vector<std::size_t> here;
    // Room made first: no allocation may fail once a thread runs that the vector would have to join.
    helpers.reserve(digests);
    here.reserve(digests);
    if (digests > 0) here.push_back(0);
    for (std::size_t k = 1; k < digests; ++k) {
        try {
            helpers.emplace_back([&derivation, k] { derivation.hash(k); });
        } catch (const std::system_error&) {
            here.push_back(k);
        }
    }
    for (std::size_t k : here) derivation.hash(k);
    helpers.clear();  // joins
    return derivation.key();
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
