// libFuzzer target of the CAMT reader. The first byte chooses the piece size, so that piece borders
// fall everywhere; the option that removes special characters is switched by its lowest bit.
#include "FuzzHarness.h"
#include "readers/camt/CamtEventReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const bool deleteSpecial = data[0] & 0x80;
    auto file = fuzzharness::prepare(data + 1, size - 1, "fuzz.xml", "10");
    CAMTMT940::bDeleteSpecial = deleteSpecial;
    camtreader::readCamtFile(file, fuzzharness::database(), piece);
    fuzzharness::check();
    return 0;
}
