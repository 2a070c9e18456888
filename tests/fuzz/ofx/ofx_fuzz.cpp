// libFuzzer target of the OFX reader.
#include "../camt/FuzzHarness.h"
#include "readers/ofx/ReadOFX10.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = fuzzharness::prepare(data, size, "fuzz.ofx", "11");
    // Must write to the database check() opens: its row count is compared with iDETAILcount, also
    // when both are 0.
    ReadOFX10(file, fuzzharness::database());
    fuzzharness::check();
    return 0;
}
