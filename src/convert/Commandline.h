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
// file-kind table (CAMT53, MT940, OFX, EXCEL), compared without regard to letter case. Inputs read:
// the kinds whose row says the command line converts them (CAMT, OFX, MT940, CODA).
// When no start-up chose the export choices (profile still 99), CAMT53 and MT940 follow the stored
// ones as a start-up reads them: CAMT053EXPORT ("1", "2", "3", "5"; anything else gives 1) and
// DATETYPEEXPORT.

#include <filesystem>
#include <iosfwd>
#include <string>

class CAMTMT940class;

// The argument text: the arguments after the program path, joined by single blanks and trimmed.
// "/" characters are kept, so paths with folders work.
std::string commandLineText(int argc, char** argv);

// Whether the argument text asks for a conversion: it holds " -e " or " -o ". (A text with only
// one of them is answered by CommandlineExecute with a message, not by opening the desktop.)
bool isCommandLineConversion(const std::string& argText);

// Runs the conversion and answers the process exit status: 0 when the output was written; non-zero
// with one line on `err` when it was not (missing marker, empty or unknown kind, unrecognised or
// unconvertible input, a reader or writer that reported a problem). Relative paths are taken from
// the working folder. The data database is DECLenFUNCT::fappDATA/data.sqlite; when fappDATA is
// empty the application-data folder is used (and set). Never throws.
int CommandlineExecute(const std::string& argText, std::ostream& err);
int CommandlineExecute(const std::string& argText);  // messages on std::cerr
// The same with a given converter (tests put stand-in readers and writers in it).
int CommandlineExecute(const std::string& argText, std::ostream& err, CAMTMT940class& converter);
