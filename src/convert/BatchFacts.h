#pragma once
// The data-set facts that depend on the kind of the files read: the summary facts of an import batch
// and the kind and FileType names of a type code, all taken from the file-kind table.

#include <filesystem>
#include <string>
#include <string_view>

#include "store/DataDb.h"

namespace CAMTMT940 {

// Derives and stores the summary facts at the end of an import batch that wrote rows, from
// CAMTMT940::iFileCount, sIBANread, iDETAILcount, sBANKtype and DECLenFUNCT::sProgvers, and from the
// Transactions table. A payment file's kind stores its FileType name as the fact IBAN. A database
// error of the summary queries throws DbError (facts written before it stay). For the file of a
// build, the facts go to disk with the whole file when the build is put in place.
void GeneriekeData(const std::filesystem::path& fDatabase = dataDbPath(),
                   Durability durability = Durability::EachCommit);

// "FileType" name of a type code (the table's formatName); empty for an unknown or export-only code.
std::string sFileTypeName(std::string_view typeCode);
// Kind of a recognised file in the per-file facts ("FILE000" ...) (the table's kindName); empty for
// an unknown or export-only code.
std::string sFileKindName(std::string_view typeCode);

}  // namespace CAMTMT940
