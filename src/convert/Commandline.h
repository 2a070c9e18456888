#pragma once
// Command-line batch conversion: "IN -e KIND -o OUT" reads the statement file IN into the data
// database and writes it out as KIND to OUT, without any window. The program's main() checks the
// argument text before it creates a window:
//
//   const std::string args = commandLineText(argc, argv);
//   if (isCommandLineConversion(args)) {
//       QCoreApplication app(argc, argv);   // optional: nothing here needs an event loop
//       return CommandlineExecute(args);
//   }
//
// KIND is DBASE (a copy of the fresh data database) or the command-line kind of a row of the
// file-kind table (CAMT53, MT940, OFX, EXCEL) or the caption of that row's export button in the main
// window (CAMT053, Excel, ...), compared without regard to letter case. Inputs read: the kinds whose
// row says the command line converts them (CAMT, OFX, MT940, CODA). The file is read as the window
// reads one file of a batch, and the batch's own checks follow as in the window
// (importexport::finishBatch, convert/BatchRun.h): a statement the file gives twice is a warning.
//
// Every message is in the interface language the window would speak, with that language's number
// forms: when no start-up chose a language (DECLenFUNCT::sTaal empty), the stored setting Taal of the
// general database, read and loaded alongside the conversion (DECLenFUNCT::StoredLanguageLoad);
// Dutch when none is stored or the general database is missing, locked or unreadable. A failure to
// write the output says which file and why, the system's wording in parentheses. While the run lasts
// SIGXFSZ is ignored: a file-size limit fails a write (EFBIG), told as a full disk is.
//
// The conversion works in a private data database in a temporary folder of its own, removed when
// it ends: the application's data set (data.sqlite in the application-data folder) is never read,
// replaced or deleted, and conversions that run at the same time do not meet.
//
// Exit status: 0 written cleanly; 1 written, with warnings (each warning one line on standard
// error; a workbook split into part files is one, naming them); 2 or more failed, nothing written
// (one line on standard error): 2 usage, 3 input missing, unreadable, not recognised or not
// convertible, 4 read, store or write failure (also a folder, disk or socket at the output path, or
// a pipe nobody reads), 5 unexpected failure.
//
// The ends of the run (convert/CommandlineFiles.h): a pipe or device input is read once into a copy
// in the private folder; a device or pipe output gets the complete result, never replaced by a file.
//
// When no start-up chose the export choices (profile still 99), CAMT53 and MT940 follow the stored
// ones as a start-up reads them: CAMT053EXPORT ("1", "2", "3", "5"; anything else gives 1) and
// DATETYPEEXPORT.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

class CAMTMT940class;

// The argument text: the arguments after the program path, joined by single blanks and trimmed.
// "/" characters are kept, so paths with folders work.
std::string commandLineText(int argc, char** argv);

// The arguments after the program path, each as the program received it.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Whether the arguments ask for a conversion: one of them is "-e" or "-o".
bool isCommandLineConversion(const std::vector<std::string>& args);

// Whether the argument text asks for a conversion: it holds " -e " or " -o ". (A text with only
// one of them is answered by CommandlineExecute with a message, not by opening the desktop.)
bool isCommandLineConversion(const std::string& argText);

// Runs the conversion and answers the process exit status (see above). The arguments are the input
// path, "-e", the kind, "-o" and the output path, each as received: a path holding " -e ", blanks or
// quotes, also at its ends, is itself. Arguments after "-o" are joined by blanks into the output path. Relative paths are
// taken from the working folder. An output that is the input file itself (also through a link) is
// refused. Never throws.
int CommandlineExecute(const std::vector<std::string>& args, std::ostream& err, CAMTMT940class& converter);
int CommandlineExecute(const std::vector<std::string>& args);  // messages on std::cerr
// The argument text form: it is cut at the first " -e " and " -o ", each path piece loses the blanks
// around it and one pair of single quotes around it, and it is then run as above.
int CommandlineExecute(const std::string& argText, std::ostream& err);
int CommandlineExecute(const std::string& argText);  // messages on std::cerr
// The same with a given converter (tests put stand-in readers and writers in it).
int CommandlineExecute(const std::string& argText, std::ostream& err, CAMTMT940class& converter);

// The command line that asks for information instead of a run (core/StartHandOver.h: "--help" or
// "-h", "--version"): the usage or the version is written to `out` and 0 answered; any other command
// line answers -1 and writes nothing. The usage is in the interface language (the stored one, as a
// conversion speaks it). Neither starts a window.
int CommandlineInformation(const std::vector<std::string>& args, std::ostream& out);

// The one line a window program started without a display writes before it ends (it needs a display,
// and how to convert without one), in the interface language, without the "korvalis: " in front.
std::string noDisplayText();

// Whether the window can be shown here: the Qt platform asked for (QT_QPA_PLATFORM, or the "-platform"
// argument) needs no display (offscreen, minimal, ...), or the display it needs is set (DISPLAY for X,
// WAYLAND_DISPLAY for Wayland; either when none is asked for).
bool windowCanBeShown(const std::vector<std::string>& args);

// The status a window program ends with when it cannot be shown (no display).
inline constexpr int kNoDisplayStatus = 2;
