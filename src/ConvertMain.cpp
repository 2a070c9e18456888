// Entry point of the conversion program (korvalis-convert): the batch conversion on the command line
// (`korvalis IN -e KIND -o OUT`, convert/Commandline.h). The program the user starts, korvalis
// (main.cpp), hands such a command line to this one; this program loads no window, display or
// network library, as its start-up belongs to the time of every conversion. It also answers
// "--help"/"-h" (the usage) and "--version".
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "convert/Commandline.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/ProcessHeap.h"
#include "core/StartHandOver.h"
#include "core/SystemReason.h"
#include "core/Text.h"
#include "core/UnicodeText.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = commandLineArguments(argc, argv);
    // korvalis could not start the window program and asks this one to say why (never for a conversion).
    if (const char* error = std::getenv(kWindowNotStartedVariable);
        error != nullptr && !isCommandLineConversion(arguments)) {
        const std::string program = (Platform::executableFolder() / kWindowProgram).string();
        std::cerr << "korvalis: "
                  << unicodetext::terminalLine(tekst(TextId::TheWindowProgramCannot,
                                                     "Het vensterprogramma kan niet worden gestart: %1 (%2)",
                                                     {program, sysreason::fromErrno(std::atoi(error))}))
                  << '\n';
        return kWindowNotStartedStatus;
    }
    // "--help", "-h", "--version": answered here, with nothing run.
    if (const int status = CommandlineInformation(arguments, std::cout); status >= 0) return status;
    shareOneHeap();
    // The arguments are taken as the program received them: a file name holding " -e " is itself.
    DECLenFUNCT::sCommandLine = trim(commandLineText(argc, argv));
    return CommandlineExecute(arguments);
}
