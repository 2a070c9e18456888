// libFuzzer target of the pain.001 and pain.008 readers. The first byte chooses the reader (lowest
// bit) and the piece size the file is parsed in, so that piece borders fall everywhere.
#include "../camt/FuzzHarness.h"
#include "readers/pain/SepaPain001.h"
#include "readers/pain/SepaPain008.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool directDebit = data[0] & 1;
    const std::size_t piece = 1 + (data[0] >> 1) % 64;
    auto file = fuzzharness::prepare(data + 1, size - 1, "fuzz.xml", directDebit ? "51" : "50");
    CAMTMT940::fDATAdb = fuzzharness::database();
    if (directDebit) {
        SepaPain008 r;
        r.fSEPAfile = file;
        r.pieceSize = piece;
        r.Read();
        if (!r.BATCHES.empty() || !r.TRANSACTIONS.empty()) __builtin_trap();
    } else {
        SepaPain001 r;
        r.fSEPAfile = file;
        r.pieceSize = piece;
        r.Read();
        if (!r.BATCHES.empty() || !r.TRANSACTIONS.empty()) __builtin_trap();
    }
    fuzzharness::check();
    return 0;
}
