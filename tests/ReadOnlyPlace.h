#pragma once
// For a test of a file or folder that may only be read. Its mode loses its write bits; a superuser,
// who writes whatever the mode says, gets the file system's immutable flag on it as well (where the
// file system and the process's rights allow: otherwise ok() is false and the test skips). Both are
// undone when the object goes, so the test's folder can be removed.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace kvtest {

class ReadOnlyPlace {
public:
    explicit ReadOnlyPlace(std::filesystem::path place) : place_(std::move(place)) {
        std::error_code ec;
        mode_ = std::filesystem::status(place_, ec).permissions();
        if (ec) return;
        std::filesystem::permissions(place_, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                 std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove, ec);
        if (ec) return;
        ok_ = ::geteuid() != 0 || immutable(true);
    }
    ~ReadOnlyPlace() {
        if (flagged_) immutable(false);
        std::error_code ec;
        std::filesystem::permissions(place_, mode_, ec);
    }
    ReadOnlyPlace(const ReadOnlyPlace&) = delete;
    ReadOnlyPlace& operator=(const ReadOnlyPlace&) = delete;

    bool ok() const { return ok_; }

private:
    bool immutable(bool on) {
        const int fd = ::open(place_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        if (on) flagged_ = done;
        return done;
    }

    std::filesystem::path place_;
    std::filesystem::perms mode_ = std::filesystem::perms::unknown;
    bool ok_ = false;
    bool flagged_ = false;
};

}  // namespace kvtest
