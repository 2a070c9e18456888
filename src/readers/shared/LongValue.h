#pragma once
// The one bound on a text value that a reader keeps, far above any field a statement format has: a
// longer value is cut to its first kMaxBytes bytes (at the start of a UTF-8 character, so the kept
// text stays whole characters) and told in one warning that names the field, the entry (as the row
// check names it, readers/shared/RowCheck.h) and the value's whole length in the user's number form.
//
// A reader never holds more of a value than the bound and a few bytes: it gathers a field's text
// with Gather, which keeps the start and only counts the rest, so one line or element of hundreds of
// megabytes costs no more memory than one of a few bytes.
//
//   longvalue::Gather text;
//   text.append(piece);                    // as the value's parts arrive
//   if (text.finish()) cuts.tell(fileName, statement, account, entry, "Ustrd", text.length());
//   store(text.text());

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "readers/shared/RowCheck.h"

namespace longvalue {

inline constexpr std::size_t kMaxBytes = std::size_t{64} << 10;

// The length of the longest start of value of at most max bytes that ends between two UTF-8
// characters (a byte that is no continuation byte follows). A value of at most max bytes is whole.
std::size_t cutAt(std::string_view value, std::size_t max = kMaxBytes);

// Cuts value to cutAt(value); true when something was cut off.
bool cut(std::string& value);

// A value gathered as its parts arrive: the first bytes kept (a few beyond the bound, so that the
// cut finds its character's end), the rest only counted.
class Gather {
public:
    void append(std::string_view part) {
        length_ += part.size();
        if (text_.size() < kKeep) text_.append(part.substr(0, kKeep - text_.size()));
    }
    // Counts bytes that were dropped before they reached append (a reader that skips them itself).
    void skipped(std::uint64_t bytes) { length_ += bytes; }
    // Cuts the text to the bound; true when the value was longer than the bound.
    bool finish() {
        if (length_ <= kMaxBytes) return false;
        text_.resize(cutAt(text_));
        return true;
    }
    void clear() {
        text_.clear();
        length_ = 0;
    }
    std::string& text() { return text_; }
    std::uint64_t length() const { return length_; }  // every byte appended, kept or not

private:
    static constexpr std::size_t kKeep = kMaxBytes + 4;
    std::string text_;
    std::uint64_t length_ = 0;
};

// The warnings of one file's cut values: the first kMaxTold told one by one, the rest counted.
class Cuts {
public:
    static constexpr std::size_t kMaxTold = 20;

    explicit Cuts(std::string fileName = {}) : fileName_(std::move(fileName)) {}
    void setFileName(std::string fileName) { fileName_ = std::move(fileName); }

    // A value of `length` bytes in field of the entry named (entry.number 0: a value outside the
    // entries) was cut to the bound. statement and account as the row check names them.
    void tell(std::string_view statement, std::string_view account, const rowcheck::EntryName& entry,
              std::string_view field, std::uint64_t length);

    // The warnings told since the last take().
    std::vector<std::string> take();
    // take(), and how many further values were cut; the end of the file.
    std::vector<std::string> finish();

private:
    std::string fileName_;
    std::vector<std::string> told_;
    std::size_t toldCount_ = 0;
    std::int64_t notTold_ = 0;
};

// The warning of one value cut, as Cuts tells it.
std::string warning(std::string_view fileName, std::string_view statement, std::string_view account,
                    const rowcheck::EntryName& entry, std::string_view field, std::uint64_t length);

}  // namespace longvalue
