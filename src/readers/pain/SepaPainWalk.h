#pragma once
// What the pain.001 and pain.008 readers share: the walk of a payment-initiation document on top of
// Expat, driven by a small grammar table, and the one INSERT of a payment's Transactions row.
//
// The walk keeps no tree. It knows each open element by a state: the document element is kRoot
// whatever its name, and a child is recognised only when the grammar names it under its parent's
// state (local name, compared case-sensitively, so "ns:PmtInf" is "PmtInf"). Everything below an
// element the grammar does not name is passed over. A value element's value is the text of its
// first child node: the text (or CDATA section) up to the first child element, comment or
// processing instruction. A value element that is empty, or whose first child is not text, has no
// value and leaves its target as it was.
//
// Parsing is without namespace processing, without DTD: a document with a DOCTYPE is refused, so
// entities are neither declared nor expanded and nothing outside the file is ever read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextToolkit.h"
#include "readers/shared/PendingRow.h"

namespace sepapain {

// States every grammar shares; a reader numbers its own states from kFirstState on.
inline constexpr int kOutside = 0;
inline constexpr int kRoot = 1;
inline constexpr int kFirstState = 2;

// Under an element in state `parent`, a child with local name `name` is in state `child`. A value
// state takes the element's value; its children are passed over.
struct Step {
    int parent;
    std::string_view name;
    int child;
    bool value;
};

// What a reader does while the document is walked. A handler may throw: the walk then stops and
// the failure ends the file (see walkFile).
class Events {
public:
    virtual ~Events() = default;
    // An element of a known state starts (attributes as Expat gives them: name, value, ..., null).
    virtual void enter(int state, const char** attributes) = 0;
    // A value element that has a value ends.
    virtual void value(int state, std::string_view text) = 0;
    // An element of a known state that is not a value state ends, after all its children.
    virtual void leave(int state) = 0;
    // An element that the walk passes over starts (also one below another passed-over element).
    virtual void passedOver(std::string_view /*localName*/) {}
    // The value just handed to value() was longer than the bound (readers/shared/LongValue.h): it came cut to
    // its first bytes; length is its whole length in bytes. The walk keeps no more of a value than that.
    virtual void valueCut(int /*state*/, std::string_view /*localName*/, std::uint64_t /*length*/) {}

    // The line of the file (the first is 1) at which the event being handled stands.
    std::int64_t line = 0;
};

// Size of the pieces in which a file is read and parsed.
inline constexpr std::size_t kPieceSize = 1 << 20;

// Reads the file in pieces and walks it with the grammar. Answers how the file ended: kept when the
// document was walked to its end; dropped, with the reason as report lines, when it is not
// well-formed XML, carries a DOCTYPE, cannot be read or a handler failed; dropped without lines
// when the run was cancelled (checked after every element).
pendingrow::FileOutcome walkFile(const std::filesystem::path& file, std::span<const Step> grammar, Events& events,
                              std::size_t pieceSize = kPieceSize);

// The value of the attribute, or the empty text when the element does not carry it.
std::string attribute(const char** attributes, std::string_view name);

// A decimal amount as the payment files write it (an optional sign, digits, one "."), nothing else,
// read by the one amount reader (core/TextToolkit.h); std::nullopt for any other text ("12,50",
// "1,250.75", "twaalf", "1.5e2").
std::optional<texttool::Amount> decimalAmount(std::string_view text);
// A count as the payment files write it (digits only, blanks around them); std::nullopt for any
// other text ("2.9", "-3", "drie").
std::optional<std::int64_t> wholeCount(std::string_view text);

// One payment's row of Transactions: the 25 columns the payment files fill. The other columns stay
// NULL. Texts are written as they stand; the numbers are bound as numbers, NULL when they have none
// (a value that could not be read).
struct PaymentRow {
    std::string_view msgId, creDtTm, initiatingParty;   // group header
    std::optional<std::int64_t> blockCount = 0;         // the block's NbOfTxs
    std::optional<double> blockSum = 0;                 // the block's CtrlSum
    std::string_view blockId, accountIban, accountBic;  // the block and its account
    std::string_view currency;                          // Ccy of the instructed amount
    std::optional<double> amount = 0;                   // the instructed amount
    std::optional<texttool::ExactAmount> exactAmount;   // the same, exact (for the row check)
    std::int64_t number = 0;                            // the payment's number in the file, from 1
    std::int64_t numberInBlock = 0;                     // and in its payment block (PmtInf), from 1
    std::string_view creditDebit;                       // "DBIT" or "CRDT"
    std::string_view endToEndId;
    std::string_view partyType;  // "Cdtr" or "Dbtr"
    std::string_view partyName, partyIban, partyBic, partyCountry;
    const std::vector<std::string>* partyAddress = nullptr;  // lines, joined with one space
    std::string_view remittance;
    std::string_view fileName;
};

// Inserts payment rows through one prepared INSERT and counts each accepted row in
// CAMTMT940::iDETAILcount. A refused row throws DbError and is not counted. Every row passes the
// row check (readers/shared/RowCheck.h) first: the block names the statement, the payment's number in it and
// its EndToEndId the entry.
class PaymentRowWriter {
public:
    PaymentRowWriter(Db& db, rowcheck::RowCheck& check);
    void insert(const PaymentRow& row);

private:
    Statement insert_;
    rowcheck::RowCheck& check_;
    std::string address_;
};

}  // namespace sepapain
