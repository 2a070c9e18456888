#pragma once
// Opens web pages, mail links and files in the user's default program (QDesktopServices::openUrl;
// never a shell command). Tests install a RecordingOpener to see what would have been opened.
//
//   ui::opener().open(QUrl("mailto:support@example.org?SUBJECT=..."));
//   ui::opener().openFile(path);

#include <QUrl>
#include <filesystem>
#include <vector>

namespace ui {

class Opener {
public:
    virtual ~Opener() = default;
    // Answers whether the desktop accepted the request.
    virtual bool open(const QUrl& url) = 0;
    bool openFile(const std::filesystem::path& file);
};

// The implementation in use: QDesktopServices unless a test installed another.
Opener& opener();
// Installs an implementation (not owned); nullptr goes back to the desktop one.
void setOpener(Opener* implementation);

class DesktopOpener : public Opener {
public:
    bool open(const QUrl& url) override;
};

// Records every request; answers `result` (true unless a test changes it).
class RecordingOpener : public Opener {
public:
    bool open(const QUrl& url) override;
    std::vector<QUrl> urls;
    bool result = true;
};

// Installs an opener for the lifetime of this object and restores the previous one.
class ScopedOpener {
public:
    explicit ScopedOpener(Opener& implementation);
    ~ScopedOpener();
    ScopedOpener(const ScopedOpener&) = delete;
    ScopedOpener& operator=(const ScopedOpener&) = delete;

private:
    Opener* previous_;
};

}  // namespace ui
