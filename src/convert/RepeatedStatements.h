#pragma once
// What one import batch read more than once. A statement that comes twice (in two files, or twice
// in one) is stored twice, and every analysis then counts its entries twice: after the files of a
// batch are read, the batch says so, and stores everything as read.
//
//   - A file that is byte for byte the same as an earlier file of the batch: one text naming both.
//   - A statement of which the batch stored more than one closing balance ("CLBD" in Balansen) for
//     the same account, statement number and closing date: one text naming it, how often and the
//     files. A statement without a number or a closing date is never taken for another. A statement
//     repeated only because its whole file was repeated is told once, as the repeated file.
//   - A statement without a closing balance (an MT942, a camt.052 report, a camt.054 notification)
//     of which the batch stored more than one copy: the same account, number, sequence number and
//     creation time (StmtCreDtTm) with the same entries, also twice in a row in one file; told in the
//     same form, naming the creation time (or, without one, the first and last booking date). The
//     same number with other entries, or at another time, is another report. A report whose entries
//     are themselves one block of entries given twice over cannot be told from that report given
//     twice, and is told so.

#include <filesystem>
#include <string>
#include <vector>

namespace importexport {

// The texts (user's language) for the files read, in batch order, into the data database dataDb.
// Files that cannot be opened are compared with nothing; a data database that cannot be read gives
// no statement texts.
std::vector<std::string> repeatedInBatch(const std::filesystem::path& dataDb,
                                         const std::vector<std::filesystem::path>& filesRead);

// Whether two files hold the same bytes (both readable regular files of the same size).
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace importexport
