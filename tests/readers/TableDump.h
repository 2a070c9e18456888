#pragma once
// Every row of a table as text, one line each: column=type:value, REAL with 17 significant digits (two
// values that differ in the last bit differ here), text with its control and non-ASCII bytes written
// out. The import dumps and the mutation test compare stored rows through it.

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/Db.h"

namespace testsupport {

inline std::string escaped(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// `leaveOut` names columns not written (nothing when empty).
inline void dumpTable(std::ostream& out, Db& db, const std::string& table,
                      const std::function<bool(std::string_view)>& leaveOut = {}) {
    Statement st = db.prepare("SELECT * FROM " + quoteIdentifier(table) + " ORDER BY rowid");
    out << "-- table " << table << "\n";
    while (st.step()) {
        bool first = true;
        for (int c = 0; c < st.columnCount(); ++c) {
            const std::string name = st.columnName(c);
            if (leaveOut && leaveOut(name)) continue;
            out << (first ? "" : " ") << name << "=";
            first = false;
            switch (st.columnType(c)) {
                case 1: out << "i:" << st.getInt64(c); break;
                case 2: {
                    char buf[40];
                    std::snprintf(buf, sizeof buf, "%.17g", st.getDouble(c));
                    out << "r:" << buf;
                    break;
                }
                case 3: out << "t:'" << escaped(st.textView(c)) << "'"; break;
                case 4: out << "b:" << st.getText(c).size(); break;
                default: out << "null"; break;
            }
        }
        out << "\n";
    }
}

}  // namespace testsupport
