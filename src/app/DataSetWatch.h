#pragma once
// Notices that the data set the main window shows was replaced by another program: a second window
// program or a command-line conversion working on the same data folder puts its own data.sqlite in
// place by a rename, which gives the file another identity (device and inode). The main window
// remembers the identity whenever it reads the data set (its status line); the watch compares it
// once a second and when the window becomes active, and on a difference calls `replaced`, which
// refreshes as after a restore (DataSetChange::dataSetChanged), and then tells the user of the window
// (when it is shown) that another program replaced, removed or opened its data set, in a box that
// does not wait. Changes in place (the same file written) are no replacement. While this program's own import or export runs, the run's end does
// the refresh and the watch waits.

#include <QObject>

#include <filesystem>
#include <functional>
#include <sys/types.h>

class QTimer;
class QWidget;

namespace app {

// Which file is at a path: device and inode, zeros when there is none.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity fileIdentity(const std::filesystem::path& path);

class DataSetWatch : public QObject {
public:
    // Watches the file that dataFile names (asked at every look: the data folder is known only once
    // the window has opened); `replaced` runs on the GUI thread.
    DataSetWatch(QWidget* window, std::function<std::filesystem::path()> dataFile, std::function<void()> replaced);

    // The file now at the path is the one the window shows.
    void remember();
    // Calls `replaced` when another file is at the path than the one remembered (also when it is gone
    // or has come).
    void check();

    // Milliseconds between two looks (1000).
    static int periodMs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_ = nullptr;
    std::function<std::filesystem::path()> dataFile_;
    std::function<void()> replaced_;
    FileIdentity shown_;
    bool known_ = false;
    bool inReplaced_ = false;
    QTimer* timer_ = nullptr;
};

}  // namespace app
