#pragma once
// What the program the user starts (korvalis, main.cpp) and the two programs it hands over to share.
// No C++ library here: the starting program links the C library alone.

#include <cstring>

// The programs beside korvalis: the batch conversion and the window.
inline constexpr const char* kConversionProgram = "korvalis-convert";
inline constexpr const char* kWindowProgram = "korvalis-window";

// Set (to the errno value) when korvalis could not start the window program and hands the report of
// that to korvalis-convert, which then only says so, in the interface language, and ends.
inline constexpr const char* kWindowNotStartedVariable = "KORVALIS_WINDOW_NOT_STARTED";

// Exit status when the window program cannot be started, as a shell's for a program it cannot run;
// a conversion that no program could run is an unexpected failure (convert/Commandline.h).
inline constexpr int kWindowNotStartedStatus = 127;
inline constexpr int kConversionNotStartedStatus = 5;

// An argument that makes a command line a conversion (`korvalis IN -e KIND -o OUT`): "-e" or "-o".
inline bool isConversionMarker(const char* argument) {
    return std::strcmp(argument, "-e") == 0 || std::strcmp(argument, "-o") == 0;
}

// An argument that asks for information instead of a run: "--help" or "-h" (how to call the program)
// and "--version". Either is answered by korvalis-convert (in the interface language), never by a
// window; a command line holds one when its first argument is one, or any argument is one and none
// asks for a conversion.
inline bool isInformationOption(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "--version") == 0;
}

inline bool asksInformation(int argc, char** argv) {
    bool information = false;
    for (int i = 1; i < argc; ++i) {
        if (isConversionMarker(argv[i])) return i > 1 && isInformationOption(argv[1]);
        if (isInformationOption(argv[i])) information = true;
    }
    return information;
}
