#pragma once
// The result cache: finished result tables kept in table DatasetCacheJSON of the data database, one
// row per cache name, each table as one JSON text. Written and read as a stream (no JSON tree of a
// whole table in memory); a load reads the stored text in pieces straight into the table, so it holds
// about the table alone, never the whole text beside it. Failures are answered by the result alone (no
// message, nothing thrown).

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "store/DataDb.h"
#include "store/Dataset.h"

namespace DatasetCACHE {

// Cache names used by the menu handlers.
inline constexpr const char* kZOEKT = "ZOEKT";
inline constexpr const char* kZOEKTD = "ZOEKTD";
inline constexpr const char* kSANCTIEPNM = "SANCTIEPNM";

// True when an entry of that name exists. A name that is empty after trimming answers false.
bool DatasetCacheJSONExists(const std::string& cacheName,
                            const std::filesystem::path& fDatabase = CAMTMT940::dataDbPath());

// The cached table, or nullptr (no entry, empty or damaged document, a document whose rowcount does
// not match its cells, any error).
std::shared_ptr<Dataset> LoadDatasetFromCacheAsJSON(const std::string& cacheName,
                                                    const std::filesystem::path& fDatabase = CAMTMT940::dataDbPath());

// Stores the table under the name (replacing an entry of that name); true when the row was written.
bool SaveDatasetToCacheAsJSON(const std::shared_ptr<Dataset>& table, const std::string& cacheName,
                              const std::string& sourceFile, const std::string& companyIdent,
                              const std::string& fiscalYear,
                              const std::filesystem::path& fDatabase = CAMTMT940::dataDbPath());

// Drops the whole cache table; true when it was dropped (false when there was none).
bool DatasetCacheDelete(const std::filesystem::path& fDatabase = CAMTMT940::dataDbPath());
// Whether the data database holds the cache table. A file that is there but cannot be read counts
// as holding one: it cannot be told empty. No file: false.
bool DatasetCachePresent(const std::filesystem::path& fDatabase = CAMTMT940::dataDbPath());

// Removes the entries of these names (the others stay); true when the statement ran. False, and
// nothing changed, when the data database or the cache table is missing.
bool DatasetCacheRemove(std::initializer_list<const char*> cacheNames,
                        const std::filesystem::path& fDatabase = CAMTMT940::dataDbPath());

// The JSON form of a table, and back (used by the functions above; exposed for tests).
// toJson answers false when the table is inconsistent (fewer cells than rowcount x colcount, or
// fewer heads or type codes than colcount).
bool datasetToJson(const Dataset& table, std::string& out);
std::shared_ptr<Dataset> datasetFromJson(std::string_view text);

}  // namespace DatasetCACHE
