/*
 * Turns an operating system error into a text for the user. lineOf groups errno values under one
 * line number, fromErrno fetches that line in the interface language and adds the system's
 * wording, and fromCode sends errno-based codes down the same path.
 */
#include "core/SystemReason.h"

#include <cerrno>

#include "core/Language.h"

namespace sysreason {

namespace {

// The lines of the reason list, in the order of its text.
enum Line {
    // Each value is the zero-based number of a line in kReasons, so the two must change together:
    // a reason put into one alone shifts those after it. kOther belongs to the last line, the only
    // one with a place for the error number.
    kNotFound, kNoAccess, kDiskFull, kExists, kIsFolder, kNotFolder, kReadOnly, kNameTooLong, kBusy, kDiskError,
    kTooManyFiles, kNotEmpty, kNoMemory, kOtherDisk, kOther
};
constexpr const char* kReasons =
    "het bestand of de map bestaat niet\ngeen toegang\nde schijf is vol\nhet bestand bestaat al\n"
    "dit is een map, geen bestand\neen deel van het pad is geen map\nde schijf is alleen-lezen\n"
    "de naam is te lang\nhet bestand is in gebruik\nlees- of schrijffout van de schijf\n"
    "te veel geopende bestanden\nde map is niet leeg\nonvoldoende geheugen\n"
    "verplaatsen naar een andere schijf is niet mogelijk\nsysteemfout %1";

Line lineOf(int error) {
    switch (error) {
        case ENOENT: return kNotFound;
        case EACCES:
        case EPERM: return kNoAccess;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kDiskFull;  // a file-size limit: no more room for this file
        case EEXIST: return kExists;
        case EISDIR: return kIsFolder;
        case ENOTDIR: return kNotFolder;
        case EROFS: return kReadOnly;
        case ENAMETOOLONG: return kNameTooLong;
        case EBUSY:
        case ETXTBSY: return kBusy;
        case EIO: return kDiskError;
        case EMFILE:
        case ENFILE: return kTooManyFiles;
        case ENOTEMPTY: return kNotEmpty;
        case ENOMEM: return kNoMemory;
        case EXDEV: return kOtherDisk;
        default: return kOther;
    }
}

}  // namespace

std::string fromErrno(int error) {
    if (error == 0) return {};
    const std::string own = tekstRegel(TextId::TheFileOrFolder, lineOf(error), kReasons, {std::to_string(error)});
    // std::generic_category's message is the system's wording (and safe on any thread, unlike strerror).
    const std::string system = std::generic_category().message(error);
    return system.empty() ? own : own + " (" + system + ")";
}

std::string fromCode(const std::error_code& code) {
    if (!code) return {};
    // On POSIX systems the system category holds errno values too. A number from another category
    // could equal an errno value by chance and would then get the wrong reason.
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        return fromErrno(code.value());
    return code.message();
}

}  // namespace sysreason
