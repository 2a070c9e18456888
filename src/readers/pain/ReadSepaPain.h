#pragma once
#include <filesystem>
#include <string>

#include "core/RunReport.h"

// Reads a payment-initiation file of type code kindcode::kPain001 (pain.001) or kPain008 (pain.008)
// into the data database CAMTMT940::fDATAdb, as the import worker calls it: a new reader object per
// file. Any other code only sets the done flag. Never throws. Answers what this run reported: also
// each payment block, and the whole file, whose payments stored differ from the number of payments
// (NbOfTxs) or the control sum (CtrlSum) it states.
RunReport ReadSepaPain(const std::filesystem::path& file, const std::string& typeCode);
