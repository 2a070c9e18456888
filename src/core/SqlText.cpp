/*
 * Steps over the parts of SQL text whose bytes carry no syntax, so that a parenthesis or semicolon
 * inside a comment or a quoted text is not taken for a real one. The skipping functions answer pos
 * unchanged when nothing they know begins there, and their callers use that to tell a skip from a
 * miss. findOutside builds on them, and withoutOuterParentheses pairs parentheses with
 * findOutside. A scan must start outside quotes and comments, since no state is carried from one
 * call to the next.
 */
#include "core/SqlText.h"

namespace sqltext {

namespace {

// SQLite's white space: blank, tab, line feed, vertical tab, form feed, carriage return.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool startsAt(std::string_view sql, std::size_t pos, std::string_view what) {
    return sql.substr(pos, what.size()) == what;
}

// The position after the comment that begins at pos; pos itself when none begins there.
std::size_t skipComment(std::string_view sql, std::size_t pos) {
    if (startsAt(sql, pos, "--")) {
        const std::size_t end = sql.find('\n', pos + 2);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (startsAt(sql, pos, "/*")) {
        const std::size_t end = sql.find("*/", pos + 2);
        return end == std::string_view::npos ? sql.size() : end + 2;
    }
    return pos;
}

}  // namespace

std::size_t skipFiller(std::string_view sql, std::size_t pos) {
    while (pos < sql.size()) {
        if (isSpace(sql[pos])) {
            ++pos;
            continue;
        }
        const std::size_t after = skipComment(sql, pos);
        if (after == pos) break;
        pos = after;
    }
    return pos;
}

std::size_t skipQuoted(std::string_view sql, std::size_t pos) {
    if (pos >= sql.size()) return pos;
    const char open = sql[pos];
    if (open == '[') {
        const std::size_t end = sql.find(']', pos + 1);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (open != '\'' && open != '"' && open != '`') return pos;
    // In 'it''s' the quote at offset 3 is followed by another, so the scan goes on and answers 7,
    // just past the last quote.
    for (std::size_t i = pos + 1; i < sql.size(); ++i) {
        if (sql[i] != open) continue;
        if (i + 1 < sql.size() && sql[i + 1] == open) {
            ++i;  // a doubled quote stands for the quote itself
            continue;
        }
        return i + 1;
    }
    return sql.size();
}

std::size_t findOutside(std::string_view sql, std::size_t pos, std::string_view bytes) {
    while (pos < sql.size()) {
        std::size_t after = skipComment(sql, pos);
        if (after == pos) after = skipQuoted(sql, pos);
        if (after != pos) {
            pos = after;
            continue;
        }
        if (bytes.find(sql[pos]) != std::string_view::npos) return pos;
        ++pos;
    }
    return sql.size();
}

bool onlyFillerFrom(std::string_view sql, std::size_t pos) {
    for (pos = skipFiller(sql, pos); pos < sql.size() && sql[pos] == ';'; pos = skipFiller(sql, pos + 1)) {
    }
    return pos >= sql.size();
}

std::string_view withoutOuterParentheses(std::string_view sql) {
    for (;;) {
        const std::size_t open = skipFiller(sql, 0);
        if (open >= sql.size() || sql[open] != '(') return sql;
        // depth cannot drop below zero: the first byte counted is the "(" at open, and the loop
        // ends as soon as its partner is met. In "(a)(b)" that partner is at offset 2 and more
        // than filler follows it, so the text comes back whole.
        std::size_t depth = 0, at = open;
        for (; at < sql.size(); at = findOutside(sql, at + 1, "()")) {
            if (sql[at] == '(') {
                ++depth;
            } else if (--depth == 0) {
                break;
            }
        }
        if (at >= sql.size() || !onlyFillerFrom(sql, at + 1)) return sql;  // not closed, or more follows
        sql = sql.substr(open + 1, at - open - 1);
    }
}

}  // namespace sqltext
