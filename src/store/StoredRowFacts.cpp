/*
 * Gathers counts, sums and least and greatest texts row by row in a Tally, and holds one finished
 * tally for the whole process in a single slot. A reader fills its own Tally without locking and
 * hands a copy to publish; take moves it out again. publish, forget and take lock the slot's
 * mutex, so they may be called from different threads.
 */
#include "store/StoredRowFacts.h"

#include <cmath>
#include <mutex>

#include "core/SqlNumber.h"

namespace StoredRowFacts {

namespace {

struct Slot {
    std::mutex mutex;
    std::filesystem::path file;
    std::optional<Tally> tally;
};

Slot& slot() {
    static Slot s;
    return s;
}

// The view is copied into the optional, so the row's buffer may be reused afterwards. Texts
// compare byte by byte.
void keepLeast(std::optional<std::string>& least, std::string_view v) {
    if (!least || v < std::string_view(*least)) least.emplace(v);
}
void keepGreatest(std::optional<std::string>& greatest, std::string_view v) {
    if (!greatest || v > std::string_view(*greatest)) greatest.emplace(v);
}

}  // namespace

void Tally::CompensatedSum::add(double r) { addToCompensatedSum(sum, error, r); }

void Tally::add(std::optional<std::string_view> cdtDbtInd, std::optional<std::string_view> details,
                std::optional<double> amt, std::optional<double> amtDtlsAmt, std::optional<std::string_view> bookgDt,
                std::optional<std::string_view> stmtCcy) {
    ++rows_;
    const bool credit = cdtDbtInd && *cdtDbtInd == "CRDT";
    if (credit) ++credits_;
    std::optional<double> amount = (details && *details == "true") ? amtDtlsAmt : amt;
    // SQLite stores a NaN as NULL.
    if (amount && std::isnan(*amount)) amount.reset();
    // The other side's sum gets 0 * amount, which leaves a sum that starts at +0.0 as it was.
    if (amount) (credit ? creditSum_ : debitSum_).add(*amount);
    if (bookgDt) {
        keepLeast(firstDate_, *bookgDt);
        keepGreatest(lastDate_, *bookgDt);
    }
    if (stmtCcy)
        keepLeast(currency_, *stmtCcy);
    else
        currencyMissing_ = true;
}

void publish(const std::filesystem::path& databaseFile, const Tally& tally) {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    s.file = databaseFile;
    s.tally = tally;
}

void forget() {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    s.file.clear();
    s.tally.reset();
}

std::optional<Tally> take(const std::filesystem::path& databaseFile) {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    std::optional<Tally> taken;
    // Paths are compared as written, so another spelling of the same file finds nothing. The slot
    // is emptied on a mismatch too; the reset is also needed after the move, which leaves the
    // optional engaged.
    if (s.tally && s.file == databaseFile) taken = std::move(s.tally);
    s.tally.reset();
    s.file.clear();
    return taken;
}

}  // namespace StoredRowFacts
