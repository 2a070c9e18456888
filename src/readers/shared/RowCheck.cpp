/*
 * Judges one row at a time against the fields its format asks for and turns what is wrong into a
 * Dutch warning text. faults() gives the decision as a bit mask; warning() words it without
 * changing any state, and tell() decides whether it is reported or only counted. row() runs the
 * three in turn, while a caller that learns late whether a row was stored calls warning() and
 * tell() itself. Texts gather in told_ until take() or finish() hands them over.
 */
#include "readers/shared/RowCheck.h"

#include <cmath>

#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "readers/shared/PendingRow.h"

namespace rowcheck {

namespace {

// The items of the list text of what a row lacks, in its order.
enum class Lack : std::size_t {
    // The position is the index of the line in the list text, so a new item needs its line at the
    // same place in kLackFallback.
    NoBookingDate,
    BookingDateNotADate,
    NoAmount,
    AmountNotANumber,
    AmountRounded,
    NoSide,
    SideUnknown,
    NoAccount,
    NoCurrency,
    CurrencyNotACode,
};

constexpr const char* kLackFallback =
    "zonder boekingsdatum\n"
    "met boekingsdatum '%1', die geen datum JJJJ-MM-DD van de kalender is\n"
    "zonder bedrag\n"
    "met bedrag '%1', dat geen getal is\n"
    "met bedrag %1, in de database afgerond tot %2\n"
    "zonder credit/debet-aanduiding\n"
    "met credit/debet-aanduiding '%1', die geen CRDT of DBIT is\n"
    "zonder rekening\n"
    "zonder munt\n"
    "met munt '%1', die geen code van drie hoofdletters is";

// The enum value picks the line and args fill %1 and %2 in it.
std::string lack(Lack item, std::initializer_list<std::string_view> args = {}) {
    return tekstRegel(TextId::WithoutABookingDate, static_cast<std::size_t>(item), kLackFallback, args);
}

// Keeps a long faulty value from swamping the warning; a shorter one comes through whole.
std::string shown(std::string_view v) { return std::string(v.substr(0, 40)); }

}  // namespace

bool isBookingDate(std::string_view date) { return pendingrow::isCalendarDate(date); }

bool heldToCent(const texttool::ExactAmount& amount) {
    using Units = texttool::ExactAmount::Units;
    // Units are billionths, so one cent is 10,000,000 of them.
    constexpr Units kBillion = 1'000'000'000;
    const Units units = amount.units() < 0 ? -amount.units() : amount.units();
    // Below 2^46 two doubles lie less than a cent apart: the nearest one is within half a cent.
    if (units < (Units{1} << 46) * kBillion) return true;
    // The sign is dropped here as it was for units, so that two magnitudes are compared.
    const double stored = std::fabs(amount.toDouble());
    // Must come before the cast below: converting an infinite double to an integer is undefined.
    if (!std::isfinite(stored)) return false;
    // From 2^46 on a double is a whole number of 64ths, so its value in billionths is exact.
    const Units storedUnits = static_cast<Units>(stored * 64.0) * (kBillion / 64);
    // For 9999999999999999.99 the double is 1.0E16, so the difference is 10,000,000 units; the
    // limit is 5,000,000, and the amount is not held.
    const Units difference = storedUnits > units ? storedUnits - units : units - storedUnits;
    return difference < kBillion / 200;  // half a cent
}

std::string currencyCode(std::string_view written) { return toUpperAscii(trimmedView(written)); }

// An absent value and a malformed one set the same bit; warning() tells them apart afterwards. A
// field outside asked never sets its bit.
Fields faults(const Values& v, Fields asked) {
    Fields missing = 0;
    if ((asked & kBookingDate) && !(v.bookingDate && isBookingDate(*v.bookingDate))) missing |= kBookingDate;
    if (asked & kAmount) {
        // The sources rank: amountNumber settles it, then amountExact, and the text is read only
        // when there is no exact amount. An exact amount that fails is not retried from the text.
        bool held = v.amountNumber;
        if (!held && v.amountExact) held = heldToCent(*v.amountExact);
        if (!held && !v.amountExact && v.amountText) {
            texttool::AmountOptions exactOnly;
            exactOnly.withValue = false;
            const auto amount = texttool::readAmount(*v.amountText, exactOnly);
            held = amount && heldToCent(amount->exact);
        }
        if (!held) missing |= kAmount;
    }
    if ((asked & kSide) && !(v.side && isSide(*v.side))) missing |= kSide;
    if ((asked & kAccount) && !(v.account && isAccount(*v.account))) missing |= kAccount;
    if ((asked & kCurrency) && !(v.currency && isCurrency(*v.currency))) missing |= kCurrency;
    return missing;
}

RowCheck::RowCheck(Format format, std::string fileName) : fileName_(std::move(fileName)), asked_(askedOf(format)) {}

std::string RowCheck::warning(const Values& v, std::string_view statement, const EntryName& entry,
                              Fields excused) const {
    // An excused field is taken out of the question, so it can't appear in the warning even when
    // its value is bad.
    const Fields missing = faults(v, asked_ & ~excused);
    if (missing == 0) return {};
    std::string what;
    const auto add = [&what](std::string item) {
        if (!what.empty()) what += ", ";
        what += item;
    };
    if (missing & kBookingDate)
        add(v.bookingDate && !v.bookingDate->empty() ? lack(Lack::BookingDateNotADate, {shown(*v.bookingDate)})
                                                      : lack(Lack::NoBookingDate));
    if (missing & kAmount) {
        // faults() returns only bits, so the amount is read again to find the reason. Since it was
        // judged not held, an amount that can be read leaves rounding as the reason.
        std::optional<texttool::ExactAmount> exact = v.amountExact;
        if (!exact && v.amountText)
            if (const auto amount = texttool::readAmount(*v.amountText)) exact = amount->exact;
        if (exact)
            add(lack(Lack::AmountRounded, {numbertext::shownAmount(*exact), numbertext::shown(exact->toDouble(), 2)}));
        else if (v.amountText && !v.amountText->empty())
            add(lack(Lack::AmountNotANumber, {shown(*v.amountText)}));
        else
            add(lack(Lack::NoAmount));
    }
    if (missing & kSide)
        add(v.side && !v.side->empty() ? lack(Lack::SideUnknown, {shown(*v.side)}) : lack(Lack::NoSide));
    if (missing & kAccount) add(lack(Lack::NoAccount));
    if (missing & kCurrency)
        add(v.currency && !v.currency->empty() ? lack(Lack::CurrencyNotACode, {shown(*v.currency)})
                                               : lack(Lack::NoCurrency));
    const std::string_view account = v.account && isAccount(*v.account) ? *v.account : std::string_view("-");
    // A reference of blanks counts as none, and the entry is then named by its number alone.
    const std::string reference = trim(entry.reference).substr(0, 40);
    const std::string number = std::to_string(entry.number);
    const std::string named =
        reference.empty() ? number : tekst(TextId::Text1Reference2, "%1 (referentie %2)", {number, reference});
    // The list follows the placeholder numbers, not their order in the sentence: %1 is the file
    // although the statement, %2, comes first.
    return tekst(TextId::EntryIncompleteStatement2,
                 "Afschrift %2 van rekening %3 in bestand %1: post %4 is opgeslagen %5.",
                 {fileName_, statement.empty() ? std::string_view("-") : statement, account, named, what});
}

void RowCheck::accountNote(std::string_view note, std::string_view statement, std::string_view account,
                           const EntryName& entry) {
    // An empty note returns before the increment and uses up no place. The counter is separate
    // from toldCount_, so notes don't reduce the number of rows told.
    if (note.empty() || ++accountNotes_ > kMaxTold) return;
    const std::string reference = trim(entry.reference).substr(0, 40);
    const std::string number = std::to_string(entry.number);
    const std::string named =
        reference.empty() ? number : tekst(TextId::Text1Reference2, "%1 (referentie %2)", {number, reference});
    told_.push_back(tekst(TextId::Statement2OfAccount, "Afschrift %2 van rekening %3 in bestand %1: post %4, %5",
                          {fileName_, statement.empty() ? std::string_view("-") : statement,
                           trimmedView(account).empty() ? std::string_view("-") : account, named, note}));
}

// Changes state, so call it once for a row, and only for one that misses something.
bool RowCheck::tell(std::int64_t running) {
    // The rows of one entry (its details) are told as one.
    if (lastEntry_ == running) return false;
    // Set before the limit is checked, so that an entry past the limit is also counted once,
    // however many rows it has. Only the previous entry is remembered: running numbers 5, 5, 6, 5
    // count as three entries.
    lastEntry_ = running;
    if (toldCount_ >= kMaxTold) {
        ++notTold_;
        return false;
    }
    ++toldCount_;
    return true;
}

void RowCheck::row(const Values& values, std::string_view statement, const EntryName& entry, Fields excused) {
    // Complete rows leave before tell(), which would otherwise use up a place in the limit for
    // them.
    if (faults(values, asked_ & ~excused) == 0) return;
    if (!tell(entry.running)) return;
    told_.push_back(warning(values, statement, entry, excused));
}

std::vector<std::string> RowCheck::take() {
    std::vector<std::string> out;
    // The counters stay as they are, so the limit holds for the whole file however often the
    // warnings are collected.
    out.swap(told_);
    return out;
}

std::vector<std::string> RowCheck::finish() {
    std::vector<std::string> out = take();
    // notTold_ holds both the entries tell() turned away and the rows passed to untold().
    if (notTold_ > 0)
        out.push_back(tekst(TextId::File12More_1202,
                            "Bestand %1: nog %2 posten zijn onvolledig opgeslagen; ze zijn niet afzonderlijk genoemd.",
                            {fileName_, numbertext::shownCount(static_cast<std::int64_t>(notTold_))}));
    notTold_ = 0;
    toldCount_ = 0;
    accountNotes_ = 0;
    lastEntry_.reset();
    return out;
}

}  // namespace rowcheck
