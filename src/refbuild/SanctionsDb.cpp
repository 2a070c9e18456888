// sanctions.db: OFAC's SDN list from resources/sanctions/.

#include "analyses/SanctionsList.h"
#include "refbuild/Registry.h"

namespace {

void buildSanctions(const std::filesystem::path& resourcesDir, const std::filesystem::path& outFile) {
    Dunmere::buildSanctionsDb(resourcesDir / "sanctions", outFile);
}

}  // namespace

KV_REFBUILDER("sanctions.db", buildSanctions);
