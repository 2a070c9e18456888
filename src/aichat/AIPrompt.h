#pragma once
// The fixed Dutch system prompt that goes with every question of the data chat to the AI service:
// what the service is, which SQL it may write, the tables and columns of the data database and the
// JSON answer it must give. The same text on every call.

#include <string>

namespace DECLenFUNCT {

std::string MaakSQLPrompt();

}  // namespace DECLenFUNCT
