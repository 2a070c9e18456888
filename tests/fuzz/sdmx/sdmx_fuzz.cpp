// libFuzzer target of the exchange-rate answer parser: any body must give a series of positive
// finite rates or none, never a crash.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "currency/ECBfunctions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto rates = ECBfunctions::GetExchangeRatesFromXML(body);
    if (rates)
        for (const auto& [date, rate] : *rates)
            if (!(rate > 0) || !std::isfinite(rate)) std::abort();
    return 0;
}
