#pragma once
// The AI query history: "AIQueryHistorie.sqlite" in the application-data folder (not encrypted,
// kept across imports), one connection opened on first use and kept for the rest of the run,
// shared by the chat window and every history window. Everything runs on the GUI thread.
//
// Failures: a store that cannot be opened is reported through the message hook (a message box in
// the program) and retried at the next use; failing writes go to the debug log only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Db.h"

namespace ModuleAIHistorie {

// The shared connection; empty until an open succeeds.
extern std::optional<Db> DB;

// Shows a message to the user; the program installs a message box.
void setMessageHook(std::function<void(const std::string&)> hook);

void OpenDatabase();
void MaakTabellen();
// "YYYYMMDD_HHMMSS_" + a random number from 100000 to 999999.
std::string NieuweSessionID();
// Saves one checked question; the new row's ID, or 0 when nothing was saved.
std::int64_t QueryOpslaan(const std::string& sessionId, const std::string& auditfileType,
                          const std::string& sourceFileName, const std::string& question, const std::string& title,
                          const std::string& sql, const std::string& columnTypes, const std::string& queryType,
                          const std::string& explanation, const std::string& warning);
// Records one execution of a saved question (nothing for an ID of 0 or less or without a store).
void UitvoeringBijwerken(std::int64_t id, bool success, std::int64_t rows, const std::string& errorMessage);
// Deletes the unpinned rows created more than days ago (30 for less than 1 day).
void OudeHistorieOpschonen(std::int64_t days);

// Closes the connection (tests that change the application-data folder).
void resetForTests();

// ---- what the history window reads and writes (database errors throw DbError)

struct ListRow {
    std::int64_t id = 0;
    std::string createdAt, auditfileType, title;
    bool pinned = false;
    std::string status;  // "Fout", "Gelukt" or "Niet uitgevoerd"
};
// Pinned first, newest first; search text (trimmed) in title, question or SQL; only pinned on request.
std::vector<ListRow> listEntries(const std::string& search, bool onlyPinned);

struct Entry {
    std::int64_t id = 0;
    std::string question, title, sql, columnTypes, explanation, warning, errorMessage;
    bool pinned = false;
};
std::optional<Entry> entry(std::int64_t id);
void setPinned(std::int64_t id, bool pinned);
void deleteEntry(std::int64_t id);

}  // namespace ModuleAIHistorie
