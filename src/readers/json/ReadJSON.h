#pragma once
#include <filesystem>

#include "core/RunReport.h"

// Reads fFile into the data database fDatabase (which holds the tables of a fresh data set).
// Reports problems through the error report or CAMTMT940::sERROR, raises the batch counters and sets
// CAMTMT940::bBANKklaar when it has finished with the file. Never throws. Answers what this run
// reported (core/RunReport.h).
RunReport ReadJSON(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase);
