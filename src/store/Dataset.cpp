/*
 * Holds a result table as one row-major run of text cells, packed into pages. A page starts
 * narrow, with one byte per cell for its length or for the page's repeated text; when full it is
 * packed by finishPage, and it turns wide, with a 32-bit end per cell, once a text is too long or
 * a cell is replaced. Pages point into the store's arena, and the page being filled borrows the
 * shared buffer working_ for its codes. Dataset maps rows and columns counted from 1 onto these
 * cells, or hands reads to paged when that is set.
 */
#include "store/Dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/Text.h"
#include "store/PagedRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------- CellStore

namespace {

// Offsets within a page are 32 bits wide; a larger sum would wrap and point at the wrong text.
void checkPageBytes(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("result table page too large");
}

// Ends are allocated for a full page at once, so adding a cell to a wide page never has to move
// them.
constexpr std::size_t kEndsBytes = CellStore::kPageCells * sizeof(std::uint32_t);
// The last page's texts grow in place by at least this much at a time.
constexpr std::size_t kTextStep = 4096;

}  // namespace

// Each page is copied into this store's own arena, so the two stores share no memory and either
// may be changed or destroyed first.
CellStore::CellStore(const CellStore& other) {
    pages_.reserve(other.pages_.size());
    for (const Page& page : other.pages_) appendPageCopy(page);
    size_ = other.size_;
}

