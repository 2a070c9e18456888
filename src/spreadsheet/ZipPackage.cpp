/*
 * Writes a zip archive through libzip. The add calls only queue entries; compressing, reading
 * source files and writing the target all happen in close(). After close(), whether it succeeded
 * or threw, archive_ is null, so a further add or close throws ZipFailure. A cancel check has to
 * be set before close(), the only step that asks it.
 */
#include "spreadsheet/ZipPackage.h"

#include <zip.h>

namespace {

// zlib's own default level. libzip's default (level 0) deflates at level 9, which takes about twice
// as long for a few per cent less on the large content documents.
constexpr zip_uint32_t kDeflateLevel = 6;

std::string errorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// libzip calls this during zip_close; a result other than 0 stops the writing. An empty function
// counts as "go on".
int cancelCallback(zip_t*, void* state) {
    const auto* check = static_cast<const std::function<bool()>*>(state);
    return (*check && (*check)()) ? 1 : 0;
}

}  // namespace

ZipPackage::ZipPackage(const std::filesystem::path& target) : target_(target) {
    int code = 0;
    // Starts with no entries even when the target exists; the file on disk is replaced only when
    // zip_close succeeds.
    archive_ = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive_) throw ZipFailure(target.string() + ": " + errorText(code));
}

ZipPackage::~ZipPackage() {
    // A package that was never closed is dropped without writing its entries.
    if (archive_) zip_discard(archive_);
}

void ZipPackage::fail(const std::string& what) {
    throw ZipFailure(what + ": " + (archive_ ? zip_strerror(archive_) : "archive closed"));
}

void ZipPackage::setCompression(long long index, Compression compression, std::string_view name) {
    const zip_int32_t method = compression == Compression::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    const zip_uint32_t level = compression == Compression::Stored ? 0 : kDeflateLevel;
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), method, level) != 0)
        fail(std::string(name));
}

void ZipPackage::addFolder(std::string_view name) {
    if (!archive_) throw ZipFailure("archive closed");
    const std::string entry(name);
    if (zip_dir_add(archive_, entry.c_str(), 0) < 0) fail(entry + "/");
}

void ZipPackage::addText(std::string_view name, std::string text, Compression compression) {
    if (!archive_) throw ZipFailure("archive closed");
    const std::string entry(name);
    // libzip reads the buffer only in close(), and the 0 below leaves its ownership here. The
    // string must therefore stay alive and at the same address in texts_ until then.
    const std::string& kept = texts_.emplace_back(std::move(text));
    zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
    if (!source) fail(entry);
    const zip_int64_t index = zip_file_add(archive_, entry.c_str(), source, 0);
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds; after a failure it is still
        // ours to free.
        zip_source_free(source);
        fail(entry);
    }
    setCompression(index, compression, entry);
}

void ZipPackage::addFile(std::string_view name, const std::filesystem::path& file, Compression compression) {
    if (!archive_) throw ZipFailure("archive closed");
    const std::string entry(name);
    // Start 0 and length -1 take the whole file. Its data is read in close(), so the file must
    // remain in place until then.
    zip_source_t* source = zip_source_file(archive_, file.c_str(), 0, -1);
    if (!source) fail(file.string());
    const zip_int64_t index = zip_file_add(archive_, entry.c_str(), source, 0);
    if (index < 0) {
        zip_source_free(source);
        fail(entry);
    }
    setCompression(index, compression, entry);
}

void ZipPackage::setCancelCheck(std::function<bool()> cancelled) {
    cancelled_ = std::move(cancelled);
    // libzip keeps the address of cancelled_, so the package must stay where it is in memory while
    // the archive is open.
    if (archive_) zip_register_cancel_callback_with_state(archive_, &cancelCallback, nullptr, &cancelled_);
}

void ZipPackage::close() {
    if (!archive_) throw ZipFailure("archive closed");
    if (zip_close(archive_) == 0) {
        // A successful zip_close has freed the archive, so the destructor must not discard it
        // again.
        archive_ = nullptr;
        texts_.clear();
        return;
    }
    // A failed zip_close leaves the archive allocated. The error code and message belong to it and
    // must be read before zip_discard.
    const bool stopped = zip_error_code_zip(zip_get_error(archive_)) == ZIP_ER_CANCELLED;
    const std::string message = target_.string() + ": " + zip_strerror(archive_);
    zip_discard(archive_);
    archive_ = nullptr;
    texts_.clear();
    if (stopped) throw ZipCancelled();
    throw ZipFailure(message);
}
