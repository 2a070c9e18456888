#include "readers/StatementPrint.h"

#include <mutex>
#include <utility>

namespace stmtprint {
namespace {

constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
__extension__ typedef unsigned __int128 Magnitude;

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

void Builder::mix(std::string_view bytes) {
    std::uint64_t h = digest_;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= kFnvPrime;
    }
    // A separator, so that "ab" + "c" and "a" + "bc" differ.
    h ^= 0x1F;
    digest_ = h * kFnvPrime;
}

void Builder::mixUnits(const std::optional<texttool::ExactAmount>& amount) {
    if (!amount) {
        mix("?");
        return;
    }
    // The amount's units, exact: 1.5 and 1.50 are one amount.
    const auto units = amount->units();
    const auto magnitude = static_cast<Magnitude>(units < 0 ? -units : units);
    char bytes[17];
    bytes[0] = units < 0 ? '-' : '+';
    for (int i = 0; i < 16; ++i) bytes[i + 1] = static_cast<char>((magnitude >> (8 * i)) & 0xFF);
    mix(std::string_view(bytes, sizeof bytes));
}

void Builder::entry(bool credit, const std::optional<texttool::ExactAmount>& magnitude) {
    ++entries_;
    mix(credit ? "C" : "D");
    mixUnits(magnitude ? std::optional(magnitude->abs()) : std::nullopt);
}

void Builder::entryText(std::string_view side, std::string_view amount) {
    ++entries_;
    mix(side == "CRDT" ? "C" : side == "DBIT" ? "D" : side);
    if (const auto a = texttool::readAmount(amount))
        mixUnits(a->exact.abs());
    else
        mix(amount);
}

void Builder::bookedOn(std::string_view date) {
    const std::string_view d = day(date);
    mix(d);
    if (d.empty()) return;
    if (firstBooking_.empty() || d < std::string_view(firstBooking_)) firstBooking_.assign(d);
    if (lastBooking_.empty() || d > std::string_view(lastBooking_)) lastBooking_.assign(d);
}

void Builder::balance(bool closing, const std::optional<texttool::ExactAmount>& amount, std::string_view date) {
    balances_ = true;
    mix(closing ? "=" : "<");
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
    Builder named = *this;
    named.mix(currency);
    named.mix(names.account);
    const std::uint64_t content = named.digest_;
    named.mix("|");
    for (const std::string* name : {&names.statement, &names.sequence, &names.created})
        named.mix(*name);
    Print p;
    p.digest = named.digest_;
    p.content = content;
    p.names = names;
    p.closing = closing_;
    p.closingDate = closingDate_;
    p.firstBooking = firstBooking_;
    p.lastBooking = lastBooking_;
    p.entries = entries_;
    return p;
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

}  // namespace stmtprint
