// libFuzzer target of the JSON reader.
#include "../camt/FuzzHarness.h"
#include "readers/json/ReadJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Must come before the reader: it empties both tables and clears bBANKklaar, so check() judges
    // this input alone.
    auto file = fuzzharness::prepare(data, size, "fuzz.json", "40");
    ReadJSON(file, fuzzharness::database());
    fuzzharness::check();
    return 0;
}
