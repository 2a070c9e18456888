/*
 * Builds zip archives through libzip's function table and reads finished ones back to judge
 * whether they are whole. A package opens its archive on construction and gathers entries; their
 * data is read, compressed and written in close(). Until then libzip holds pointers into the
 * package's texts and cancel function, so both must outlive that call. After close(), whether it
 * succeeded or failed, archive_ is null and adding or closing again throws ZipFailure.
 */
#include "writers/ZipPackage.h"

#include <string>
#include <vector>

#include "core/ZipLibrary.h"
#include "writers/ExportKernel.h"

namespace {

// zlib's own default level. libzip's default (level 0) deflates at level 9, which takes about twice
// as long for a few per cent less on the large content documents.
constexpr zip_uint32_t kDeflateLevel = 6;

std::string errorText(const ziplib::Functions& z, int code) {
    zip_error_t error;
    z.zip_error_init_with_code(&error, code);
    // The message belongs to the error object, so it is copied before zip_error_fini releases it.
    std::string text = z.zip_error_strerror(&error);
    z.zip_error_fini(&error);
    return text;
}

// libzip stops the close on a nonzero answer; an empty function counts as "go on".
int cancelCallback(zip_t*, void* state) {
    const auto* check = static_cast<const std::function<bool()>*>(state);
    return (*check && (*check)()) ? 1 : 0;
}

// The name of the root element of an XML text that begins with `head` (after its declaration,
// comments and processing instructions); empty when none is found there.
std::string rootName(std::string_view head) {
    std::size_t at = 0;
    while ((at = head.find('<', at)) != std::string_view::npos) {
        // In "<?xml ...?><worksheet xmlns=...>" the first "<" is skipped because "?" follows it,
        // and the second gives "worksheet".
        if (at + 1 < head.size() && (head[at + 1] == '?' || head[at + 1] == '!')) {
            ++at;
            continue;
        }
        const std::size_t end = head.find_first_of(" \t\r\n/>", at + 1);
        // The name runs past the end of head, so it can't be known whole; the empty answer makes
        // the caller's closing-tag test fail.
        if (end == std::string_view::npos) return {};
        return std::string(head.substr(at + 1, end - at - 1));
    }
    return {};
}

bool endsWithClosingTag(std::string_view tail, const std::string& root) {
    while (!tail.empty() && (tail.back() == ' ' || tail.back() == '\n' || tail.back() == '\r' || tail.back() == '\t'))
        tail.remove_suffix(1);
    // For root "worksheet" the text must end with the 12 characters "</worksheet>", once trailing
    // white space is dropped.
    const std::string closing = "</" + root + ">";
    return !root.empty() && tail.size() >= closing.size() && tail.substr(tail.size() - closing.size()) == closing;
}

// Reads one entry to its end (libzip compares the checksum at the end); for an XML part also
// checks that it ends with its root's closing tag.
bool entryComplete(const ziplib::Functions& z, zip_t* archive, zip_uint64_t index) {
    const char* name = z.zip_get_name(archive, index, 0);
    if (!name) return false;
    const std::string_view entry(name);
    // A folder entry has no content to read.
    if (!entry.empty() && entry.back() == '/') return true;
    const bool xml = entry.ends_with(".xml") || entry.ends_with(".rels");
    zip_file_t* file = z.zip_fopen_index(archive, index, 0);
    if (!file) return false;
    std::string head, tail;
    std::vector<char> block(1 << 16);
    bool ok = true;
    for (;;) {
        // A negative count is a read error, which includes a checksum that doesn't match at the
        // end of the data; 0 is the normal end.
        const zip_int64_t n = z.zip_fread(file, block.data(), block.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        const std::string_view got(block.data(), static_cast<std::size_t>(n));
        // Only the first 4096 and last 256 bytes are kept, so memory stays small for large parts.
        // A full block of 65536 bytes fills head and is then cut to its last 256 in tail. As tail
        // carries over between blocks, a closing tag split across two of them is still found.
        if (head.size() < 4096) head.append(got.substr(0, 4096 - head.size()));
        tail.append(got);
        if (tail.size() > 256) tail.erase(0, tail.size() - 256);
    }
    if (z.zip_fclose(file) != 0) ok = false;
    return ok && (!xml || endsWithClosingTag(tail, rootName(head)));
}

}  // namespace

const ziplib::Functions& packageLibrary() {
    const ziplib::Library& lib = ziplib::loader().library();
    if (!lib.functions)
        throw exportkernel::WriteFailure(exportkernel::WriteFailure::Explained{}, 0,
                                         lazylib::unavailableReason(lib.name, lib.failure));
    return *lib.functions;
}

bool archiveComplete(const std::filesystem::path& file) {
    const ziplib::Functions& z = packageLibrary();
    int code = 0;
    // ZIP_CHECKCONS makes the open itself fail when the archive's directory and entry headers
    // disagree.
    zip_t* archive = z.zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) return false;
    const zip_int64_t entries = z.zip_get_num_entries(archive, 0);
    // An archive without entries counts as incomplete, as does a failed count (-1).
    bool ok = entries > 0;
    for (zip_int64_t i = 0; ok && i < entries; ++i) ok = entryComplete(z, archive, static_cast<zip_uint64_t>(i));
    z.zip_discard(archive);
    return ok;
}

