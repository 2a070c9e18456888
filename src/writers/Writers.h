#pragma once
#include <cstdint>

// Statement writers. Each takes its target from CAMTMT940::fBankFiles[0], reads data.sqlite in
// DECLenFUNCT::fappDATA, reports problems through the error report and sets CAMTMT940::bBANKklaar
// when it has finished. Never throws. What the writers share (text, amounts, dates, the output
// file, the run frame and the statement reader) is in writers/ExportKernel.h.
void WriteCAMT053(std::int64_t iBankProfile);
void WriteMT940(std::int64_t iBankProfile);
void WriteCODA();
void WriteOFX();
void WriteHTML();
void WriteExcel();
// Whether the writer of an export kind (a type code of convert/FileKinds.h) has been built.
bool writerAvailable(const char* exportCode);
