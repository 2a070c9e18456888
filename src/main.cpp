// Entry point of Korvalis, the program the user starts. It only chooses the program that does the
// work and replaces itself by it, with the same arguments and the name the user called:
//   - a batch conversion on the command line (`korvalis IN -e KIND -o OUT`, any argument "-e" or
//     "-o") goes to korvalis-convert, which loads no window, display or network library;
//   - "--help", "-h" and "--version" go to korvalis-convert too: they are answered on the terminal,
//     never by a window;
//   - any other command line (none, or statement files to open) goes to korvalis-window.
// Both programs are beside this one. This program links the C library alone (no C++ library and no
// library of the conversion), so the choice costs the window's start next to nothing.
//
// When the window program cannot be started, korvalis-convert is asked to say so (it speaks the
// interface language); when the conversion program cannot be started, the window program, which runs
// a conversion as well, takes it over. Only when neither starts does this program write the system's
// reason itself.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/StartHandOver.h"

namespace {

// The folder of this program, with its closing '/'. Where the system does not tell it (no /proc),
// the folder of the name it was started by, when that name has one; never the working folder, where
// a program of the same name may be anybody's file.
bool programFolder(char (&folder)[PATH_MAX], const char* calledAs) {
    const ssize_t n = ::readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (n > 0) {
        folder[n] = '\0';
    } else {
        if (calledAs == nullptr || std::strlen(calledAs) >= sizeof folder) return false;
        std::strcpy(folder, calledAs);
    }
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) return false;
    slash[1] = '\0';
    return true;
}

bool asksConversion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (isConversionMarker(argv[i])) return true;
    return false;
}

// Replaces this process by PROGRAM beside this one; answers errno when that could not be done (no
// folder: ENOENT).
int replaceBy(const char* folder, const char* program, char** arguments, char (&path)[PATH_MAX]) {
    if (*folder == '\0') {
        std::snprintf(path, sizeof path, "%s", program);
        return ENOENT;
    }
    if (std::snprintf(path, sizeof path, "%s%s", folder, program) >= static_cast<int>(sizeof path)) return ENAMETOOLONG;
    ::execv(path, arguments);
    return errno;
}

}  // namespace

int main(int argc, char** argv) {
    char folder[PATH_MAX] = "";
    if (!programFolder(folder, argc > 0 ? argv[0] : nullptr)) folder[0] = '\0';
    // The name the user called stays the program's name (the desktop matches its windows by it).
    static char fallbackName[] = "korvalis";
    if (argc == 0 || argv[0] == nullptr) argv = nullptr;
    char* noArguments[] = {fallbackName, nullptr};
    char** arguments = argv != nullptr ? argv : noArguments;
    const bool conversion = argv != nullptr && (asksConversion(argc, argv) || asksInformation(argc, argv));

    char first[PATH_MAX] = "";
    char second[PATH_MAX] = "";
    const char* firstProgram = conversion ? kConversionProgram : kWindowProgram;
    const int error = replaceBy(folder, firstProgram, arguments, first);
    if (conversion) {
        (void)replaceBy(folder, kWindowProgram, arguments, second);
    } else {
        char code[16];
        std::snprintf(code, sizeof code, "%d", error);
        ::setenv(kWindowNotStartedVariable, code, 1);
        char* report[] = {arguments[0], nullptr};
        (void)replaceBy(folder, kConversionProgram, report, second);
    }
    // The language texts are not at hand here: the Dutch text of the language table, as the
    // programs speak before a language is loaded, with the system's wording.
    if (conversion)
        std::fprintf(stderr, "korvalis: %s: %s\n", first, std::strerror(error));
    else
        std::fprintf(stderr, "korvalis: Het vensterprogramma kan niet worden gestart: %s (%s)\n", first,
                     std::strerror(error));
    return conversion ? kConversionNotStartedStatus : kWindowNotStartedStatus;
}
