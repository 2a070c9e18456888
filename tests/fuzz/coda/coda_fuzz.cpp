// libFuzzer target of the CODA reader.
#include "../camt/FuzzHarness.h"
#include "readers/coda/ReadCODA.h"

// No byte is taken off as a switch, so size 0 also runs, as an empty file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = fuzzharness::prepare(data, size, "fuzz.cod", "30");
    ReadCODA(file, fuzzharness::database());
    fuzzharness::check();
    return 0;
}
