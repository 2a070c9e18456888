/*
 * Builder folds a statement's entries, balances and details into running 64-bit digests as they
 * are fed, without keeping the rows. print() combines these with the names into a Print: a digest
 * over everything and, for a final statement, a second one over what different formats share.
 * Order matters: an entry comes first, then its date and details, and end() stores the Print and
 * starts afresh. The lower half holds the process-wide lists, the prints of a batch and the page
 * records collected while a PageCollection lives, all behind one mutex.
 */
#include "readers/shared/StatementFingerprint.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <utility>

namespace stmtprint {
namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
constexpr char kSeparator = '\x1f';
constexpr std::uint64_t kUnread = 0x3F3F3F3F3F3F3F3FULL;  // an amount that could not be read
__extension__ typedef unsigned __int128 Word128;

// One mutex guards both the prints and the page records. It is not recursive, so code that holds
// it must not call another function here that locks it.
std::mutex& listLock() {
    static std::mutex m;
    return m;
}
std::vector<Print>& list() {
    static std::vector<Print> prints;
    return prints;
}

std::string_view day(std::string_view date) { return date.substr(0, 10); }

// An account in one form: its electronic form (no blanks, capitals), as an IBAN is compared.
std::string electronicForm(std::string_view account) {
    std::string out;
    out.reserve(account.size());
    for (const char c : account)
        if (c != ' ' && c != '\t') out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
}

// A statement number in one form: without its page ("00202/001") and without leading zeros.
std::string_view plainNumber(std::string_view number) {
    // Without a slash, find() gives npos and the whole text stays. "00202/001" becomes "202"; the
    // size test below keeps the last digit, so "000" becomes "0".
    number = number.substr(0, number.find('/'));
    while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
    return number;
}

}  // namespace

// One word into the digest: a multiply and a shift, cheap enough for every entry a reader stores.
std::uint64_t Builder::step(std::uint64_t h, std::uint64_t word) {
    // The multiplier is odd, so each operation here can be undone modulo 2^64: from one h, two
    // different words give two different results. The result depends on the order of the words.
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
    // At most seven bytes are left here, filling bits 0 to 55, so the length's low byte in the top
    // eight bits overlaps none of them. An empty text still takes one step, which keeps a missing
    // field from vanishing out of the sequence.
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
    // Longer texts are cut to ten characters. Bytes of an earlier, longer date may stay behind
    // size, so read the text through view().
    size = static_cast<unsigned char>(std::min(d.size(), sizeof text));
    std::memcpy(text, d.data(), size);
}

std::uint64_t Builder::mixedUnits(std::uint64_t h, const std::optional<texttool::ExactAmount>& amount) {
    if (!amount) return step(h, kUnread);
    // The amount's units, exact: 1.5 and 1.50 are one amount.
    const auto units = static_cast<Word128>(amount->units());
    // Both halves of the 128-bit value go in, so large amounts are not cut and the sign, held in
    // the upper half, counts.
    return step(step(h, static_cast<std::uint64_t>(units)), static_cast<std::uint64_t>(units >> 64));
}

void Builder::entry(bool credit, const std::optional<texttool::ExactAmount>& magnitude) {
    ++entries_;
    digest_ = step(digest_, credit ? 'C' : 'D');
    // The side was mixed in above, so the sign is dropped: a debit of -5 and a debit of 5 give the
    // same digest.
    mixUnits(magnitude ? std::optional(magnitude->abs()) : std::nullopt);
}

void Builder::entryText(std::string_view side, std::string_view amount) {
    ++entries_;
    // The two known sides mix the same words as entry(), so a stored row and a directly fed entry
    // agree. Another side goes in as its text.
    if (side == "CRDT" || side == "DBIT")
        digest_ = step(digest_, side == "CRDT" ? 'C' : 'D');
    else
        mix(side);
    // An unreadable amount is mixed as written, so two different unreadable texts stay different,
    // unlike in entry(), where each of them is kUnread.
    if (const auto a = texttool::readAmount(amount))
        mixUnits(a->exact.abs());
    else
        mix(amount);
}

void Builder::bookedOn(std::string_view date) {
    const std::string_view d = day(date);
    // Mixed before the early returns, so an undated entry and one repeating the previous day still
    // change the digest.
    mix(d);
    if (d.empty()) return;
    // Most entries of a statement share their day with the entry before.
    if (lastSeen_ == d) return;
    lastSeen_.assign(d);
    // Comparing as text gives the order of time because the year comes first and each part has a
    // fixed width.
    if (firstBooking_.size == 0 || d < firstBooking_.view()) firstBooking_.assign(d);
    if (lastBooking_.size == 0 || d > lastBooking_.view()) lastBooking_.assign(d);
}

void Builder::detail(std::string_view reference, std::string_view counterpartyAccount,
                     std::string_view counterpartyName) {
    if (reference.empty() && counterpartyAccount.empty() && counterpartyName.empty()) return;
    // The entry's position ties the details to it: a reference on entry 1 and the same one on
    // entry 2 give different digests, though entries without details add nothing.
    detail_ = step(detail_, static_cast<std::uint64_t>(entries_));
    detail_ = mixed(mixed(detail_, reference), counterpartyAccount.empty() ? counterpartyName : counterpartyAccount);
}

