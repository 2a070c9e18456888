#pragma once
// The textual safety rule for SQL written by the AI service: one statement that begins with the word
// SELECT or WITH followed by any white space (a blank, a tab or a line break), after any comments and
// opening parentheses; a ";" outside quoted texts and comments followed by anything but white space,
// comments or more ";" is a second statement. None of twelve forbidden command words as a whole word
// (any case, also inside quoted texts and comments) and no SQLite system table. Whatever passes still
// runs on a read-only connection that allows reading only, where the parser itself judges that the
// text holds one statement (aichat/SqlAnswer.h).

#include <string>

namespace aichat {

// True when the text is accepted; otherwise false with one of the five Dutch refusal reasons.
bool IsVeiligeAISQL(const std::string& sql, std::string& reason);

}  // namespace aichat