CellStore& CellStore::operator=(const CellStore& other) {
    if (this != &other) {
        // The copy is complete before anything here changes: if an allocation throws, this store
        // keeps its old cells.
        CellStore copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Pages point into the arena, and the page being filled into working_, so all of them move
// together. The source ends up empty with working_ null, or it would later write codes into a
// buffer it no longer owns.
CellStore::CellStore(CellStore&& other) noexcept
    : pages_(std::move(other.pages_)),
      size_(std::exchange(other.size_, 0)),
      arena_(std::move(other.arena_)),
      working_(std::exchange(other.working_, nullptr)) {
    other.pages_.clear();
}

CellStore& CellStore::operator=(CellStore&& other) noexcept {
    if (this != &other) {
        pages_ = std::move(other.pages_);
        other.pages_.clear();
        size_ = std::exchange(other.size_, 0);
        arena_ = std::move(other.arena_);
        working_ = std::exchange(other.working_, nullptr);
    }
    return *this;
}

// Copies one page in the form it has: sparse, narrow or wide. A copied narrow page gets a code
// block of its own, never working_, so it can still be filled while working_ serves other pages.
void CellStore::appendPageCopy(const Page& page) {
    Page copy;
    if (page.sparse) {
        // Head and groups form one block, so a single copy takes the bits, counts, repeated text
        // and codes. The groups are rounded up: with 12 cells a group, 13 other cells need (13 +
        // 11) / 12 = 2.
        const std::size_t bytes = kSparseHead + (page.others() + kGroupCells - 1) / kGroupCells * kGroupBytes;
        char* head = arena_.allocate(bytes, alignof(std::uint64_t));
        std::memcpy(head, page.sparse, bytes);
        copy.sparse = reinterpret_cast<const std::uint64_t*>(head);
        copy.codes = reinterpret_cast<std::uint8_t*>(head + kSparseHead);
        copy.repeatedSize = page.repeatedSize;
    } else if (page.narrow()) {
        char* block = arena_.allocate(kNarrowBytes, alignof(std::uint32_t));
        std::memcpy(block, page.repeated(), kNarrowBytes);
        copy.codes = reinterpret_cast<std::uint8_t*>(block + kRepeatedMost);
        copy.repeatedSize = page.repeatedSize;
        copy.nextInGroup = page.nextInGroup;
        copy.nextGroup = page.nextGroup;
    } else {
        copy.ends = reinterpret_cast<std::uint32_t*>(arena_.allocate(kEndsBytes, alignof(std::uint32_t)));
        if (page.count) std::memcpy(copy.ends, page.ends, page.count * sizeof(std::uint32_t));
    }
    if (page.bytes) {
        copy.text = arena_.allocate(page.bytes);
        std::memcpy(copy.text, page.text, page.bytes);
    }
    copy.count = page.count;
    // No spare room is copied; the next text added to this page goes through growText.
    copy.bytes = copy.room = page.bytes;
    pages_.push_back(copy);
}

void CellStore::clear() {
    pages_.clear();
    pages_.shrink_to_fit();
    // The pages and working_ point into the arena, so both are dropped along with it.
    arena_.release();
    working_ = nullptr;
    size_ = 0;
}

// Only a hint: no cell is added. The arena is told what to expect only while the store is empty,
// counting a narrow code block plus alignment slack for each page.
void CellStore::reserve(std::size_t cells, std::size_t bytes) {
    const std::size_t pages = (cells + kPageCells - 1) / kPageCells;
    pages_.reserve(pages);
    if (bytes && size_ == 0) arena_.expect(bytes + pages * (kNarrowBytes + alignof(std::uint32_t)));
}

// Returns the last page, or starts a new one when there is none or it is full. The reference lasts
// until pages_ next grows; widen and growText leave pages_ alone.
CellStore::Page& CellStore::lastPageWithRoom() {
    if (pages_.empty() || pages_.back().count == kPageCells) {
        // A table whose last page had to turn wide goes on with wide pages.
        const bool wide = !pages_.empty() && !pages_.back().narrow();
        if (!pages_.empty()) {
            // A full page never grows again: what its texts did not use goes back to the arena.
            Page& full = pages_.back();
            // The unused room goes back before finishPage allocates, while these texts can still
            // be the last thing in the arena.
            arena_.shrink(full.text, full.room, full.bytes);
            full.room = full.bytes;
            // Only a page whose codes lie in working_ has to give it up. A page copied from
            // another store has its own block and stays as it is.
            if (working_ && full.codes == working_ + kRepeatedMost) finishPage(full);
        }
        Page page;
        if (wide) {
            page.ends = reinterpret_cast<std::uint32_t*>(arena_.allocate(kEndsBytes, alignof(std::uint32_t)));
        } else {
            // One buffer serves narrow pages in turn and is not wiped between them, so code bytes
            // behind the last cell may be left over from an earlier page.
            if (!working_)
                working_ = reinterpret_cast<std::uint8_t*>(arena_.allocate(kNarrowBytes, alignof(std::uint64_t)));
            page.codes = working_ + kRepeatedMost;
        }
        pages_.push_back(page);
    }
    return pages_.back();
}

// Counts the cells that are not the repeated text: those in front of the last word plus the zero
// bits in it. If 60 of its 64 bits are set, it adds 4. This needs a full page, which a sparse one
// is, since a zero bit past the end would count as a cell.
std::size_t CellStore::Page::others() const {
    return othersBefore(kBitWords - 1) + kPageCells / kBitWords -
           static_cast<std::size_t>(__builtin_popcountll(sparse[kBitWords - 1]));
}

// Moves a full page's codes out of working_ so the next page can use it. With few cells besides
// the repeated text the page becomes sparse: a bit per cell, and codes for the other cells only.
// Otherwise the code block is copied as it is. The texts stay where they are in both cases.
void CellStore::finishPage(Page& page) {
    // Which cells are the repeated text, a bit per cell.
    std::uint64_t bits[kBitWords] = {};
    std::size_t repeatedCells = 0;
    if (page.repeatedSize != kNoRepeated) {
        for (std::size_t g = 0; g < kGroups; ++g) {
            const std::uint8_t* at = page.codes + g * kGroupBytes;
#if defined(__SSE2__)
            const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            // The compare covers all 16 bytes of the group. The low four are its text offset and
            // may match by chance, so the shift drops their bits and leaves one for each of the 12
            // codes.
            std::uint64_t mask = static_cast<std::uint32_t>(
                                     _mm_movemask_epi8(_mm_cmpeq_epi8(codes, _mm_set1_epi8(static_cast<char>(kRepeated))))) >>
                                 4;
#else
            std::uint64_t mask = 0;
            for (std::size_t i = 0; i < kGroupCells; ++i) mask |= std::uint64_t{at[4 + i] == kRepeated} << i;
#endif
            const std::size_t first = g * kGroupCells;
            const std::size_t cells = std::min(kGroupCells, kPageCells - first);
            // The page's last group is only partly used; its remaining bytes may hold old codes,
            // which must not count.
            mask &= (std::uint64_t{1} << cells) - 1;
            if (!mask) continue;
            repeatedCells += static_cast<std::size_t>(__builtin_popcountll(mask));
            bits[first / 64] |= mask << (first % 64);
            // A group can straddle two words. Group 5 starts at cell 60: its first 4 bits go to
            // the top of word 0, the other 8, shifted right by 64 - 60, to the bottom of word 1.
            if (first % 64 + cells > 64) bits[first / 64 + 1] |= mask >> (64 - first % 64);
        }
    }
    const std::size_t others = kPageCells - repeatedCells;
    if (others > kSparseMost) {
        char* block = arena_.allocate(kNarrowBytes, alignof(std::uint32_t));
        std::memcpy(block, page.repeated(), kNarrowBytes);
        page.codes = reinterpret_cast<std::uint8_t*>(block + kRepeatedMost);
        return;
    }
    // Layout of the block: the bits at 8 bytes a word, a 16-bit count per word, the repeated text
    // at kBitWords * 10, and the groups from kSparseHead on.
    char* head = arena_.allocate(kSparseHead + (others + kGroupCells - 1) / kGroupCells * kGroupBytes,
                                 alignof(std::uint64_t));
    std::memcpy(head, bits, sizeof bits);
    auto* out = reinterpret_cast<std::uint8_t*>(head + kSparseHead);
    std::uint32_t offset = 0;
    std::size_t n = 0;
    for (std::size_t w = 0; w < kBitWords; ++w) {
        const auto before = static_cast<std::uint16_t>(n);
        // The number of other cells in front of this word, so that view can find a cell's code
        // without counting through the earlier words.
        std::memcpy(head + kBitWords * 8 + w * 2, &before, 2);
        // Visits the zero bits from low to high, clearing the lowest one left each round: with
        // cells 1 and 3 not repeated, it takes 1, then 3. Keeping the cells' order is what lets
        // the offsets be summed up.
        for (std::uint64_t left = ~bits[w]; left; left &= left - 1) {
            const std::uint8_t code = page.code(w * 64 + static_cast<std::size_t>(__builtin_ctzll(left)));
            std::uint8_t* group = out + n / kGroupCells * kGroupBytes;
            if (n % kGroupCells == 0) std::memcpy(group, &offset, 4);
            group[4 + n % kGroupCells] = code;
            // Repeated cells have no bytes in the page's texts, so the lengths of the other cells
            // alone give the offsets, and these match the texts already stored.
            offset += code;
            ++n;
        }
    }
    std::memcpy(head + kBitWords * 10, page.repeated(), kRepeatedMost);
    // Set last, because page.code and page.repeated read the old block until here.
    page.sparse = reinterpret_cast<const std::uint64_t*>(head);
    page.codes = out;
}

// Finds where a cell's text starts: the group's offset plus the lengths in front of it. With
// offset 40 and codes 3, 128, 5, the fourth cell starts at 40 + 3 + 0 + 5 = 48. On a sparse page
// the slot counts the other cells only.
inline std::uint32_t CellStore::Page::narrowBegin(std::size_t slot) const {
    const std::uint8_t* at = group(slot);
    const std::size_t before = slot % kGroupCells;  // cells of the group in front of the slot
    std::uint32_t begin = 0;
    std::memcpy(&begin, at, 4);
    if (before == 0) return begin;
        // The lengths of the codes in front: a repeated cell's code (128) counts 0 once its high bit is
        // masked off, as does every byte that is not a code in front.
#if defined(__SSE2__)
    alignas(16) static constexpr std::uint8_t kInFront[kGroupCells][16] = {
        {},
        {0, 0, 0, 0, 0x7F},
        {0, 0, 0, 0, 0x7F, 0x7F},
        {0, 0, 0, 0, 0x7F, 0x7F, 0x7F},
        {0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F},
        {0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
        {0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
        {0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
        {0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
        {0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
        {0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
        {0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}};
    const __m128i lengths = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(kInFront[before])));
    // The sum comes in two halves, one per 8 bytes, the second in 16-bit lane 4. At most 11
    // lengths of 127 are added, 1397, so 16 bits hold it.
    const __m128i sums = _mm_sad_epu8(lengths, _mm_setzero_si128());
    begin += static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
#else
    for (std::size_t i = 0; i < before; ++i) begin += at[4 + i] & 0x7Fu;
#endif
    return begin;
}

// Gives the page room for at least `need` bytes of text and leaves its contents and page.bytes as
// they are. Too large a need throws before the page changes.
void CellStore::growText(Page& page, std::size_t need) {
    checkPageBytes(need);
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    // The page being filled lies at the end of the arena and grows in place; a page that cannot (an
    // older page whose cell is replaced, or the end of a block) moves to a place twice as large.
    const std::size_t grown = std::min(std::max(need, std::size_t{page.room} + kTextStep), kMost);
    if (page.text && arena_.extend(page.text, page.room, grown)) {
        page.room = static_cast<std::uint32_t>(grown);
        return;
    }
    // With room 10000 and need 10001, growing in place asks for 14096 bytes and moving takes
    // 20000. Doubling keeps the total copied in proportion to the text when a page moves again and
    // again.
    const std::size_t room = std::min(std::max({need, std::size_t{page.room} * 2, kTextStep}), kMost);
    char* text = arena_.allocate(room);
    if (page.bytes) std::memcpy(text, page.text, page.bytes);
    page.text = text;
    page.room = static_cast<std::uint32_t>(room);
}

// Turns a narrow or sparse page wide, writing out the repeated text in each cell that has it.
// Codes 3, 128, 2 with a repeated text of 4 bytes give the ends 3, 7, 9. The page is changed only
// after the last step that can throw, so a failure leaves it as it was.
void CellStore::widen(Page& page) {
    auto* ends = reinterpret_cast<std::uint32_t*>(arena_.allocate(kEndsBytes, alignof(std::uint32_t)));
    // The cells' codes in order; on a sparse page the repeated ones come from its bits.
    std::size_t other = 0;
    // On a sparse page this counts along in `other`, so it must be asked for each cell once, in
    // ascending order, and `other` set back to 0 before a second pass.
    auto codeOf = [&](std::size_t i) -> std::uint8_t {
        if (!page.sparse) return page.code(i);
        if (page.sparse[i / 64] >> (i % 64) & 1) return kRepeated;
        return page.code(other++);
    };
    std::size_t end = 0;
    bool anyRepeated = false;
    for (std::size_t i = 0; i < page.count; ++i) {
        const std::uint8_t code = codeOf(i);
        anyRepeated |= code == kRepeated;
        end += code == kRepeated ? page.repeatedSize : code;
        checkPageBytes(end);
        ends[i] = static_cast<std::uint32_t>(end);
    }
    // Without repeated cells the texts already lie as a wide page needs them, and the page keeps
    // them along with their spare room.
    if (anyRepeated) {
        // The old texts stay where they are (the arena frees nothing): a view of them stays valid.
        char* text = end ? arena_.allocate(end) : nullptr;
        std::size_t from = 0, to = 0;
        other = 0;
        for (std::size_t i = 0; i < page.count; ++i) {
            const std::uint8_t code = codeOf(i);
            if (code == kRepeated) {
                if (page.repeatedSize) std::memcpy(text + to, page.repeated(), page.repeatedSize);
                to += page.repeatedSize;
            } else {
                if (code) std::memcpy(text + to, page.text + from, code);
                from += code;
                to += code;
            }
        }
        page.text = text;
        page.room = static_cast<std::uint32_t>(end);
    }
    page.bytes = static_cast<std::uint32_t>(end);
    page.ends = ends;
    page.codes = nullptr;
    page.sparse = nullptr;
    page.repeatedSize = kNoRepeated;
}

// Adds a cell to a narrow page. The caller has made sure that the page has a free cell and that
// the length is at most kNarrowMost, so that it fits the code byte and cannot be taken for
// kRepeated.
inline void CellStore::pushNarrow(Page& page, std::string_view value) {
    std::uint8_t* group = page.codes + std::size_t{page.nextGroup} * kGroupBytes;
    // The first cell of a group records where the group's texts begin; narrowBegin starts from
    // this value.
    if (page.nextInGroup == 0) std::memcpy(group, &page.bytes, 4);
    if (page.isRepeated(value)) {
        group[4 + page.nextInGroup] = kRepeated;
    } else {
        const std::size_t need = page.bytes + value.size();
        // May throw, but nothing has been counted yet, so the page still holds the same cells.
        if (need > page.room) growText(page, need);
        if (!value.empty()) std::memcpy(page.text + page.bytes, value.data(), value.size());
        page.bytes = static_cast<std::uint32_t>(need);
        group[4 + page.nextInGroup] = static_cast<std::uint8_t>(value.size());
    }
    if (++page.nextInGroup == kGroupCells) {
        page.nextInGroup = 0;
        ++page.nextGroup;
    }
    ++page.count;
    ++size_;
}

void CellStore::push_back(std::string_view value) {
    Page& page = !pages_.empty() && pages_.back().count < kPageCells ? pages_.back() : lastPageWithRoom();
    if (page.narrow()) {
        if (value.size() <= kNarrowMost) {
            pushNarrow(page, value);
            return;
        }
        // One long text turns the whole page wide, and lastPageWithRoom then goes on with wide
        // pages.
        widen(page);
    }
    const std::size_t need = page.bytes + value.size();
    if (need > page.room) growText(page, need);
    if (!value.empty()) std::memcpy(page.text + page.bytes, value.data(), value.size());
    page.bytes = static_cast<std::uint32_t>(need);
    page.ends[page.count++] = page.bytes;
    ++size_;
}

// Adds the same text `count` times, page by page. Where it is the page's repeated text only codes
// are written; a short text that is not goes cell by cell, and a long one turns the page wide.
void CellStore::pushRepeated(std::string_view value, std::size_t count) {
    while (count > 0) {
        Page& page = lastPageWithRoom();
        const std::size_t cells = std::min(count, kPageCells - page.count);
        if (page.narrow()) {
            // A page's first run of a short text makes that text the page's repeated one.
            if (page.repeatedSize == kNoRepeated && cells >= 2 && value.size() <= kRepeatedMost) {
                if (!value.empty()) std::memcpy(page.repeated(), value.data(), value.size());
                page.repeatedSize = static_cast<std::uint8_t>(value.size());
            }
            if (page.isRepeated(value)) {
                for (std::size_t left = cells; left > 0;) {
                    std::uint8_t* group = page.codes + std::size_t{page.nextGroup} * kGroupBytes;
                    if (page.nextInGroup == 0) std::memcpy(group, &page.bytes, 4);
                    // Fills up to the group's end: 20 cells starting at place 9 are written as
                    // runs of 3, 12 and 5, and each newly started group first gets its offset.
                    const std::size_t run = std::min(kGroupCells - page.nextInGroup, left);
                    std::memset(group + 4 + page.nextInGroup, kRepeated, run);
                    page.nextInGroup = static_cast<std::uint8_t>(page.nextInGroup + run);
                    if (page.nextInGroup == kGroupCells) {
                        page.nextInGroup = 0;
                        ++page.nextGroup;
                    }
                    left -= run;
                }
                page.count += static_cast<std::uint32_t>(cells);
                size_ += cells;
                count -= cells;
                continue;
            }
            if (value.size() <= kNarrowMost) {
                for (std::size_t i = 0; i < cells; ++i) pushNarrow(page, value);
                count -= cells;
                continue;
            }
            widen(page);
        }
        // Room for all the cells is made at once. As a page's room stays within 32 bits, `end`
        // cannot wrap in the loop.
        const std::size_t need = page.bytes + cells * value.size();
        if (need > page.room) growText(page, need);
        char* text = page.text + page.bytes;
        std::uint32_t end = page.bytes;
        for (std::size_t i = 0; i < cells; ++i) {
            if (value.size() == 1)
                *text++ = value[0];
            else if (!value.empty()) {
                std::memcpy(text, value.data(), value.size());
                text += value.size();
            }
            end += static_cast<std::uint32_t>(value.size());
            page.ends[page.count++] = end;
        }
        page.bytes = end;
        size_ += cells;
        count -= cells;
    }
}

// Grows with empty cells or cuts off the end. Cutting to 0 also releases the arena, so earlier
// views end there.
void CellStore::resize(std::size_t n) {
    if (n == 0) {
        clear();
        return;
    }
    if (n >= size_) {
        while (size_ < n) {
            Page& page = lastPageWithRoom();
            const std::size_t room = std::min(kPageCells - page.count, n - size_);
            if (page.narrow()) {
                for (std::size_t i = 0; i < room; ++i) pushNarrow(page, {});
                continue;
            }
            // An empty cell ends where the one before it ends, so its end is simply the current
            // byte count.
            std::fill_n(page.ends + page.count, room, page.bytes);
            page.count += static_cast<std::uint32_t>(room);
            size_ += room;
        }
        return;
    }
    // n is at least 1 here. For n = kPageCells + 1 two pages stay and the last keeps 1 cell.
    const std::size_t keepPages = (n + kPageCells - 1) / kPageCells;
    pages_.resize(keepPages);
    Page& last = pages_.back();
    const auto count = static_cast<std::uint32_t>(n - (keepPages - 1) * kPageCells);
    // A sparse page takes no more cells: one that is cut turns wide.
    if (last.sparse && count < last.count) widen(last);
    // The kept texts end where the first dropped cell begins. When nothing is dropped there is no
    // such cell to ask, so bytes stays. This has to come before the old count is overwritten.
    last.bytes = !last.narrow() ? last.ends[count - 1] : count == last.count ? last.bytes : last.narrowBegin(count);
    last.count = count;
    // pushNarrow writes at these places, so they must follow the new count.
    last.nextGroup = static_cast<std::uint16_t>(count / kGroupCells);
    last.nextInGroup = static_cast<std::uint8_t>(count % kGroupCells);
    size_ = n;
}

// Replaces a cell, or adds it when the index lies at or past the end, with empty cells filling any
// gap. A new length shifts the later texts of the page, so earlier views into that page may then
// show other text.
void CellStore::set(std::size_t index, std::string_view value) {
    if (index >= size_) {
        resize(index);
        push_back(value);
        return;
    }
    Page& page = pages_[index >> kPageBits];
    // A narrow page cannot change one length alone: later group offsets depend on it, and a
    // repeated cell has no text of its own to overwrite.
    if (page.narrow()) widen(page);
    const std::size_t slot = index & (kPageCells - 1);
    const std::size_t begin = slot ? page.ends[slot - 1] : 0;
    const std::size_t end = page.ends[slot];
    const std::size_t oldLength = end - begin;
    if (value.size() != oldLength) {
        // A value taken from this very page is copied first: the page's texts move below.
        std::string own;
        if (!value.empty() && value.data() >= page.text && value.data() < page.text + page.bytes) {
            own.assign(value);
            value = own;
        }
        const std::size_t need = page.bytes - oldLength + value.size();
        if (need > page.room) growText(page, need);
        // The tail moves before the value is written, as a longer value would otherwise overwrite
        // its start.
        std::memmove(page.text + begin + value.size(), page.text + end, page.bytes - end);
        // Unsigned arithmetic: adding the difference modulo 2^32 also shortens.
        const auto delta = static_cast<std::uint32_t>(value.size() - oldLength);
        // Going from 5 to 3 bytes adds 4294967294, which wraps round to 2 less.
        for (std::size_t i = slot; i < page.count; ++i) page.ends[i] += delta;
        page.bytes = static_cast<std::uint32_t>(need);
        if (!value.empty()) std::memcpy(page.text + begin, value.data(), value.size());
        return;
    }
    // With equal length nothing shifts. The value may overlap this very cell, hence memmove.
    if (!value.empty()) std::memmove(page.text + begin, value.data(), value.size());
}

// The view points into the store and copies nothing. An index past the end gives an empty one.
std::string_view CellStore::view(std::size_t index) const {
    if (index >= size_) return {};
    const Page& page = pages_[index >> kPageBits];
    const std::size_t slot = index & (kPageCells - 1);
    if (page.narrow()) {
        std::size_t at = slot;
        if (page.sparse) {
            const std::uint64_t bits = page.sparse[slot / 64];
            if (bits >> (slot % 64) & 1) return std::string_view(page.repeated(), page.repeatedSize);
            // The cell's place among the other cells: those in front of its word plus the zero
            // bits below its own. For slot 70, with 10 in front of word 1 and 4 of the 6 lower
            // bits set, that is 10 + 6 - 4 = 12, the first code of the second group.
            at = page.othersBefore(slot / 64) + slot % 64 -
                 static_cast<std::size_t>(__builtin_popcountll(bits & ((std::uint64_t{1} << (slot % 64)) - 1)));
        }
        const std::uint8_t code = page.code(at);
        if (code == kRepeated) return std::string_view(page.repeated(), page.repeatedSize);
        return std::string_view(page.text + page.narrowBegin(at), code);
    }
    const std::size_t begin = slot ? page.ends[slot - 1] : 0;
    return std::string_view(page.text + begin, page.ends[slot] - begin);
}

std::size_t CellStore::memoryBytes() const { return pages_.capacity() * sizeof(Page) + arena_.memoryBytes(); }

// ---------------------------------------------------------------- Dataset

void Dataset::clear() {
    // Without paged, the readers below turn to sData and sRowtag again.
    paged.reset();
    sData.clear();
    sHead.clear();
    stype.clear();
    sRowtag.clear();
    colcount = 0;
    rowcount = 0;
}

// Columns belong before the cells, as colcount decides where a cell lies: index 5 is row 3, column
// 2 with two columns, but row 2, column 3 with three.
void Dataset::AddHead(const std::string& title, std::int64_t type) {
    sHead.push_back(title);
    stype.push_back(type);
    ++colcount;
}

void Dataset::updateRowcount() {
    if (colcount <= 0) {
        rowcount = 0;
        return;
    }
    if (paged) {
        rowcount = static_cast<std::int64_t>(paged->size());
        return;
    }
    // Rounds to the nearest row: with three columns, 7 cells give 2 rows and 8 give 3.
    rowcount =
        static_cast<std::int64_t>(std::llround(static_cast<double>(sData.size()) / static_cast<double>(colcount)));
}

// False means nothing was stored. A column above colcount lands in a later row: with three
// columns, row 1, column 5 is index 4, which is row 2, column 2.
bool Dataset::AddCell(std::string_view value, std::int64_t row, std::int64_t column) {
    if (colcount <= 0 || row < 1 || column < 1) return false;
    // Checked by division before multiplying, so the product below cannot overflow.
    if (row - 1 > 2147483647 / colcount || column > 2147483647) return false;
    std::int64_t index = (row - 1) * colcount + (column - 1);
    if (index >= 2147483647) return false;
    sData.set(static_cast<std::size_t>(index), value);
    updateRowcount();
    return true;
}

std::string_view Dataset::cellView(std::int64_t row, std::int64_t column) const {
    // A column above colcount addresses a cell of a following row, as the row-major layout gives;
    // an index outside the stored cells reads as empty text.
    if (colcount <= 0 || row < 1 || row - 1 > (std::numeric_limits<std::int64_t>::max() / 2) / colcount ||
        column > std::numeric_limits<std::int64_t>::max() / 2 ||
        column < -(std::numeric_limits<std::int64_t>::max() / 2))
        return {};
    std::int64_t index = (row - 1) * colcount + (column - 1);
    // Column 0 of row 1 gives -1 and reads as empty; in a later row it reads the last cell of the
    // row before.
    if (index < 0) return {};
    return cellAt(static_cast<std::size_t>(index));
}

// The index counts from 0. For paged rows it is split: with three columns, 7 is row 2, column 1,
// both from 0.
std::string_view Dataset::cellAt(std::size_t index) const {
    if (!paged) return sData.view(index);
    if (colcount <= 0) return {};
    const auto width = static_cast<std::size_t>(colcount);
    return paged->cell(index / width, index % width);
}

std::size_t Dataset::cellCount() const {
    if (!paged) return sData.size();
    return colcount > 0 ? paged->size() * static_cast<std::size_t>(colcount) : 0;
}

// Rows count from 0 here, but from 1 in cellView.
std::string_view Dataset::tagView(std::size_t row0) const {
    if (!paged) return row0 < sRowtag.size() ? sRowtag.view(row0) : std::string_view();
    return paged->tag(row0);
}

std::size_t Dataset::tagCount() const { return paged ? paged->size() : sRowtag.size(); }

// Titles and column types are not counted.
std::size_t Dataset::memoryBytes() const {
    return sData.memoryBytes() + sRowtag.memoryBytes() + (paged ? paged->memoryBytes() : 0);
}

std::string Dataset::GetCell(std::int64_t row, std::int64_t column) const { return std::string(cellView(row, column)); }

std::int64_t Dataset::GetType(std::int64_t column) const {
    if (column < 1 || column > static_cast<std::int64_t>(stype.size())) return 0;
    return stype[static_cast<std::size_t>(column - 1)];
}

std::string Dataset::GetHead(std::int64_t column) const {
    if (column < 1 || column > static_cast<std::int64_t>(sHead.size())) return {};
    return sHead[static_cast<std::size_t>(column - 1)];
}

// Answers the first matching row, counted from 1, or -1. It looks only as far as rowcount, so that
// has to be up to date.
std::int64_t Dataset::SearchRow(std::string_view value, std::int64_t column) const {
    for (std::int64_t row = 1; row <= rowcount; ++row)
        if (textEquals(cellView(row, column), value)) return row;
    return -1;
}

// Counts from 0, while GetHead, GetType and GetCell count from 1: add 1 before passing the answer
// on.
std::int64_t Dataset::SearchCol(std::string_view title) const {
    for (std::size_t i = 0; i < sHead.size(); ++i)
        if (textEquals(sHead[i], title)) return static_cast<std::int64_t>(i);
    return -1;
}

// Capitals only; any other letter, a small one too, gives text.
std::int64_t Dataset::typeFromLetter(char letter) {
    switch (letter) {
        case 'S': return kTypeText;
        case 'C': return kTypeCode;
        case 'I': return kTypeCount;
        case 'R': return kTypeAmount;
        case 'D': return kTypeDate;
        default: return kTypeText;
    }
}
