#include "readers/StatementPrint.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace stmtprint {
namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
constexpr char kSeparator = '\x1f';
constexpr std::uint64_t kUnread = 0x3F3F3F3F3F3F3F3FULL;  // an amount that could not be read
__extension__ typedef unsigned __int128 Word128;

std::mutex& listLock() {
    static std::mutex m;
    return m;
}
std::vector<Print>& list() {
    static std::vector<Print> prints;
    return prints;
}

std::string_view day(std::string_view date) { return date.substr(0, 10); }

}  // namespace

// One word into the digest: a multiply and a shift, cheap enough for every entry a reader stores.
std::uint64_t Builder::step(std::uint64_t h, std::uint64_t word) {
    h ^= word;
    h *= kMultiplier;
    return h ^ (h >> 29);
}

std::uint64_t Builder::mixed(std::uint64_t h, std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = step(h, word);
    }
    std::uint64_t tail = 0;
    for (int shift = 0; i < bytes.size(); ++i, shift += 8)
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << shift;
    // The length too, so that "ab" + "c" and "a" + "bc" differ.
    return step(h, tail ^ (static_cast<std::uint64_t>(bytes.size()) << 56));
}

bool Builder::Day::operator==(std::string_view d) const {
    if (d.size() != size) return false;
    if (size != sizeof text) return d == view();
    // A whole date: two loads of a fixed size, no call.
    std::uint64_t a, b;
    std::uint16_t c, e;
    std::memcpy(&a, d.data(), 8);
    std::memcpy(&b, text, 8);
    std::memcpy(&c, d.data() + 8, 2);
    std::memcpy(&e, text + 8, 2);
    return a == b && c == e;
}

void Builder::Day::assign(std::string_view d) {
    size = static_cast<unsigned char>(std::min(d.size(), sizeof text));
    std::memcpy(text, d.data(), size);
}

void Builder::mixUnits(const std::optional<texttool::ExactAmount>& amount) {
    if (!amount) {
        digest_ = step(digest_, kUnread);
        return;
    }
    // The amount's units, exact: 1.5 and 1.50 are one amount.
    const auto units = static_cast<Word128>(amount->units());
    digest_ = step(step(digest_, static_cast<std::uint64_t>(units)), static_cast<std::uint64_t>(units >> 64));
}

void Builder::entry(bool credit, const std::optional<texttool::ExactAmount>& magnitude) {
    ++entries_;
    digest_ = step(digest_, credit ? 'C' : 'D');
    mixUnits(magnitude ? std::optional(magnitude->abs()) : std::nullopt);
}

void Builder::entryText(std::string_view side, std::string_view amount) {
    ++entries_;
    if (side == "CRDT" || side == "DBIT")
        digest_ = step(digest_, side == "CRDT" ? 'C' : 'D');
    else
        mix(side);
    if (const auto a = texttool::readAmount(amount))
        mixUnits(a->exact.abs());
    else
        mix(amount);
}

void Builder::bookedOn(std::string_view date) {
    const std::string_view d = day(date);
    mix(d);
    if (d.empty()) return;
    // Most entries of a statement share their day with the entry before.
    if (lastSeen_ == d) return;
    lastSeen_.assign(d);
    if (firstBooking_.size == 0 || d < firstBooking_.view()) firstBooking_.assign(d);
    if (lastBooking_.size == 0 || d > lastBooking_.view()) lastBooking_.assign(d);
}

void Builder::balance(bool closing, const std::optional<texttool::ExactAmount>& amount, std::string_view date) {
    balances_ = true;
    digest_ = step(digest_, closing ? '=' : '<');
    mixUnits(amount);
    mix(day(date));
    if (closing && !closing_) {
        closing_ = true;
        closingDate_.assign(day(date));
    }
}

void Builder::balanceText(bool closing, std::string_view side, std::string_view amount, std::string_view date) {
    std::optional<texttool::ExactAmount> signedAmount;
    if (const auto a = texttool::readAmount(amount)) signedAmount = side == "DBIT" ? -a->exact.abs() : a->exact.abs();
    balance(closing, signedAmount, date);
}

Print Builder::print(const Names& names, std::string_view currency) const {
    Print p;
    const std::uint64_t content = mixed(mixed(digest_, currency), names.account);
    p.digest = mixed(mixed(mixed(mixed(content, "|"), names.statement), names.sequence), names.created);
    p.closing = closing_;
    p.entries = entries_;
    const std::string_view fields[] = {names.file,    names.account,        names.statement,       names.sequence,
                                       names.created, closingDate_.view(), firstBooking_.view(), lastBooking_.view()};
    std::size_t size = 0;
    for (const std::string_view f : fields) size += f.size() + 1;
    p.fields.reserve(size);
    for (const std::string_view f : fields) {
        p.fields += f;
        p.fields += kSeparator;
    }
    return p;
}

std::string_view Print::field(Field f) const {
    std::size_t from = 0;
    for (int i = 0; i < f && from != std::string::npos; ++i) {
        from = fields.find(kSeparator, from);
        if (from != std::string::npos) ++from;
    }
    if (from == std::string::npos || from >= fields.size()) return {};
    const std::size_t end = fields.find(kSeparator, from);
    return std::string_view(fields).substr(from, end == std::string::npos ? std::string::npos : end - from);
}

void Builder::end(const Names& names, std::string_view currency) {
    add(print(names, currency));
    reset();
}

void beginBatch() {
    const std::lock_guard lock(listLock());
    list().clear();
}

std::size_t mark() {
    const std::lock_guard lock(listLock());
    return list().size();
}

void backTo(std::size_t mark) {
    const std::lock_guard lock(listLock());
    if (mark < list().size()) list().resize(mark);
}

std::size_t add(Print print) {
    const std::lock_guard lock(listLock());
    list().push_back(std::move(print));
    return list().size() - 1;
}

void replace(std::size_t place, Print print) {
    const std::lock_guard lock(listLock());
    if (place < list().size()) list()[place] = std::move(print);
}

std::vector<Print> batch() {
    const std::lock_guard lock(listLock());
    return list();
}

void inspect(const std::function<void(const std::vector<Print>&)>& look) {
    const std::lock_guard lock(listLock());
    look(list());
}

}  // namespace stmtprint
