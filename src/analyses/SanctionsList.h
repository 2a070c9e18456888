#pragma once
// Builds sanctions.db from OFAC's SDN list in its comma-separated form (sdn.csv, add.csv, alt.csv,
// sdn_comments.csv; see resources/NOTICE) and a one-line LIST_DATE file with the list's date.
//
// Tables: SanctionEntity, SanctionAlias, SanctionAddress, SanctionIdentification and
// SanctionSearchName (every name and alias, strong and weak, with its normal form: the weak ones are
// the remark's a.k.a. 'NAME', and its f.k.a. and n.k.a. names, formerly or now known by; a person
// written "LAST, First" also as "First LAST"). Fields OFAC does not publish stay empty (NULL).
// A record with broken quoting or the wrong number of fields stops the build with the file and
// line in the message; nothing is written then.

#include <filesystem>

namespace Dunmere {

void buildSanctionsDb(const std::filesystem::path& sourceFolder, const std::filesystem::path& outFile);

}  // namespace Dunmere
