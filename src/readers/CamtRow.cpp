/*
 * Holds what the file importers share: turning bytes into plain ASCII lines, writing an error
 * block and running one import inside one database transaction. readFileInTransaction takes a
 * BatchMark, hands the open connection to the importer's body and commits or rolls back by the
 * outcome. After a rollback the mark puts the global detail count and account list back, so that
 * they agree with the rows that were kept.
 */
#include "readers/CamtRow.h"

#include <fstream>
#include <stdexcept>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/TextToolkit.h"

namespace camtrow {

const char* const kReportRule = "------------------------------------------------------------------------------";

BatchMark BatchMark::take() {
    BatchMark m;
    m.ntry = CAMTMT940::iNTRYcount.load();
    m.detail = CAMTMT940::iDETAILcount.load();
    m.accounts = CAMTMT940::sIBANread.get();
    return m;
}

void BatchMark::restore() const {
    CAMTMT940::iDETAILcount = detail;
    // Entry numbers already handed out stay used: the next file simply continues after them.
    if (CAMTMT940::sIBANread.size() != accounts.size()) {
        CAMTMT940::sIBANread.clear();
        for (const auto& a : accounts) CAMTMT940::sIBANread.push_back(a);
    }
}

void addAccount(const std::string& account) { CAMTMT940::sIBANread.addUnique(account); }

// Bytes outside TAB, LF, CR and 32 to 127 are dropped, so the result can be shorter than the
// input; asciiLine puts a character in their place instead.
std::string cleanAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        if (c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 127)) out.push_back(static_cast<char>(c));
    return out;
}


std::string asciiLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t i = 0;
    while (i < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x80) {
            // Control characters become blanks rather than vanish, so later characters keep their
            // position in the line.
            out.push_back(c < 32 && c != 9 ? ' ' : static_cast<char>(c));
            ++i;
            continue;
        }
        // One UTF-8 character, else a Latin-1 byte.
        unsigned cp = 0;
        std::size_t len = 0;
        // The bytes C3 A9 decode as one character, give one output character and move i on by two;
        // an E9 that starts no valid sequence is taken by itself as Latin-1 code E9.
        if (texttool::utf8At(line, i, cp, len)) {
            out.push_back(texttool::latin1ToAscii(cp, texttool::Latin1Ascii::Full));
            i += len;
        } else {
            out.push_back(texttool::latin1ToAscii(c, texttool::Latin1Ascii::Full));
            ++i;
        }
    }
    return out;
}

std::vector<std::string> readAsciiLines(const std::filesystem::path& file) {
    static const char* const kUnreadable = "Het bestand kan niet worden gelezen / the file cannot be read";
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(kUnreadable);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so a CR LF ending can leave its CR here; getline strips only the
        // LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(asciiLine(line));
    }
    // getline stops in the same way at the end of the file and on a read failure; bad() tells them
    // apart, so a partly read file is not returned as complete.
    if (in.bad()) throw std::runtime_error(kUnreadable);
    return lines;
}

void reportFileProblem(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow("READ, BANKTYPE : " + CAMTMT940::sBANKtype.get());
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow("Bestandnaam / filename  : " + file.filename().string());
    for (const auto& l : lines) ErrorModule::AddERRORrow(l);
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow(kReportRule);
}

void readFileInTransaction(const std::filesystem::path& file, const std::filesystem::path& database,
                           std::string_view failureLabel, const std::function<FileOutcome(Db&)>& body) {
    try {
        Db db;
        try {
            db = Db(database.string(), std::string(), OpenMode::ReadWrite);
        } catch (const std::exception& e) {
            reportFileProblem(file, {std::string("De database kan niet worden geopend / "
                                                 "the database cannot be opened : ") + e.what()});
            CAMTMT940::bBANKklaar = true;
            return;
        }
        const BatchMark mark = BatchMark::take();
        bool inTransaction = false;
        const std::string label(failureLabel);
        try {
            db.exec("BEGIN TRANSACTION");
            // Set once BEGIN has succeeded and cleared after COMMIT, so a COMMIT that throws still
            // leads to the ROLLBACK in the handlers.
            inTransaction = true;
            FileOutcome outcome = body(db);
            if (outcome.keep) {
                db.exec("COMMIT");
                inTransaction = false;
            } else {
                inTransaction = false;
                db.execIgnore("ROLLBACK");
                mark.restore();
            }
            // A report does not imply a rollback: an outcome with keep set is committed first and
            // may still list problems.
            if (!outcome.report.empty()) reportFileProblem(file, outcome.report);
        } catch (const std::exception& e) {
            if (inTransaction) db.execIgnore("ROLLBACK");
            mark.restore();
            reportFileProblem(file, {label + " : " + e.what()});
        } catch (...) {
            if (inTransaction) db.execIgnore("ROLLBACK");
            mark.restore();
            reportFileProblem(file, {label});
        }
        db.close();
    } catch (...) {
        // Out of memory while reporting: the connection has closed and rolled back on the way out.
    }
    CAMTMT940::bBANKklaar = true;
}

}  // namespace camtrow