ZipPackage::ZipPackage(const std::filesystem::path& target) : lib_(&packageLibrary()), target_(target) {
    int code = 0;
    // ZIP_TRUNCATE ignores what an existing archive holds; the file itself is replaced only in
    // close().
    archive_ = lib_->zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive_) throw ZipFailure(target.string() + ": " + errorText(*lib_, code));
}

ZipPackage::~ZipPackage() {
    // Null after close(), so the archive is not released twice.
    if (archive_) lib_->zip_discard(archive_);
}

void ZipPackage::fail(const std::string& what) {
    throw ZipFailure(what + ": " + (archive_ ? lib_->zip_strerror(archive_) : "archive closed"));
}

void ZipPackage::setCompression(long long index, Compression compression, std::string_view name) {
    const zip_int32_t method = compression == Compression::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    // The level only matters for deflate; stored entries pass 0.
    const zip_uint32_t level = compression == Compression::Stored ? 0 : kDeflateLevel;
    if (lib_->zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), method, level) != 0)
        fail(std::string(name));
}

void ZipPackage::addFolder(std::string_view name) {
    if (!archive_) throw ZipFailure("archive closed");
    const std::string entry(name);
    if (lib_->zip_dir_add(archive_, entry.c_str(), 0) < 0) fail(entry + "/");
}

void ZipPackage::addText(std::string_view name, std::string text, Compression compression) {
    if (!archive_) throw ZipFailure("archive closed");
    const std::string entry(name);
    // libzip reads these bytes only at close. A std::list never moves its elements, so the pointer
    // stays valid as more texts are added.
    const std::string& kept = texts_.emplace_back(std::move(text));
    zip_source_t* source = lib_->zip_source_buffer(archive_, kept.data(), kept.size(), 0);
    if (!source) fail(entry);
    const zip_int64_t index = lib_->zip_file_add(archive_, entry.c_str(), source, 0);
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds; after a failure it must be
        // freed here.
        lib_->zip_source_free(source);
        fail(entry);
    }
    setCompression(index, compression, entry);
}

void ZipPackage::addFile(std::string_view name, const std::filesystem::path& file, Compression compression) {
    if (!archive_) throw ZipFailure("archive closed");
    const std::string entry(name);
    // Start 0 and length -1 take the whole file.
    zip_source_t* source = lib_->zip_source_file(archive_, file.c_str(), 0, -1);
    if (!source) fail(file.string());
    const zip_int64_t index = lib_->zip_file_add(archive_, entry.c_str(), source, 0);
    if (index < 0) {
        lib_->zip_source_free(source);
        fail(entry);
    }
    setCompression(index, compression, entry);
}

void ZipPackage::setCancelCheck(std::function<bool()> cancelled) {
    cancelled_ = std::move(cancelled);
    // libzip gets the address of the member, not a copy, which holds because a package can't be
    // copied or moved.
    if (archive_) lib_->zip_register_cancel_callback_with_state(archive_, &cancelCallback, nullptr, &cancelled_);
}

void ZipPackage::close() {
    if (!archive_) throw ZipFailure("archive closed");
    // A failed zip_close leaves the archive open, so its error can still be read and it must be
    // discarded below.
    if (lib_->zip_close(archive_) == 0) {
        archive_ = nullptr;
        texts_.clear();
        return;
    }
    // Everything needed from the error is taken before zip_discard, which frees the archive that
    // owns it.
    zip_error_t* error = lib_->zip_get_error(archive_);
    const bool stopped = lib_->zip_error_code_zip(error) == ZIP_ER_CANCELLED;
    // The system's number is kept only for errors of type ZIP_ET_SYS, such as ENOSPC on a full
    // disk; others give 0.
    const int systemError = lib_->zip_error_system_type(error) == ZIP_ET_SYS ? lib_->zip_error_code_system(error) : 0;
    const std::string message = target_.string() + ": " + lib_->zip_strerror(archive_);
    lib_->zip_discard(archive_);
    archive_ = nullptr;
    texts_.clear();
    if (stopped) throw ZipCancelled();
    throw ZipFailure(message, systemError);
}
