#pragma once
// Every stored row checks itself: a Transactions row that lacks a field its format carries is
// reported, whatever reader stored it. The fields are the booking date (an ISO date "YYYY-MM-DD" of
// the calendar), the amount (a number that the table's REAL column holds to the cent), the side
// ("CRDT" or "DBIT"), the account and the currency (three capital letters). A format is asked only
// for the fields it carries (kAsked: a payment order has no booking date).
//
// The check sits in the one place each reader stores a row: the insert of pendingrow::TxWriter
// (CODA, OFX, JSON), the CAMT reader's hand-over of a finished row to its writing thread (which
// knows whether the entry is booked), the MT940 storing thread's row store and the payment files'
// row insert. A row that misses something is one warning of the run, worded like the statement
// check's (readers/shared/StatementCheck.h): the file, the account, the statement, the entry as a user
// finds it in that statement (its number there, and its own reference where the format gives one)
// and what the row lacks. The rows of one entry (an entry's details) are told once; after kMaxTold
// warnings a file's further rows are counted, and finish() tells how many.
//
//   rowcheck::RowCheck check(rowcheck::Format::Coda, fileName);
//   check.row(values, statement, {running, numberInStatement, reference});  // for every row stored
//   for (std::string& w : check.finish()) report(w);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Text.h"
#include "core/TextToolkit.h"

namespace rowcheck {

// The fields of a row, one bit each.
enum Field : unsigned {
    kBookingDate = 1u << 0,
    kAmount = 1u << 1,
    kSide = 1u << 2,
    kAccount = 1u << 3,
    kCurrency = 1u << 4,
};
using Fields = unsigned;
inline constexpr Fields kEveryField = kBookingDate | kAmount | kSide | kAccount | kCurrency;

// The formats whose readers store rows.
enum class Format { Mt940, Mt942, Camt, Coda, Ofx, Json, Pain001, Pain008 };

// Which fields each format's rows are asked for: the one table of what a reader asks.
struct Asked {
    Format format;
    std::string_view name;
    Fields fields;
};
inline constexpr Asked kAsked[] = {
    {Format::Mt940, "MT940", kEveryField},
    {Format::Mt942, "MT942", kEveryField},
    // An entry that is not booked (status PDNG or INFO) need not have a booking date yet: the CAMT
    // reader excuses it for such an entry.
    {Format::Camt, "CAMT", kEveryField},
    {Format::Coda, "CODA", kEveryField},
    {Format::Ofx, "OFX", kEveryField},
    {Format::Json, "JSON", kEveryField},
    // A payment order is not booked: it has a requested date, no booking date.
    {Format::Pain001, "pain.001", kAmount | kSide | kAccount | kCurrency},
    {Format::Pain008, "pain.008", kAmount | kSide | kAccount | kCurrency},
};

constexpr Fields askedOf(Format format) {
    for (const Asked& a : kAsked)
        if (a.format == format) return a.fields;
    return kEveryField;
}

// One field at a time, as the check judges it.
bool isBookingDate(std::string_view date);  // "YYYY-MM-DD", a day of the calendar
inline bool isSide(std::string_view side) { return side == "CRDT" || side == "DBIT"; }
// Something besides blanks.
inline bool isAccount(std::string_view account) { return !trimmedView(account).empty(); }
// Three capital letters A-Z.
inline bool isCurrency(std::string_view code) {
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    return code.size() == 3 && capital(code[0]) && capital(code[1]) && capital(code[2]);
}
// Whether the double the REAL column stores for the amount (the nearest one) lies within half a
// cent of it, so that it reads back as the same amount to the cent. Every amount of up to 15
// digits does; 9999999999999999.99 does not (it is stored as 1.0E16).
bool heldToCent(const texttool::ExactAmount& amount);

// A currency code as the row stores it: blanks taken off and letters in capitals ("eur" is "EUR").
// A code that is still no currency afterwards ("E1R") is kept as it is, and the check reports it.
std::string currencyCode(std::string_view written);

// What a stored row holds of the fields; std::nullopt for a column stored as NULL.
struct Values {
    std::optional<std::string_view> bookingDate;
    // The amount: as the row's text (read as an amount: sign, ".", up to 18 digits), or exact, or
    // stored as a number that the reader made from an amount of at most 15 digits (amountNumber:
    // a double holds such an amount to the cent).
    std::optional<std::string_view> amountText;
    std::optional<texttool::ExactAmount> amountExact;
    bool amountNumber = false;
    std::optional<std::string_view> side;
    std::optional<std::string_view> account;
    std::optional<std::string_view> currency;
};

// The fields among `asked` that the values miss or hold in a form that is not the field's.
Fields faults(const Values& values, Fields asked);

// An entry as the check names it. The batch's running number keeps the rows of one entry together;
// the warning names the entry by its number within its statement (a payment file: its payment
// block) and its own reference where the format gives one, so that a user finds it there.
struct EntryName {
    std::int64_t running = 0;    // the batch's running number: the rows of one entry share it
    std::int64_t number = 0;     // its number within its statement, from 1
    std::string_view reference;  // empty when the format gives none
};

class RowCheck {
public:
    // Rows told one by one per file; the rest are counted.
    static constexpr std::size_t kMaxTold = 20;

    RowCheck(Format format, std::string fileName);

    Fields asked() const { return asked_; }
    const std::string& fileName() const { return fileName_; }

    // Checks one stored row of the entry in the statement named; fields in `excused` are not asked
    // of this row. A row that misses something is told (collected for take() and finish()) unless a
    // row of the same entry was told just before it, or kMaxTold rows were told already.
    void row(const Values& values, std::string_view statement, const EntryName& entry, Fields excused = 0);

    // The two halves of row() for a caller that learns whether a row was stored only after it has
    // looked at it (the MT940 storing thread): the warning of the row (empty when it holds every
    // field asked, less `excused`), and, once the row is stored, whether that warning is to be told.
    std::string warning(const Values& values, std::string_view statement, const EntryName& entry,
                        Fields excused = 0) const;
    bool tell(std::int64_t running);

    // An account of the row that the reader stores otherwise than written (store/AccountText.h:
    // hidden characters taken out, look-alike letters): told with the warnings, the entry named as
    // they name it, the note after it. At most kMaxTold a file.
    void accountNote(std::string_view note, std::string_view statement, std::string_view account,
                     const EntryName& entry);

    // Rows that missed something and that the caller did not keep to tell one by one (a reader that
    // judges rows only after more of the file is read): counted with the rest in finish().
    void untold(std::int64_t rows) { notTold_ += rows; }

    // The warnings told since the last take().
    std::vector<std::string> take();
    // take(), and the number of rows that missed something beyond the ones told; the end of the file.
    std::vector<std::string> finish();

private:
    std::string fileName_;
    Fields asked_;
    std::vector<std::string> told_;
    std::size_t toldCount_ = 0;
    std::int64_t notTold_ = 0;
    std::size_t accountNotes_ = 0;
    std::optional<std::int64_t> lastEntry_;  // the entry of the last row that missed something
};

}  // namespace rowcheck
