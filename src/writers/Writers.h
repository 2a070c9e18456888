#pragma once
#include <cstdint>
#include <string>

// Statement writers. Each takes its target from CAMTMT940::fBankFiles[0], reads data.sqlite in
// DECLenFUNCT::fappDATA, reports problems through the error report and sets CAMTMT940::bBANKklaar
// when it has finished. Never throws. What the writers share (text, amounts, dates, the output
// file, the run frame and the statement reader) is in writers/ExportKernel.h.
void WriteCAMT053(std::int64_t iBankProfile);
void WriteMT940(std::int64_t iBankProfile);
void WriteCODA();
void WriteOFX();
void WriteHTML();
// The separators of the user's number settings for the amounts of the XHTML report (the writers
// link no toolkit; the window layer hands them in). Default "," and ".".
void setReportNumberSigns(const std::string& thousands, const std::string& decimal);
// An amount as the report shows it ("-##,###,##0.00" with the report's separators).
std::string reportAmount(double value);
void WriteExcel();