void Builder::balance(bool closing, const std::optional<texttool::ExactAmount>& amount, std::string_view date) {
    balances_ = true;
    balanceDigest_ = mixedUnits(step(balanceDigest_, closing ? '=' : '<'), amount);
    // An opening's date is written differently by the formats of one statement (the day before, the
    // first day): it tells copies of one format apart, not the formats.
    if (closing)
        balanceDigest_ = mixed(balanceDigest_, day(date));
    else
        detail_ = mixed(detail_, day(date));
    // Later closings still change balanceDigest_ above, but the date and amount kept for the
    // common digest are those of the first. An unreadable first closing still counts, with no
    // amount.
    if (closing && !closing_) {
        closing_ = true;
        closingDate_.assign(day(date));
        firstClosing_ = amount;
    }
    if (!closing && !openingSeen_) {
        openingSeen_ = true;
        firstOpening_ = amount;
    }
}

void Builder::balanceText(bool closing, std::string_view side, std::string_view amount, std::string_view date) {
    std::optional<texttool::ExactAmount> signedAmount;
    if (const auto a = texttool::readAmount(amount)) signedAmount = side == "DBIT" ? -a->exact.abs() : a->exact.abs();
    balance(closing, signedAmount, date);
}

Print Builder::print(const Names& names, std::string_view currency) const {
    Print p;
    p.closing = closing_;
    p.final = closing_ && !names.intraday;
    p.format = names.format;
    p.entries = entries_;
    // A final statement is the same statement whenever it was made; a report is the one of its time.
    const std::string_view created = p.final ? std::string_view() : names.created;
    const std::uint64_t content = mixed(mixed(step(step(digest_, balanceDigest_), detail_), currency), names.account);
    p.digest = mixed(mixed(mixed(mixed(mixed(content, "|"), names.statement), names.sequence), created), names.format);
    if (p.final) {
        std::string code(currency);
        for (char& c : code)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const std::string_view number = plainNumber(names.sequence.empty() ? names.statement : names.sequence);
        // Starts from digest_ rather than balanceDigest_, since formats may give balances in
        // another order or number. openingSeen_ tells a missing opening from an unreadable one.
        std::uint64_t balances = mixedUnits(mixedUnits(step(digest_, openingSeen_), firstOpening_), firstClosing_);
        balances = mixed(balances, closingDate_.view());
        // Setting the lowest bit keeps the result from being 0, which stands for no common digest.
        p.common = mixed(mixed(mixed(balances, code), electronicForm(names.account)), number) | 1;
    }
    // This order must match Print::Field, because field() finds a text by counting separators.
    const std::string_view fields[] = {names.file, names.account,       names.statement,      names.sequence,
                                       created,    closingDate_.view(), firstBooking_.view(), lastBooking_.view()};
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
    // Skips f separators, then cuts at the next one: in "a", separator, "b", separator, field 1
    // starts at 2 and gives "b". The view points into fields and lasts no longer than that string.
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
    // The list can shrink but not grow here: a mark beyond its end, as after beginBatch(), changes
    // nothing.
    if (mark < list().size()) list().resize(mark);
}

std::size_t add(Print print) {
    const std::lock_guard lock(listLock());
    list().push_back(std::move(print));
    // The place stays good for replace() until backTo() or beginBatch() removes the print.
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
    // look runs under the lock, so it must not call add(), batch() or the like, which would wait
    // for the same mutex, nor keep the reference afterwards.
    look(list());
}

namespace {

struct Pages {
    bool collecting = false;
    std::vector<PageEdge> leftOpen, pagesRead;
    std::vector<PageRun> runs;
};
Pages& pages() {
    static Pages p;
    return p;
}

}  // namespace

PageCollection::PageCollection() {
    const std::lock_guard lock(listLock());
    // Drops whatever was collected before. The state is shared, so a second collection would clear
    // the first, and the end of either stops collecting.
    pages() = Pages{true, {}, {}, {}};
}

PageCollection::~PageCollection() {
    const std::lock_guard lock(listLock());
    pages() = Pages{};
}

bool collectingPages() {
    const std::lock_guard lock(listLock());
    return pages().collecting;
}

void pageLeftOpen(PageEdge edge) {
    const std::lock_guard lock(listLock());
    if (pages().collecting) pages().leftOpen.push_back(std::move(edge));
}

void pageRead(PageEdge edge) {
    const std::lock_guard lock(listLock());
    if (pages().collecting) pages().pagesRead.push_back(std::move(edge));
}

void pagesToJoin(PageRun run) {
    const std::lock_guard lock(listLock());
    if (pages().collecting) pages().runs.push_back(std::move(run));
}

std::optional<std::uint64_t> pageNumber(std::string_view written) {
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), n);
    // The whole text must be used up: "007" gives 7, while "3a", "-1", an empty text and a number
    // beyond 64 bits give none.
    if (error != std::errc() || end != written.data() + written.size()) return std::nullopt;
    return n;
}

void inspectPageRuns(const std::function<void(const std::vector<PageRun>&)>& look) {
    const std::lock_guard lock(listLock());
    look(pages().runs);
}

void inspectPages(const std::function<void(const std::vector<PageEdge>&, const std::vector<PageEdge>&)>& look) {
    const std::lock_guard lock(listLock());
    look(pages().leftOpen, pages().pagesRead);
}

}  // namespace stmtprint
