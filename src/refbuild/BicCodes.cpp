// biccodes.db: Dutch and Belgian bank codes with their BICs and names, from resources/bank_bic_nl_be.csv.

#include "refbuild/Registry.h"
#include "store/BICloader.h"

namespace {

void buildBicCodes(const std::filesystem::path& resourcesDir, const std::filesystem::path& outFile) {
    BICloader::buildBicCodesDb(resourcesDir / "bank_bic_nl_be.csv", outFile);
}

}  // namespace

KV_REFBUILDER("biccodes.db", buildBicCodes);
