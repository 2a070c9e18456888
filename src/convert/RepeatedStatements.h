#pragma once
// What one import batch read more than once. A statement that comes twice (in two files, or twice
// in one) is stored twice, and every analysis then counts its entries twice: after the files of a
// batch are read, the batch says so, and stores everything as read.
//
//   - A file that is byte for byte the same as an earlier file of the batch: one text naming both.
//   - A statement read more than once: the same fingerprint (readers/shared/StatementFingerprint.h), taken by
//     the readers while they stored it, so no row is read again here: the same format and names
//     (account, number, sequence number, the creation time of an intraday report or notification)
//     and the same content (currency, every entry's side, amount, booking date, own reference and
//     counterparty in order, the opening and closing balances). Also a final statement read in two
//     formats, the same in what both carry (readers/shared/StatementFingerprint.h), and a statement of one page
//     that is a page of a statement of several, read elsewhere in the batch (a page given again). One text naming it, how often and the files; a statement with a closing
//     balance is named by its closing date, a report without one (an MT942, a camt.052 report, a
//     camt.054 notification) by its creation time or, without one, its first and last booking date.
//     A statement repeated only because its whole file was repeated is told once, as the repeated
//     file. The pages of one statement, reports of one number at other times, statements of one
//     identification with other entries or balances, entries alike within one statement and
//     transactions alike but for their reference or counterparty are no statement read twice, and a
//     statement that holds nothing (no entry, no closing balance) is never told.

#include <filesystem>
#include <string>
#include <vector>

#include "readers/shared/StatementFingerprint.h"

namespace importexport {

// The texts (user's language) for the statements the batch read (their prints, in the order read) and
// the files read, in batch order. Files that cannot be opened are compared with nothing.
std::vector<std::string> repeatedInBatch(const std::vector<stmtprint::Print>& prints,
                                         const std::vector<std::filesystem::path>& filesRead);

// The texts (user's language) for the pages of a statement that a file of the batch left open (its
// last page there not the statement's last) when no file of the batch holds the next page
// (readers/shared/StatementFingerprint.h: the pages' edges). Pages of one statement in several files of a batch
// are one statement: the set complete across the files says nothing.
std::vector<std::string> pagesMissingInBatch(const std::vector<stmtprint::PageEdge>& leftOpen,
                                             const std::vector<stmtprint::PageEdge>& pagesRead);

// Whether two files hold the same bytes (both readable regular files of the same size).
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace importexport
