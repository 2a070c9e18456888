#pragma once
// SQL functions of the program's own that a connection may be given, and SQLite's LIKE test with an
// escape character (core/Db.cpp: nothing else calls SQLite).
//
//   addTextFunction(db, "kv_search_form", &Dunmere::searchTermForm);
//   db.prepare("SELECT kv_search_form(Ustrd) FROM Transactions");

#include <string>
#include <string_view>

class Db;

// Gives the connection the SQL function name(value) of one argument: `fn` of the value's text (its bytes
// as stored; a number as SQLite writes it), NULL for NULL. Marked deterministic and innocuous, so it may
// stand where SQLite allows only harmless functions (an index expression while trusted_schema is off).
// A failure of `fn` stops the statement with its message. The name is the program's own (letters,
// digits, '_'); another name throws DbError.
using TextFunction = std::string (*)(std::string_view);
void addTextFunction(Db& db, const std::string& name, TextFunction fn);

// The same for a test of a text: name(value) is 1 where `fn` holds for the value's text, 0 where it
// does not, NULL for NULL.
using TextTest = bool (*)(std::string_view);
void addTextTest(Db& db, const std::string& name, TextTest fn);

// SQLite's LIKE test as "text LIKE pattern ESCAPE 'c'": as sqlLike (core/Db.h), and the character after
// `escape` stands for itself ("\\%" a percent sign).
bool sqlLike(const std::string& pattern, const std::string& text, char escape);
