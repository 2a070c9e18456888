// Entry point of the window program (korvalis-window): the main window with its menu bar, opening
// the statement files named on the command line. The program the user starts, korvalis (main.cpp),
// runs a batch conversion itself and hands every other command line to this one; started directly
// with a conversion, this program runs it too; "--help", "-h" and "--version" are answered on the
// terminal, and without a display it says so in one line and ends (status 2) instead of aborting.
#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <vector>

#include "app/GeneralDb.h"
#include "app/Hoofdscherm.h"
#include "app/ReferenceLists.h"
#include "app/StartupProbe.h"
#include "convert/Commandline.h"
#include "core/CurlLibrary.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/ProcessHeap.h"
#include "core/Settings.h"
#include "core/SideHeap.h"
#include "core/Text.h"
#include "core/Version.h"
#include "ui/DeferredIcons.h"
#include "ui/FontWarmUp.h"
#include "ui/SpecialFolders.h"
#include "ui/Window.h"

int main(int argc, char** argv) {
    shareOneHeap();
    sideheap::reserve();  // before any thread starts (core/SideHeap.h)
    Platform::setApplicationDataFolderSource(ui::applicationDataFolder);
    const std::string args = commandLineText(argc, argv);
    DECLenFUNCT::sCommandLine = trim(args);
    // The arguments are taken as the program received them: a file name holding " -e " is itself.
    const std::vector<std::string> arguments = commandLineArguments(argc, argv);
    if (isCommandLineConversion(arguments)) return CommandlineExecute(arguments);
    if (const int status = CommandlineInformation(arguments, std::cout); status >= 0) return status;
    // Without a display Qt would end the program with an abort: one line that says so, and how to
    // convert without a window, instead.
    if (!windowCanBeShown(arguments)) {
        std::cerr << "korvalis: " << noDisplayText() << '\n';
        return kNoDisplayStatus;
    }
    // A file-size limit (ulimit -f) would end the program by its signal at the first write past it,
    // whatever the user was doing; ignored, that write fails (EFBIG) and is told as a full disk is.
    ::signal(SIGXFSZ, SIG_IGN);

    // The font configuration is read, the general database opened (its key derived) and the reference
    // lists loaded, each on a thread of its own, while Qt starts and the window is built.
    GeneralDb::openInBackground(ui::applicationDataFolder(), DECLenFUNCT::kGeneralDatabaseKey);
    ui::startFontWarmUp();
    app::startLoadingReferenceLists();

    QApplication app(argc, argv);
    QApplication::setStyle(ui::styleWithDeferredExtensionIcons());
    QApplication::setApplicationName(QStringLiteral("Korvalis"));
    QApplication::setApplicationVersion(QString::fromLatin1(DECLenFUNCT::kProgramVersion));
    QApplication::setOrganizationName(QStringLiteral("Velloran Software"));
    ui::installAppearanceProbe();

    Hoofdscherm* window = Hoofdscherm::instance();
    app::installStartupProbe(window, window->LBcurrentFile());
    window->show();
    // Files on the command line (a file manager's "open with", a terminal) are opened as the open
    // button opens them, once the window is on the screen. Qt has taken its own options out.
    std::vector<std::filesystem::path> given;
    const QStringList rest = QCoreApplication::arguments().mid(1);
    for (const QString& name : rest) given.emplace_back(name.toStdString());
    if (!given.empty())
        QTimer::singleShot(0, window, [window, given = std::move(given)] { window->openGivenFiles(given); });
    const int rc = app.exec();
    delete window;
    curllib::cleanupAtExit();  // the network library is loaded on the first request, if any
    return rc;
}
