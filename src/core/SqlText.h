#pragma once
// The lexical pieces of SQL text that the program itself looks past, read as SQLite reads them: white
// space, comments ("--" to the end of the line, "/*" to "*/" or to the end of the text) and quoted
// texts and names ('...', "...", `...`, [...]; a doubled quote stays inside, a quote that is never
// closed runs to the end). Positions are byte offsets into the text; every function answers a
// position at most sql.size().

#include <cstddef>
#include <string_view>

namespace sqltext {

// The position after the white space and comments that begin at pos.
std::size_t skipFiller(std::string_view sql, std::size_t pos);
// The position after the quoted text or name that begins at pos; pos itself when none begins there.
std::size_t skipQuoted(std::string_view sql, std::size_t pos);
// The position of the next byte at or after pos that is outside every comment and quoted text or
// name and is one of `bytes`; sql.size() when there is none.
std::size_t findOutside(std::string_view sql, std::size_t pos, std::string_view bytes);
// Whether nothing but white space, comments and semicolons (empty statements) follows pos.
bool onlyFillerFrom(std::string_view sql, std::size_t pos);
// The part of the text inside the parentheses that hold all of it ("(SELECT 1);" gives "SELECT 1"),
// as often as they do; white space, comments and semicolons around them are left out with them. The
// whole text when no parentheses hold all of it.
std::string_view withoutOuterParentheses(std::string_view sql);

}  // namespace sqltext
