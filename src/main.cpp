// Entry point of Korvalis, the program the user starts. A batch conversion on the command line
// (`korvalis IN -e KIND -o OUT`) runs here, in a program that loads no window, display or network
// library: its start-up belongs to the time of every conversion. Any other command line (none, or
// statement files to open) starts the window program beside it, korvalis-window, in this process and
// with the same arguments.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "convert/Commandline.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/ProcessHeap.h"
#include "core/SystemReason.h"
#include "core/Text.h"

namespace {

// Replaces this process by the window program; returns only when that could not be started.
int startWindowProgram(int argc, char** argv) {
    const std::filesystem::path window = Platform::executableFolder() / "korvalis-window";
    std::string program = window.string();
    // The name the user called stays the program's name (the desktop matches its windows by it).
    std::vector<char*> arguments{argc > 0 ? argv[0] : program.data()};
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
    const int error = errno;
    std::cerr << "korvalis: "
              << tekst(TextId::TheWindowProgramCannot, "Het vensterprogramma kan niet worden gestart: %1 (%2)",
                       {program, sysreason::fromErrno(error)})
              << '\n';
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = commandLineArguments(argc, argv);
    if (!isCommandLineConversion(arguments)) return startWindowProgram(argc, argv);
    shareOneHeap();
    // The arguments are taken as the program received them: a file name holding " -e " is itself.
    DECLenFUNCT::sCommandLine = trim(commandLineText(argc, argv));
    return CommandlineExecute(arguments);
}
