#pragma once
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/RunReport.h"

// Reads fFile into the data database fDatabase (which holds the tables of a fresh data set).
// Reports problems through the error report or CAMTMT940::sERROR, raises the batch counters and sets
// CAMTMT940::bBANKklaar when it has finished with the file. Never throws. Answers what this run
// reported (core/RunReport.h).
RunReport ReadOFX10(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase);

namespace ofxreader {

// One line of an OFX 1.x file cut into one piece per element: a piece begins at every tag ("<NAME>"
// or "</NAME>": capitals, digits, "." and "_", beginning with a capital), except the closing tag right after a leaf's
// value, which stays with it ("<NAME>Bakker </NAME>"). Nothing is left out or changed: the pieces, joined, are the
// line. A line of one element is one piece.
std::vector<std::string_view> splitElements(std::string_view line);

}  // namespace ofxreader
