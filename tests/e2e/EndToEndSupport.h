#pragma once
// The start of an end-to-end run: the program's folders in a fresh temporary home, the application
// object, and the result windows' messages collected for the test.
//
// All end-to-end tests run in one process. The main window reads its folders (application data,
// the general database) once, when it opens; a main window left open by an earlier test still
// works in that test's home, which the test removed. So every test starts without one and ends
// its own (endMainWindow), and this thread's settings connection is closed with it.

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Hoofdscherm.h"
#include "core/Settings.h"
#include "dialogs/ResultServices.h"
#include "results/ModalHelper.h"
#include "ui/ScriptedDialogs.h"

namespace e2e {

// Closes and deletes the main window, if one is open (its update check joined first), and closes
// this thread's connection to the general database.
inline void endMainWindow() {
    if (Hoofdscherm* main = Hoofdscherm::existing()) {
        main->joinUpdateCheck();
        main->close();
        delete main;
        testsupport::pump();
    }
    DECLenFUNCT::closeSettingsConnection();
}

// Ends a main window an earlier test left open, points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME at a
// fresh folder "kv-e2e-<name>-<pid>" in the temporary folder, starts the application object and puts
// the result services back to their defaults; with messages given, the result windows' messages go
// there. Answers the home folder.
inline std::filesystem::path startInFreshHome(const std::string& name, std::vector<std::string>* messages = nullptr) {
    namespace fs = std::filesystem;
    testsupport::app();
    endMainWindow();
    const fs::path home = fs::temp_directory_path() / ("kv-e2e-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "data");
    fs::create_directories(home / "config");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    testsupport::app();
    results::resetServices();
    if (messages) results::services().message = [messages](QWidget*, const std::string& t) { messages->push_back(t); };
    return home;
}

// The CAMT file the end-to-end tests import: six entries of two accounts.
inline std::filesystem::path resultsFixture() {
    return std::filesystem::path(KV_FIXTURES) / "camt" / "camt053_results_e2e.xml";
}

// Imports a file with the main window's own Open button, the open dialog answered from dialogs
// (installed by the caller). Answers whether the dialog was asked for it.
inline bool importWithOpenButton(Hoofdscherm* main, ui::ScriptedDialogs& dialogs,
                                 const std::filesystem::path& file = resultsFixture()) {
    dialogs.queueOpenFiles({file});
    main->PBopen()->click();
    testsupport::pump(50);
    return dialogs.allConsumed();
}

}  // namespace e2e
