#include "convert/BatchFacts.h"

#include <memory>
#include <optional>

#include "convert/FileKinds.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Text.h"
#include "store/DataSetChange.h"
#include "store/StoredRowFacts.h"

namespace CAMTMT940 {

std::string sFileTypeName(std::string_view code) {
    const filekinds::FileKind* kind = filekinds::byCode(code);
    return kind ? kind->formatName : "";
}

std::string sFileKindName(std::string_view code) {
    const filekinds::FileKind* kind = filekinds::byCode(code);
    return kind ? kind->kindName : "";
}

namespace {

// The summary facts, written and queried on one connection.
void writeFacts(Db& db, const StoredRowFacts::Tally* stored) {
    const std::string type = sBANKtype.get();
    auto set = [&db](const char* key, const std::string& value) { SetBANKalgemeen(db, key, value); };

    set("FileCount", std::to_string(iFileCount.load()));

    const filekinds::FileKind* kind = filekinds::byCode(type);
    std::string accounts = join(sIBANread.get(), " | ");
    if (kind && kind->paymentFile) accounts = kind->formatName;
    set("IBAN", accounts);
    set("transactions", std::to_string(iDETAILcount.load()));
    set("Type", "B");
    // A batch whose last file was not recognised keeps the accounts text as its type name.
    std::string typeName = sFileTypeName(type);
    set("FileType", typeName.empty() ? accounts : typeName);
    set("Progversion", DECLenFUNCT::sProgvers);

    // The facts that describe the rows, derived as after any later change of the data set.
    DataSetChange::writeRowFacts(db, DataSetChange::FactWrite::All, stored);
}

}  // namespace

void GeneriekeData(const std::filesystem::path& fDatabase, Durability durability) {
    // What a reader tallied while it stored the rows spares reading them again.
    const std::optional<StoredRowFacts::Tally> stored = StoredRowFacts::take(fDatabase);
    if (!std::filesystem::exists(fDatabase)) return;
    std::unique_ptr<Db> db;
    try {
        db = std::make_unique<Db>(fDatabase.string(), std::string(), OpenMode::ReadWrite);
        if (durability == Durability::WithBuild) prepareImportConnection(*db);
    } catch (const DbError&) {
        return;
    }
    // All facts of the batch in one transaction: one commit, not one per fact. A summary query
    // that fails still keeps the facts written before it.
    Transaction tx(*db);
    try {
        writeFacts(*db, stored ? &*stored : nullptr);
    } catch (const DbError&) {
        // A write the system refused has taken the transaction back already; its commit then
        // fails too, and the first failure is the one to tell.
        try {
            tx.commit();
        } catch (const DbError&) {
        }
        throw;
    }
    tx.commit();
}

}  // namespace CAMTMT940
