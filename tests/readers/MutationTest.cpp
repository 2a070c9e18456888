// The readers' own oracle: from one valid, adding-up fixture per reader, mutations made with a fixed
// seed. A mutation that keeps the meaning (line ends, byte order mark, encoding, namespace prefix,
// white space, letter case of codes, the order of free elements, a file split in two, a character
// of a name written as a character reference) must store exactly the same rows and say nothing; a
// mutation that changes it (a digit of an amount, a side mark, an entry removed or given twice, a
// balance's currency, account or side, a second balance that differs, a page dropped, a total
// changed, a statement given twice, a final statement sent again with only a new creation time, a
// page given again in a file of its own) must be reported; a mutation that changes the rows but gives
// no statement twice (the pages of a statement under one number, our own export read back, a copy sent
// again with its currency codes or its entries' own references changed, a report or notification
// sent again at another time) must not be told as a statement or a file read more than once. The table of outcomes, mutation kind by
// reader, goes to standard output; a miss fails the test unless `kKnownLimits` names it with the
// reason the file cannot show it (or, until they are mended, `kAwaitingRowCheck` or
// `kFaultsReported`). A line of those lists whose mutation is caught fails the test too, so that
// they stay true.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>

#include "MutationSupport.h"

using namespace mutation;

namespace {

using Rng = std::mt19937;
constexpr unsigned kSeed = 20240514;

// ---------------------------------------------------------------------------------------------------
// Text surgery

struct Span {
    size_t pos = 0;
    size_t len = 0;
    size_t end() const { return pos + len; }
};

size_t lineStart(const std::string& s, size_t pos) {
    while (pos > 0 && s[pos - 1] != '\n' && s[pos - 1] != '\r') --pos;
    return pos;
}

size_t afterLineEnd(const std::string& s, size_t pos) {
    while (pos < s.size() && s[pos] != '\n' && s[pos] != '\r') ++pos;
    if (pos < s.size() && s[pos] == '\r') ++pos;
    if (pos < s.size() && s[pos] == '\n') ++pos;
    return pos;
}

// Every element `<tag>...</tag>` (or `<tag attr...>`) within `in`, as whole lines: from the start of
// the line of its start tag to the end of the line of its end tag.
std::vector<Span> elements(const std::string& s, const std::string& tag, Span in = {0, std::string::npos}) {
    std::vector<Span> out;
    const size_t stop = in.len == std::string::npos ? s.size() : in.end();
    const std::string open = "<" + tag;
    const std::string close = "</" + tag + ">";
    size_t from = in.pos;
    while (true) {
        size_t a = s.find(open, from);
        while (a != std::string::npos && a < stop && s[a + open.size()] != '>' && s[a + open.size()] != ' ')
            a = s.find(open, a + 1);
        if (a == std::string::npos || a >= stop) break;
        const size_t b = s.find(close, a);
        if (b == std::string::npos || b >= stop) break;
        const size_t first = lineStart(s, a);
        out.push_back({first, afterLineEnd(s, b + close.size()) - first});
        from = b + close.size();
    }
    return out;
}

// The content of every `<tag ...>content</tag>` within `in`.
std::vector<Span> values(const std::string& s, const std::string& tag, Span in = {0, std::string::npos}) {
    std::vector<Span> out;
    for (const Span& e : elements(s, tag, in)) {
        const size_t a = s.find('>', s.find("<" + tag, e.pos)) + 1;
        const size_t b = s.find('<', a);
        out.push_back({a, b - a});
    }
    return out;
}

// Lines that start with `prefix` (with their line end).
std::vector<Span> lines(const std::string& s, const std::string& prefix) {
    std::vector<Span> out;
    for (size_t pos = 0; pos < s.size();) {
        const size_t next = afterLineEnd(s, pos);
        if (s.compare(pos, prefix.size(), prefix) == 0) out.push_back({pos, next - pos});
        pos = next;
    }
    return out;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

std::string lineEnds(const std::string& s, const std::string& end) {
    const std::string lf = replaceAll(replaceAll(s, "\r\n", "\n"), "\r", "\n");
    return end == "\n" ? lf : replaceAll(lf, "\n", end);
}

// One digit in `where` changed to another; std::nullopt when it holds none.
std::optional<std::string> changeDigit(std::string s, Span where, Rng& rng) {
    std::vector<size_t> digits;
    for (size_t i = where.pos; i < where.end(); ++i)
        if (std::isdigit(static_cast<unsigned char>(s[i]))) digits.push_back(i);
    if (digits.empty()) return std::nullopt;
    const size_t at = digits[rng() % digits.size()];
    s[at] = static_cast<char>('0' + (s[at] - '0' + 1 + rng() % 9) % 10);
    return s;
}

std::string flip(char c) {
    switch (c) {
        case 'C': return "D";
        case 'D': return "C";
        case '0': return "1";
        case '1': return "0";
    }
    return std::string(1, c);
}

std::string otherCurrency(const std::string& ccy) { return ccy == "USD" ? "EUR" : "USD"; }

// UTF-8 (of code points below 256) as ISO-8859-1.
std::string latin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            EXPECT_TRUE(c == 0xC2 || c == 0xC3) << "not a Latin-1 character in the fixture";
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        }
    }
    return out;
}

// UTF-8 (of the basic plane) as UTF-16 little endian after its byte order mark.
std::string utf16le(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = c;
        int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : 2;
        if (more) cp = c & (more == 1 ? 0x1F : 0x0F);
        for (int k = 1; k <= more; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + more;
        out += static_cast<char>(cp & 0xFF);
        out += static_cast<char>(cp >> 8);
    }
    return out;
}

const std::string kBom = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------------------------------
// Mutations

// Keeps: the same rows, nothing said. Changes: reported. NoRepeat: other rows, but no statement given
// twice: whatever else the batch says, it tells no statement or file read more than once.
enum class Meaning { Keeps, Changes, NoRepeat };

// A mutation gives the files it makes of the fixture, or std::nullopt where it cannot apply.
using Make = std::function<std::optional<Files>(const std::string& bytes, const std::string& name, Rng&)>;

struct Mutation {
    std::string kind;
    Meaning meaning;
    Make make;
    int variants = 1;          // how many times it is drawn (each draw picks anew)
    bool mayNotApply = false;  // a fixture already in this form is not mutated (a "-" in the table)
};

Files one(const std::string& name, std::string bytes) { return {{name, std::move(bytes)}}; }

// A mutation of the one file's bytes.
Make onBytes(std::function<std::optional<std::string>(const std::string&, Rng&)> f) {
    return [f](const std::string& bytes, const std::string& name, Rng& rng) -> std::optional<Files> {
        auto changed = f(bytes, rng);
        if (!changed) return std::nullopt;
        return one(name, *changed);
    };
}

// Picks one of the spans `find` gives and hands it to `f`.
Make onOne(std::function<std::vector<Span>(const std::string&)> find,
           std::function<std::optional<std::string>(const std::string&, Span, Rng&)> f) {
    return onBytes([find, f](const std::string& s, Rng& rng) -> std::optional<std::string> {
        const std::vector<Span> spans = find(s);
        if (spans.empty()) return std::nullopt;
        return f(s, spans[rng() % spans.size()], rng);
    });
}

std::optional<std::string> digitIn(const std::string& s, Span sp, Rng& rng) { return changeDigit(s, sp, rng); }
std::optional<std::string> removed(const std::string& s, Span sp, Rng&) {
    return s.substr(0, sp.pos) + s.substr(sp.end());
}
std::optional<std::string> twice(const std::string& s, Span sp, Rng&) {
    return s.substr(0, sp.end()) + s.substr(sp.pos, sp.len) + s.substr(sp.end());
}

// Spans of what `inner` finds within each span `outer` finds.
std::function<std::vector<Span>(const std::string&)> within(
    std::function<std::vector<Span>(const std::string&)> outer,
    std::function<std::vector<Span>(const std::string&, Span)> inner) {
    return [outer, inner](const std::string& s) {
        std::vector<Span> out;
        for (const Span& o : outer(s))
            for (const Span& i : inner(s, o)) out.push_back(i);
        return out;
    };
}

// The first of `tag`'s values in a span.
std::function<std::vector<Span>(const std::string&, Span)> firstValue(const std::string& tag) {
    return [tag](const std::string& s, Span in) {
        std::vector<Span> v = values(s, tag, in);
        if (v.size() > 1) v.resize(1);
        return v;
    };
}

// Line ends LF, CRLF and CR (each where the fixture has other line ends), for the formats that allow
// all three.
std::vector<Mutation> withLineEnds(std::vector<Mutation> m) {
    std::size_t at = 0;
    for (const auto& [kind, end] :
         {std::pair{"line ends LF", "\n"}, std::pair{"line ends CRLF", "\r\n"}, std::pair{"line ends CR", "\r"}}) {
        const std::string e = end;
        Mutation x{kind, Meaning::Keeps, onBytes([e](const std::string& s, Rng&) -> std::optional<std::string> {
                       std::string t = lineEnds(s, e);
                       if (t == s) return std::nullopt;
                       return t;
                   })};
        x.mayNotApply = true;
        m.insert(m.begin() + static_cast<std::ptrdiff_t>(at++), x);
    }
    return m;
}

// --- Sent again ------------------------------------------------------------------------------------
// The fixture and a copy of it sent again, the copy changed: with only a new creation time (a final
// statement is the same statement; a report or notification of another time is another), with its
// currency codes changed (another statement), with every entry's own reference changed (other
// transactions, alike in account, day and amount).

Make sentAgain(std::function<std::string(const std::string&)> change) {
    return [change](const std::string& bytes, const std::string& name, Rng&) -> std::optional<Files> {
        std::string again = change(bytes);
        if (again == bytes) return std::nullopt;
        return Files{{name, bytes}, {"again_" + name, std::move(again)}};
    };
}

// Each value of the elements `tags` with `mark` put before it.
std::string xmlValuesMarked(const std::string& s, const std::vector<std::string>& tags, const std::string& mark) {
    std::string t = s;
    std::vector<Span> all;
    for (const std::string& tag : tags)
        for (const Span& v : values(s, tag)) all.push_back(v);
    std::sort(all.begin(), all.end(), [](const Span& a, const Span& b) { return a.pos > b.pos; });
    for (const Span& v : all) t.insert(v.pos, mark);
    return t;
}

// Every three-letter code after `before` as CHF.
std::string codesAfter(std::string s, const std::string& before) {
    for (size_t at = s.find(before); at != std::string::npos; at = s.find(before, at + 1))
        s.replace(at + before.size(), 3, "CHF");
    return s;
}

Mutation xmlCreatedAgain(Meaning meaning) {
    return {"sent again, new creation time", meaning, sentAgain([](const std::string& s) {
                std::string t = s;
                for (const Span& v : values(s, "CreDtTm")) t.replace(v.pos, std::min<size_t>(v.len, 19), "2030-01-02T03:04:05");
                return t;
            })};
}

Mutation xmlCurrencyAgain() {
    return {"sent again, currency changed", Meaning::NoRepeat,
            sentAgain([](const std::string& s) { return codesAfter(codesAfter(s, "Ccy=\""), "<Ccy>"); })};
}

Mutation xmlReferencesAgain(std::vector<std::string> tags) {
    return {"sent again, other references", Meaning::NoRepeat,
            sentAgain([tags](const std::string& s) { return xmlValuesMarked(s, tags, "R-"); })};
}

// --- XML, every format of it -----------------------------------------------------------------------

std::string withPrefix(const std::string& s, const std::string& prefix) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] != '<') continue;
        if (i + 1 < s.size() && s[i + 1] == '/') out += s[++i];
        if (i + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[i + 1]))) out += prefix + ":";
    }
    return replaceAll(out, "xmlns=\"", "xmlns:" + prefix + "=\"");
}

std::string withoutIndentation(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] != '>') continue;
        size_t j = i + 1;
        while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        if (j < s.size() && s[j] == '<') i = j - 1;
    }
    return out;
}

std::vector<Mutation> xmlForms() {
    return {
        {"byte order mark", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return kBom + s; })},
        {"encoding ISO-8859-1", Meaning::Keeps, onBytes([](const std::string& s, Rng&) {
             return latin1(replaceAll(s, "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\""));
         })},
        {"encoding UTF-16", Meaning::Keeps, onBytes([](const std::string& s, Rng&) {
             return utf16le(replaceAll(s, "encoding=\"UTF-8\"", "encoding=\"UTF-16\""));
         })},
        {"namespace prefix", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return withPrefix(s, "ns2"); })},
        {"white space", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return withoutIndentation(s); })},
    };
}

// A document with each of its statements (`Stmt`, `Rpt`, `Ntfctn`) in a document of its own.
Make splitDocument(const std::string& tag) {
    return [tag](const std::string& s, const std::string& name, Rng&) -> std::optional<Files> {
        const std::vector<Span> st = elements(s, tag);
        if (st.size() < 2) return std::nullopt;
        const std::string head = s.substr(0, st.front().pos);
        const std::string tail = s.substr(st.back().end());
        Files files;
        for (size_t i = 0; i < st.size(); ++i)
            files.push_back({std::to_string(i + 1) + "_" + name, head + s.substr(st[i].pos, st[i].len) + tail});
        return files;
    };
}

// Our own exports of what the fixture stores, one export kind per draw in turn: CAMT.053 in the
// profiles that write several statements of one account under one identification (ING, ABN AMRO,
// SNS/ASN), MT940, OFX and CODA.
Mutation exportReadBack() {
    struct Kind {
        const char* code;
        std::int64_t profile;
    };
    static constexpr Kind kKinds[] = {{"10", 1}, {"10", 2}, {"10", 5}, {"20", 1}, {"11", 0}, {"30", 0}};
    constexpr int kCount = static_cast<int>(std::size(kKinds));
    return {"export read back", Meaning::NoRepeat,
            [next = std::make_shared<std::size_t>(0)](const std::string& bytes, const std::string& name,
                                                     Rng&) -> std::optional<Files> {
                const Kind& k = kKinds[(*next)++ % kCount];
                Files files = exported(one(name, bytes), k.code, k.profile);
                if (files.empty()) return std::nullopt;
                return files;
            },
            kCount};
}

// The statements of a document under the first one's identification, as the pages of one statement.
Make oneIdentification(const std::string& statementTag) {
    return onBytes([statementTag](const std::string& s, Rng&) -> std::optional<std::string> {
        std::vector<Span> ids;
        for (const Span& st : elements(s, statementTag)) ids.push_back(values(s, "Id", st).front());
        if (ids.size() < 2) return std::nullopt;
        const std::string first = s.substr(ids.front().pos, ids.front().len);
        std::string t = s;
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) t.replace(it->pos, it->len, first);
        return t;
    });
}

// `statementTag` names the statement's element; `several`: the fixture holds more than one;
// `balances`: its statements carry balances.
// `createdAgain`: what a copy sent again with a new creation time is (a final statement: the same
// statement, told; a report or notification: another).
std::vector<Mutation> camtMutations(const std::string& statementTag, bool several, bool balances,
                                    Meaning createdAgain) {
    std::vector<Mutation> m = xmlForms();
    auto entries = [](const std::string& s) { return elements(s, "Ntry"); };
    auto anyBalance = [](const std::string& s) { return elements(s, "Bal"); };
    // The booked balances: an available balance (ITAV, CLAV, ...) may differ from the entries.
    auto bookedBalance = [](const std::string& s) {
        std::vector<Span> out;
        for (const Span& b : elements(s, "Bal")) {
            const std::string code = s.substr(values(s, "Cd", b).front().pos, 4);
            if (code == "OPBD" || code == "PRCD" || code == "CLBD" || code == "ITBD") out.push_back(b);
        }
        return out;
    };
    // The balance's own currency (the first Ccy="..." of the element).
    auto ccyOf = [](const std::string& s, Span in) {
        const size_t a = s.find("Ccy=\"", in.pos);
        return std::vector<Span>{{a + 5, 3}};
    };
    auto totals = [](const std::string& s) {
        std::vector<Span> out;
        for (const Span& summary : elements(s, "TxsSummry"))
            for (const char* tag : {"NbOfNtries", "Sum", "TtlNetNtryAmt"})
                for (const Span& v : values(s, tag, summary)) out.push_back(v);
        for (const Span& batch : elements(s, "Btch"))
            for (const char* tag : {"NbOfTxs", "TtlAmt"})
                for (const Span& v : values(s, tag, batch)) out.push_back(v);
        return out;
    };
    if (several) m.push_back({"split into two files", Meaning::Keeps, splitDocument(statementTag)});
    if (several) m.push_back({"pages of one number", Meaning::NoRepeat, oneIdentification(statementTag)});
    m.push_back({"amount digit", Meaning::Changes, onOne(within(entries, firstValue("Amt")), digitIn), 3});
    m.push_back({"side mark", Meaning::Changes,
                 onOne(within(entries, firstValue("CdtDbtInd")),
                       [](const std::string& s, Span sp, Rng&) -> std::optional<std::string> {
                           std::string t = s;
                           t.replace(sp.pos, sp.len, s.compare(sp.pos, 4, "CRDT") == 0 ? "DBIT" : "CRDT");
                           return t;
                       }),
                 3});
    m.push_back({"entry removed", Meaning::Changes, onOne(entries, removed), 3});
    m.push_back({"entry twice", Meaning::Changes, onOne(entries, twice), 3});
    if (balances) {
        m.push_back({"balance digit", Meaning::Changes, onOne(within(bookedBalance, firstValue("Amt")), digitIn), 3});
        m.push_back({"balance currency", Meaning::Changes,
                     onOne(within(anyBalance, ccyOf),
                           [](const std::string& s, Span sp, Rng&) -> std::optional<std::string> {
                               std::string t = s;
                               t.replace(sp.pos, 3, otherCurrency(s.substr(sp.pos, 3)));
                               return t;
                           }),
                     3});
        m.push_back({"balance side", Meaning::Changes,
                     onOne(within(bookedBalance, firstValue("CdtDbtInd")),
                           [](const std::string& s, Span sp, Rng&) -> std::optional<std::string> {
                               std::string t = s;
                               t.replace(sp.pos, sp.len, s.compare(sp.pos, 4, "CRDT") == 0 ? "DBIT" : "CRDT");
                               return t;
                           }),
                     3});
    }
    m.push_back({"total changed", Meaning::Changes, onOne(totals, digitIn), 4});
    m.push_back({"statement twice", Meaning::Changes,
                 onOne([statementTag](const std::string& s) { return elements(s, statementTag); }, twice)});
    m.push_back(xmlCreatedAgain(createdAgain));
    m.push_back(xmlCurrencyAgain());
    m.push_back(xmlReferencesAgain({"NtryRef", "AcctSvcrRef"}));
    return m;
}

std::vector<Mutation> painMutations(const std::string& transactionTag) {
    std::vector<Mutation> m = xmlForms();
    auto transactions = [transactionTag](const std::string& s) { return elements(s, transactionTag); };
    auto totals = [](const std::string& s) {
        std::vector<Span> out = values(s, "NbOfTxs");
        for (const Span& v : values(s, "CtrlSum")) out.push_back(v);
        return out;
    };
    m.push_back({"amount digit", Meaning::Changes, onOne(within(transactions, firstValue("InstdAmt")), digitIn), 3});
    m.push_back({"entry removed", Meaning::Changes, onOne(transactions, removed), 3});
    m.push_back({"entry twice", Meaning::Changes, onOne(transactions, twice), 3});
    m.push_back({"total changed", Meaning::Changes, onOne(totals, digitIn), 4});
    m.push_back(xmlCurrencyAgain());
    m.push_back(xmlReferencesAgain({"EndToEndId"}));
    return m;
}

// --- MT940 and MT942 -------------------------------------------------------------------------------

std::vector<Span> mt940Messages(const std::string& s) {
    std::vector<Span> out;
    for (size_t a = s.find("{1:"); a != std::string::npos; a = s.find("{1:", a + 1)) {
        const size_t b = s.find("-}", a);
        out.push_back({a, afterLineEnd(s, b) - a});
    }
    return out;
}

// An entry: its ":61:" line and the lines that belong to it (":86:" and continuations).
std::vector<Span> mt940Entries(const std::string& s) {
    std::vector<Span> out;
    for (const Span& l : lines(s, ":61:")) {
        size_t end = l.end();
        while (end < s.size() && s.compare(end, 4, ":86:") == 0) end = afterLineEnd(s, end);
        while (end < s.size() && s[end] != ':' && s[end] != '-' && s[end] != '{') end = afterLineEnd(s, end);
        out.push_back({l.pos, end - l.pos});
    }
    return out;
}

// The amount of an entry's ":61:" line: after the value date, an optional entry date, the side
// (C, D, RC, RD) and an optional funds code.
Span mt940EntryAmount(const std::string& s, Span entry, size_t* side = nullptr) {
    size_t p = entry.pos + 4 + 6;
    if (std::isdigit(static_cast<unsigned char>(s[p]))) p += 4;
    if (s[p] == 'R') ++p;
    if (side) *side = p;
    ++p;
    if (std::isalpha(static_cast<unsigned char>(s[p]))) ++p;
    size_t e = p;
    while (std::isdigit(static_cast<unsigned char>(s[e])) || s[e] == ',') ++e;
    return {p, e - p};
}

// Balance lines: ":60F:C240301EUR2418,10".
std::vector<Span> mt940Balances(const std::string& s, bool availableToo) {
    std::vector<Span> out;
    std::vector<std::string> tags = {":60F:", ":60M:", ":62F:", ":62M:"};
    if (availableToo) tags.insert(tags.end(), {":64:", ":65:"});
    for (const std::string& tag : tags)
        for (const Span& l : lines(s, tag)) out.push_back(l);
    std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) { return a.pos < b.pos; });
    return out;
}
size_t mt940BalanceSide(const std::string& s, Span l) { return s.find(':', l.pos + 1) + 1; }

std::vector<Mutation> mt94xForms() {
    return {
        {"byte order mark", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return kBom + s; })},
        {"encoding ISO-8859-1", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return latin1(s); })},
        {"code in lower case", Meaning::Keeps,
         onOne([](const std::string& s) { return mt940Balances(s, true); },
               [](const std::string& s, Span l, Rng&) -> std::optional<std::string> {
                   std::string t = s;
                   const size_t c = mt940BalanceSide(s, l) + 7;
                   for (size_t i = c; i < c + 3; ++i) t[i] = static_cast<char>(std::tolower(t[i]));
                   return t;
               }),
         2},
        {"amount digit", Meaning::Changes,
         onOne(mt940Entries,
               [](const std::string& s, Span e, Rng& rng) { return changeDigit(s, mt940EntryAmount(s, e), rng); }),
         3},
        {"side mark", Meaning::Changes,
         onOne(mt940Entries,
               [](const std::string& s, Span e, Rng&) -> std::optional<std::string> {
                   size_t side = 0;
                   mt940EntryAmount(s, e, &side);
                   std::string t = s;
                   t.replace(side, 1, flip(s[side]));
                   return t;
               }),
         3},
        {"entry removed", Meaning::Changes, onOne(mt940Entries, removed), 3},
        {"entry twice", Meaning::Changes, onOne(mt940Entries, twice), 3},
    };
}

std::vector<Mutation> mt940Mutations() {
    std::vector<Mutation> m = mt94xForms();
    auto balances = [](const std::string& s) { return mt940Balances(s, false); };
    // The message that holds the middle page of a statement.
    auto middlePage = [](const std::string& s) {
        std::vector<Span> out;
        for (const Span& msg : mt940Messages(s)) {
            const size_t page = s.find(":28C:", msg.pos);
            std::string number = s.substr(page, afterLineEnd(s, page) - page);
            while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
            if (page < msg.end() && number.ends_with("/002") && s.find(":60M:", msg.pos) < msg.end() &&
                s.find(":62M:", msg.pos) < msg.end())
                out.push_back(msg);
        }
        return out;
    };
    m.push_back({"white space", Meaning::Keeps,
                 onOne(mt940Messages, [](const std::string& s, Span msg, Rng&) -> std::optional<std::string> {
                     return s.substr(0, msg.end()) + "\n" + s.substr(msg.end());
                 })});
    m.push_back({"split into two files", Meaning::Keeps,
                 [](const std::string& s, const std::string& name, Rng&) -> std::optional<Files> {
                     const std::vector<Span> msgs = mt940Messages(s);
                     if (msgs.size() < 2) return std::nullopt;
                     return Files{{"1_" + name, s.substr(0, msgs[1].pos)}, {"2_" + name, s.substr(msgs[1].pos)}};
                 }});
    m.push_back({"balance digit", Meaning::Changes,
                 onOne(balances,
                       [](const std::string& s, Span l, Rng& rng) {
                           const size_t amount = mt940BalanceSide(s, l) + 10;
                           return changeDigit(s, {amount, afterLineEnd(s, amount) - amount}, rng);
                       }),
                 3});
    m.push_back({"balance currency", Meaning::Changes,
                 onOne([](const std::string& s) { return mt940Balances(s, true); },
                       [](const std::string& s, Span l, Rng&) -> std::optional<std::string> {
                           std::string t = s;
                           const size_t c = mt940BalanceSide(s, l) + 7;
                           t.replace(c, 3, otherCurrency(s.substr(c, 3)));
                           return t;
                       }),
                 3});
    m.push_back({"balance side", Meaning::Changes,
                 onOne(balances,
                       [](const std::string& s, Span l, Rng&) -> std::optional<std::string> {
                           std::string t = s;
                           const size_t side = mt940BalanceSide(s, l);
                           t.replace(side, 1, flip(s[side]));
                           return t;
                       }),
                 3});
    // A second opening or closing line right after one of the statement's, its amount changed.
    m.push_back(
        {"second balance", Meaning::Changes,
         onOne(balances,
               [](const std::string& s, Span l, Rng& rng) -> std::optional<std::string> {
                   const std::string line = s.substr(l.pos, l.len);
                   const size_t amount = mt940BalanceSide(line, {0, line.size()}) + 10;
                   const std::optional<std::string> other = changeDigit(line, {amount, line.size() - amount}, rng);
                   if (!other) return std::nullopt;
                   return s.substr(0, l.end()) + *other + s.substr(l.end());
               }),
         3});
    m.push_back({"balance account", Meaning::Changes, onOne(middlePage, [](const std::string& s, Span msg, Rng& rng) {
                     const size_t acct = s.find(":25:", msg.pos) + 4;
                     return changeDigit(s, {acct + 4, 10}, rng);
                 })});
    m.push_back({"page dropped", Meaning::Changes, onOne(middlePage, removed)});
    // The pages under their statement's number alone (":28C:00064/002" becomes ":28C:00064").
    m.push_back({"pages of one number", Meaning::NoRepeat,
                 onBytes([](const std::string& s, Rng&) -> std::optional<std::string> {
                     std::string t = s;
                     const std::vector<Span> numbers = lines(s, ":28C:");
                     for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
                         const size_t slash = s.find('/', it->pos);
                         const size_t end = afterLineEnd(s, it->pos);
                         if (slash == std::string::npos || slash >= end) continue;
                         size_t stop = slash;
                         while (stop < end && s[stop] != '\r' && s[stop] != '\n') ++stop;
                         t.erase(slash, stop - slash);
                     }
                     if (t == s) return std::nullopt;
                     return t;
                 })});
    m.push_back({"statement twice", Meaning::Changes,
                 onOne(
                     [](const std::string& s) {
                         std::vector<Span> msgs = mt940Messages(s);
                         msgs.resize(1);
                         return msgs;
                     },
                     twice)});
    // The middle page of a statement again, in a file of its own.
    m.push_back({"page given again", Meaning::Changes,
                 [middlePage](const std::string& s, const std::string& name, Rng& rng) -> std::optional<Files> {
                     const std::vector<Span> pages = middlePage(s);
                     if (pages.empty()) return std::nullopt;
                     const Span page = pages[rng() % pages.size()];
                     return Files{{name, s}, {"page_" + name, s.substr(page.pos, page.len)}};
                 }});
    m.push_back({"sent again, currency changed", Meaning::NoRepeat, sentAgain([](const std::string& s) {
                     std::string t = s;
                     for (const Span& l : mt940Balances(s, true)) t.replace(mt940BalanceSide(s, l) + 7, 3, "CHF");
                     return t;
                 })});
    // Every entry's end-to-end reference another; an entry without one gets one.
    m.push_back({"sent again, other references", Meaning::NoRepeat, sentAgain([](const std::string& s) {
                     return replaceAll(replaceAll(s, "/EREF/", "/EREF/R-"), ":86:/NAME/", ":86:/EREF/R-0/NAME/");
                 })});
    return m;
}

std::vector<Mutation> mt942Mutations() {
    std::vector<Mutation> m = mt94xForms();
    m.erase(std::remove_if(m.begin(), m.end(), [](const Mutation& x) { return x.kind == "code in lower case"; }),
            m.end());
    // An MT942 carries no balance lines: the currency of its totals (":90D:1eur12,50") in lower case.
    m.push_back(
        {"code in lower case", Meaning::Keeps, onBytes([](const std::string& s, Rng&) -> std::optional<std::string> {
             std::string u = s;
             for (const Span& l : lines(s, ":90")) {
                 const size_t c = s.find_first_not_of("0123456789", l.pos + 5);
                 for (size_t i = c; i < c + 3; ++i) u[i] = static_cast<char>(std::tolower(u[i]));
             }
             return u;
         })});
    m.push_back({"statement twice", Meaning::Changes, onOne(mt940Messages, twice)});
    // A report of another time is another report.
    m.push_back({"sent again, new creation time", Meaning::NoRepeat, sentAgain([](const std::string& s) {
                     std::string t = s;
                     for (const Span& l : lines(s, ":13D:")) t[l.pos + 5 + 6] = t[l.pos + 5 + 6] == '1' ? '0' : '1';
                     return t;
                 })});
    m.push_back({"sent again, other references", Meaning::NoRepeat,
                 sentAgain([](const std::string& s) { return replaceAll(s, "/EREF/", "/EREF/R-"); })});
    m.push_back({"total changed", Meaning::Changes,
                 onOne(
                     [](const std::string& s) {
                         std::vector<Span> out = lines(s, ":90D:");
                         for (const Span& l : lines(s, ":90C:")) out.push_back(l);
                         for (Span& l : out) l = {l.pos + 5, afterLineEnd(s, l.pos) - l.pos - 5};
                         return out;
                     },
                     digitIn),
                 4});
    return m;
}

// --- CODA -------------------------------------------------------------------------------------------

// Records by their type (the first one or two characters).
std::vector<Span> records(const std::string& s, const std::string& type) { return lines(s, type); }

// A movement: its record 21 with detail number 0000 and every record 2x or 3x of its sequence number.
std::vector<Span> codaMovements(const std::string& s) {
    std::vector<Span> out;
    for (const Span& r : records(s, "21")) {
        if (s.compare(r.pos + 6, 4, "0000") != 0) continue;
        const std::string seq = s.substr(r.pos + 2, 4);
        size_t end = r.end();
        while (end < s.size() && (s[end] == '2' || s[end] == '3') && s.compare(end + 2, 4, seq) == 0)
            end = afterLineEnd(s, end);
        out.push_back({r.pos, end - r.pos});
    }
    return out;
}

// Where a balance record's account, currency, side and amount stand (record 1 or 8).
struct CodaBalance {
    size_t account, currency, side, amount;
};
CodaBalance codaBalance(const std::string& s, Span r) {
    const size_t off = s[r.pos] == '1' ? 1 : 0;  // record 1 has its account structure first
    return {r.pos + 4 + off, r.pos + 38 + off, r.pos + 41 + off, r.pos + 42 + off};
}
std::vector<Span> codaBalances(const std::string& s) {
    std::vector<Span> out = records(s, "1");
    for (const Span& r : records(s, "8")) out.push_back(r);
    return out;
}

std::vector<Span> codaStatements(const std::string& s) {
    std::vector<Span> out;
    for (const Span& h : records(s, "0000")) {
        const size_t trailer = s.find("\n9", h.pos);
        const size_t end = trailer == std::string::npos ? s.size() : afterLineEnd(s, trailer + 1);
        out.push_back({h.pos, end - h.pos});
    }
    return out;
}

std::vector<Mutation> codaMutations() {
    std::vector<Mutation> m = {
        {"byte order mark", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return kBom + s; })},
        {"encoding ISO-8859-1", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return latin1(s); })},
        {"white space", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return s + "\r\n"; })},
        {"split into two files", Meaning::Keeps,
         [](const std::string& s, const std::string& name, Rng&) -> std::optional<Files> {
             const std::vector<Span> st = codaStatements(s);
             if (st.size() < 2) return std::nullopt;
             return Files{{"1_" + name, s.substr(0, st[1].pos)}, {"2_" + name, s.substr(st[1].pos)}};
         }},
        {"amount digit", Meaning::Changes,
         onOne(codaMovements,
               [](const std::string& s, Span mv, Rng& rng) {
                   return changeDigit(s, {mv.pos + 32, 15}, rng);
               }),
         3},
        {"side mark", Meaning::Changes,
         onOne(codaMovements,
               [](const std::string& s, Span mv, Rng&) -> std::optional<std::string> {
                   std::string t = s;
                   t.replace(mv.pos + 31, 1, flip(s[mv.pos + 31]));
                   return t;
               }),
         3},
        {"entry removed", Meaning::Changes, onOne(codaMovements, removed), 3},
        {"entry twice", Meaning::Changes, onOne(codaMovements, twice), 3},
        {"balance digit", Meaning::Changes,
         onOne(codaBalances,
               [](const std::string& s, Span r, Rng& rng) {
                   return changeDigit(s, {codaBalance(s, r).amount, 15}, rng);
               }),
         3},
        {"balance currency", Meaning::Changes,
         onOne(codaBalances,
               [](const std::string& s, Span r, Rng&) -> std::optional<std::string> {
                   std::string t = s;
                   const size_t c = codaBalance(s, r).currency;
                   t.replace(c, 3, otherCurrency(s.substr(c, 3)));
                   return t;
               }),
         3},
        {"balance account", Meaning::Changes,
         onOne(codaBalances,
               [](const std::string& s, Span r, Rng& rng) {
                   const size_t a = codaBalance(s, r).account;
                   return changeDigit(s, {a + 4, 12}, rng);
               }),
         3},
        {"balance side", Meaning::Changes,
         onOne(codaBalances,
               [](const std::string& s, Span r, Rng&) -> std::optional<std::string> {
                   std::string t = s;
                   const size_t side = codaBalance(s, r).side;
                   t.replace(side, 1, flip(s[side]));
                   return t;
               }),
         3},
        {"total changed", Meaning::Changes,
         onOne(
             [](const std::string& s) {
                 std::vector<Span> out;
                 for (const Span& r : records(s, "9")) out.push_back({r.pos + 16, 36});
                 return out;
             },
             digitIn),
         4},
        {"statement twice", Meaning::Changes,
         onOne(
             [](const std::string& s) {
                 std::vector<Span> st = codaStatements(s);
                 st.resize(1);
                 return st;
             },
             twice)},
        // Each balance record's currency, the movements' sequence numbers (positions 3-6) as others.
        {"sent again, currency changed", Meaning::NoRepeat,
         sentAgain([](const std::string& s) {
             std::string t = s;
             for (const Span& r : codaBalances(s)) t.replace(codaBalance(s, r).currency, 3, "CHF");
             return t;
         })},
        {"sent again, other references", Meaning::NoRepeat,
         sentAgain([](const std::string& s) {
             std::string t = s;
             for (const char* type : {"21", "22", "23", "31", "32", "33"})
                 for (const Span& r : records(s, type)) t[r.pos + 2] = '9';
             return t;
         })},
    };
    return m;
}

// --- OFX --------------------------------------------------------------------------------------------

// An aggregate `<TAG>...</TAG>` as whole lines.
std::vector<Span> ofxAggregates(const std::string& s, const std::string& tag) { return elements(s, tag); }

// An element of one line: `<TAG>value` (with its line end).
std::vector<Span> ofxElements(const std::string& s, const std::string& tag) { return lines(s, "<" + tag + ">"); }

// Moves the span `what` to just before `before` (or just after `after`).
std::string moved(const std::string& s, Span what, size_t to) {
    const std::string piece = s.substr(what.pos, what.len);
    std::string rest = s.substr(0, what.pos) + s.substr(what.end());
    if (to > what.pos) to -= what.len;
    rest.insert(to, piece);
    return rest;
}

// The value of an element of one line (`<TAG>value`, up to a closing tag or the line end).
std::vector<Span> ofxValues(const std::string& s, const std::string& tag) {
    std::vector<Span> out;
    for (const Span& l : ofxElements(s, tag)) {
        const size_t from = l.pos + tag.size() + 2;
        const size_t to = s.find_first_of("<\r\n", from);
        out.push_back({from, std::min(to, l.end()) - from});
    }
    return out;
}

std::vector<Mutation> ofxMutations() {
    auto entries = [](const std::string& s) { return ofxAggregates(s, "STMTTRN"); };
    // The entries whose type (<TRNTYPE>) names their side: a credit or deposit, a debit, cheque, cash,
    // payment, point of sale, cash machine, fee or service charge. An entry of another type, or of
    // none, shows no side but its sign (an OFX statement carries no totals).
    auto typedEntries = [](const std::string& s) {
        std::vector<Span> out;
        for (const Span& e : ofxAggregates(s, "STMTTRN")) {
            const std::vector<Span> type = ofxValues(s.substr(0, e.end()), "TRNTYPE");
            if (type.empty() || type.back().pos < e.pos) continue;
            const std::string t = s.substr(type.back().pos, type.back().len);
            for (const char* side :
                 {"CREDIT", "DEP", "DEBIT", "CHECK", "CASH", "PAYMENT", "POS", "ATM", "FEE", "SRVCHG"})
                if (t == side) out.push_back(e);
        }
        return out;
    };
    auto amountOf = [](const std::string& s, Span e) {
        const size_t a = s.find("<TRNAMT>", e.pos) + 8;
        size_t b = a;
        while (b < s.size() &&
               (std::isdigit(static_cast<unsigned char>(s[b])) || s[b] == '.' || s[b] == '-' || s[b] == '+'))
            ++b;
        return Span{a, b - a};
    };
    return {
        {"byte order mark", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return kBom + s; })},
        {"white space", Meaning::Keeps, onBytes([](const std::string& s, Rng&) {
             // Every element line after the header indented.
             const size_t body = s.find("<OFX>");
             return s.substr(0, body) + replaceAll(s.substr(body), "\n<", "\n   <");
         })},
        {"code in lower case", Meaning::Keeps, onBytes([](const std::string& s, Rng&) -> std::optional<std::string> {
             std::string t = s;
             for (const Span& l : ofxElements(s, "CURDEF"))
                 for (size_t i = l.pos + 8; i < l.pos + 11; ++i) t[i] = static_cast<char>(std::tolower(t[i]));
             return t;
         })},
        {"order of elements", Meaning::Keeps,
         onOne([](const std::string& s) { return ofxAggregates(s, "STMTRS"); },
               [](const std::string& s, Span st, Rng& rng) -> std::optional<std::string> {
                   // The ledger balance first, or the currency last, or the account last.
                   const Span list = elements(s, "BANKTRANLIST", st).front();
                   switch (rng() % 3) {
                       case 0: {
                           const Span bal = elements(s, "LEDGERBAL", st).front();
                           return moved(s, bal, list.pos);
                       }
                       case 1: {
                           const Span cur = lines(s.substr(0, st.end()), "<CURDEF>").back();
                           return moved(s, cur, list.end());
                       }
                       default: {
                           const Span acct = elements(s, "BANKACCTFROM", st).front();
                           return moved(s, acct, afterLineEnd(s, s.rfind("</LEDGERBAL>", st.end())));
                       }
                   }
               }),
         4},
        {"amount digit", Meaning::Changes,
         onOne(entries,
               [amountOf](const std::string& s, Span e, Rng& rng) { return changeDigit(s, amountOf(s, e), rng); }),
         3},
        {"entity in a name", Meaning::Keeps,
         onOne([](const std::string& s) { return ofxValues(s, "NAME"); },
               [](const std::string& s, Span name, Rng& rng) -> std::optional<std::string> {
                   // One character of the name as a character reference, decimal or hexadecimal.
                   if (name.len == 0) return std::nullopt;
                   const size_t at = name.pos + rng() % name.len;
                   const auto c = static_cast<unsigned char>(s[at]);
                   std::ostringstream ref;
                   if (rng() % 2)
                       ref << "&#" << static_cast<unsigned>(c) << ';';
                   else
                       ref << "&#x" << std::hex << std::uppercase << static_cast<unsigned>(c) << ';';
                   return s.substr(0, at) + ref.str() + s.substr(at + 1);
               }),
         3},
        {"side mark", Meaning::Changes,
         onOne(typedEntries,
               [amountOf](const std::string& s, Span e, Rng&) -> std::optional<std::string> {
                   const Span a = amountOf(s, e);
                   std::string t = s;
                   if (s[a.pos] == '-')
                       t.erase(a.pos, 1);
                   else if (s[a.pos] == '+')
                       t[a.pos] = '-';
                   else
                       t.insert(a.pos, "-");
                   return t;
               }),
         3},
        {"entry removed", Meaning::Changes, onOne(entries, removed), 3},
        {"entry twice", Meaning::Changes, onOne(entries, twice), 3},
        {"balance digit", Meaning::Changes,
         onOne(
             [](const std::string& s) {
                 std::vector<Span> out;
                 for (const Span& b : elements(s, "LEDGERBAL")) {
                     const size_t a = s.find("<BALAMT>", b.pos) + 8;
                     out.push_back({a, afterLineEnd(s, a) - a});
                 }
                 return out;
             },
             digitIn),
         2},
        {"statement twice", Meaning::Changes,
         onOne(
             [](const std::string& s) {
                 std::vector<Span> st = ofxAggregates(s, "STMTTRNRS");
                 st.resize(1);
                 return st;
             },
             twice)},
        {"sent again, currency changed", Meaning::NoRepeat,
         sentAgain([](const std::string& s) { return codesAfter(s, "<CURDEF>"); })},
        {"sent again, other references", Meaning::NoRepeat,
         sentAgain([](const std::string& s) { return replaceAll(s, "<FITID>", "<FITID>R-"); })},
    };
}

// --- JSON -------------------------------------------------------------------------------------------

using OJson = nlohmann::ordered_json;

void reverseKeys(OJson& j) {
    if (j.is_object()) {
        OJson r = OJson::object();
        std::vector<std::string> keys;
        for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
            OJson v = j[*k];
            reverseKeys(v);
            r[*k] = v;
        }
        j = r;
    } else if (j.is_array()) {
        for (OJson& e : j) reverseKeys(e);
    }
}

// The transactions of the export, with their places in the text (each a line of its own or more).
std::vector<Span> jsonTransactions(const std::string& s) {
    std::vector<Span> out;
    const size_t list = s.find("\"Transactions\"");
    for (size_t a = s.find("\n    {", list); a != std::string::npos; a = s.find("\n    {", a + 1)) {
        const size_t b = s.find("\n    }", a);
        out.push_back({a, b + 6 - a});
    }
    return out;
}

std::vector<Mutation> jsonMutations() {
    auto values = [](const std::string& s) {
        std::vector<Span> out;
        for (size_t a = s.find("\"Value\": "); a != std::string::npos; a = s.find("\"Value\": ", a + 1)) {
            const size_t from = a + 9;
            out.push_back({from, s.find_first_of(",}", from) - from});
        }
        return out;
    };
    auto withComma = [](std::function<std::optional<std::string>(const std::string&, Span, Rng&)> f) {
        // An element of the list with its comma, so that the list stays a list.
        return [f](const std::string& s, Span t, Rng& rng) {
            if (s[t.end()] == ',')
                t.len += 1;
            else if (s[t.pos - 1] == ',')
                t = {t.pos - 1, t.len + 1};
            return f(s, t, rng);
        };
    };
    return {
        {"byte order mark", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return kBom + s; })},
        {"encoding \\u escapes", Meaning::Keeps,
         onBytes([](const std::string& s, Rng&) { return OJson::parse(s).dump(2, ' ', true); })},
        {"white space", Meaning::Keeps, onBytes([](const std::string& s, Rng&) { return OJson::parse(s).dump(); })},
        {"code in lower case", Meaning::Keeps, onBytes([](const std::string& s, Rng&) {
             return replaceAll(s, "\"Currency\": \"EUR\"", "\"Currency\": \"eur\"");
         })},
        {"order of elements", Meaning::Keeps, onBytes([](const std::string& s, Rng&) {
             OJson j = OJson::parse(s);
             reverseKeys(j);
             return j.dump(1);
         })},
        {"amount digit", Meaning::Changes, onOne(values, digitIn), 3},
        {"side mark", Meaning::Changes,
         onOne(values,
               [](const std::string& s, Span v, Rng&) -> std::optional<std::string> {
                   std::string t = s;
                   if (s[v.pos] == '-')
                       t.erase(v.pos, 1);
                   else
                       t.insert(v.pos, "-");
                   return t;
               }),
         3},
        {"entry removed", Meaning::Changes, onOne(jsonTransactions, withComma(removed)), 3},
        {"entry twice", Meaning::Changes,
         onOne(jsonTransactions,
               [](const std::string& s, Span t, Rng&) -> std::optional<std::string> {
                   return s.substr(0, t.end()) + "," + s.substr(t.pos, t.len) + s.substr(t.end());
               }),
         3},
        {"sent again, currency changed", Meaning::NoRepeat,
         sentAgain([](const std::string& s) { return codesAfter(s, "\"Currency\": \""); })},
        {"sent again, other references", Meaning::NoRepeat,
         sentAgain([](const std::string& s) {
             return replaceAll(s, "\"TransactionNumber\": \"", "\"TransactionNumber\": \"R-");
         })},
    };
}

// ---------------------------------------------------------------------------------------------------
// The readers and their fixtures

// The line of the mutated file where it first differs from the fixture, to name a failure.
std::string changedLine(const std::string& before, const Files& after) {
    if (after.size() != 1) return "(" + std::to_string(after.size()) + " files)";
    const std::string& now = after.front().bytes;
    size_t i = 0;
    while (i < before.size() && i < now.size() && before[i] == now[i]) ++i;
    const size_t from = lineStart(now, std::min(i, now.size()));
    std::string line = now.substr(from, std::min<size_t>(afterLineEnd(now, from) - from, 100));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return "at \"" + line + "\"";
}

std::vector<Mutation> withExportReadBack(std::vector<Mutation> m) {
    m.push_back(exportReadBack());
    return m;
}

struct ReaderCase {
    std::string reader;   // the column of the table
    std::string fixture;  // under tests/fixtures
    std::vector<Mutation> mutations;
};

std::vector<ReaderCase> readerCases() {
    return {
        {"MT940", "mutation/mt940_pages.sta", withExportReadBack(withLineEnds(mt940Mutations()))},
        {"MT942", "mt940/ing.mt942.sta", withExportReadBack(withLineEnds(mt942Mutations()))},
        {"CAMT.052", "mutation/camt052_intraday.xml",
         withExportReadBack(withLineEnds(camtMutations("Rpt", false, true, Meaning::NoRepeat)))},
        {"CAMT.053", "mutation/camt053_two_statements.xml",
         withExportReadBack(withLineEnds(camtMutations("Stmt", true, true, Meaning::Changes)))},
        {"CAMT.054", "mutation/camt054_batch.xml",
         withExportReadBack(withLineEnds(camtMutations("Ntfctn", false, false, Meaning::NoRepeat)))},
        {"CODA", "mutation/coda_statements.cod", withExportReadBack(withLineEnds(codaMutations()))},
        {"OFX", "ofx/ofx102_two_statements.ofx", withExportReadBack(withLineEnds(ofxMutations()))},
        {"JSON", "mutation/json_transactions.json", withExportReadBack(withLineEnds(jsonMutations()))},
        {"pain.001", "pain/pain001_two_blocks.xml", withLineEnds(painMutations("CdtTrfTxInf"))},
        {"pain.008", "mutation/pain008_collection.xml", withLineEnds(painMutations("DrctDbtTxInf"))},
    };
}

// Misses the file cannot show: reader, mutation kind, and why. Keep it short and true: a miss a
// reader could catch is a fault, not a limit.
struct KnownLimit {
    std::string reader;
    std::string kind;
    std::string reason;
};
const std::string kOfxNoTotals =
    "an OFX statement carries no opening balance and no totals, only its closing (LEDGERBAL): the opening is derived "
    "from it and the entries, so whatever its entries are, the statement adds up";
const std::string kJsonNoTotals = "the JSON export carries no balances, totals or counts of its transactions";
const std::vector<KnownLimit> kKnownLimits = {
    {"OFX", "amount digit", kOfxNoTotals},
    {"OFX", "entry removed", kOfxNoTotals},
    {"OFX", "balance digit", kOfxNoTotals + " (a changed closing gives another derived opening)"},
    {"JSON", "amount digit", kJsonNoTotals},
    {"JSON", "side mark", kJsonNoTotals + " (the sign of Value is the side)"},
    {"JSON", "entry removed", kJsonNoTotals},
    {"JSON", "entry twice",
     kJsonNoTotals + ", and its TransactionNumber is optional and not said to be unique: two equal transactions may "
                     "be two payments"},
};

// Misses that the row check of every stored row catches: none left (a JSON currency code in lower
// case is stored in upper case since the row check landed).
const std::vector<KnownLimit> kAwaitingRowCheck = {};

// Misses a reader or the batch could catch: faults, reported, not limits. Remove a line with its fix.
const std::vector<KnownLimit> kFaultsReported = {};

const KnownLimit* listed(const std::vector<KnownLimit>& list, const std::string& reader, const std::string& kind) {
    for (const KnownLimit& l : list)
        if (l.reader == reader && l.kind == kind) return &l;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------

// The batch's text of a statement or a file read more than once, if it told one.
std::string repeatTold(const Reading& r) {
    for (const std::string& w : r.warnings)
        if (w.find("meer dan eens ingelezen") != std::string::npos || w.find("dubbel ingelezen") != std::string::npos)
            return w;
    return "";
}

struct Cell {
    int caught = 0, same = 0, quiet = 0, missed = 0;
    std::string text() const {
        std::string t;
        auto add = [&t](int n, const char* what) {
            if (!n) return;
            if (!t.empty()) t += " ";
            t += std::to_string(n) + " " + what;
        };
        add(caught, "caught");
        add(same, "same");
        add(quiet, "no repeat");
        add(missed, "missed");
        return t.empty() ? "-" : t;
    }
};

TEST(MutationTest, EveryReaderStoresTheSameRowsOrReports) {
    Batches batches(std::filesystem::temp_directory_path() / ("kv-mutation-" + std::to_string(::getpid())));
    const std::vector<ReaderCase> cases = readerCases();

    std::vector<std::string> kinds;  // rows of the table in first-seen order, kept meanings first
    for (Meaning meaning : {Meaning::Keeps, Meaning::Changes, Meaning::NoRepeat})
        for (const ReaderCase& c : cases)
            for (const Mutation& m : c.mutations)
                if (m.meaning == meaning && std::find(kinds.begin(), kinds.end(), m.kind) == kinds.end())
                    kinds.push_back(m.kind);
    std::map<std::pair<std::string, std::string>, Cell> table;
    std::vector<std::string> failures;

    for (const ReaderCase& c : cases) {
        const std::string bytes = fixtureBytes(c.fixture);
        const std::string name = std::filesystem::path(c.fixture).filename().string();
        const Reading base = batches.read(one(name, bytes));
        ASSERT_FALSE(base.reported()) << c.reader << " " << c.fixture
                                      << " is not a valid fixture: " << base.firstWarning();
        ASSERT_NE(base.rows.find('\n', base.rows.find("-- Transactions") + 16), base.rows.find("-- Balansen") - 1)
            << c.fixture << " stores no transactions";

        Rng rng(kSeed);
        for (const Mutation& m : c.mutations) {
            Cell& cell = table[{m.kind, c.reader}];
            for (int v = 0; v < m.variants; ++v) {
                const std::optional<Files> files = m.make(bytes, name, rng);
                if (!files && m.mayNotApply) break;
                if (!files) {
                    failures.push_back(c.reader + " / " + m.kind + ": the mutation finds nothing to change in " +
                                       c.fixture);
                    break;
                }
                const Reading r = batches.read(*files);
                const std::string what =
                    c.reader + " / " + m.kind + " #" + std::to_string(v + 1) + " " + changedLine(bytes, *files);
                if (m.meaning == Meaning::Keeps) {
                    if (!r.reported() && r.rows == base.rows) {
                        ++cell.same;
                    } else {
                        ++cell.missed;
                        std::string why = r.reported() ? "reported: " + r.firstWarning() : "stored other rows";
                        if (!r.reported()) {
                            // The first line that differs.
                            std::istringstream a(base.rows), b(r.rows);
                            std::string la, lb;
                            while (std::getline(a, la) && std::getline(b, lb) && la == lb) {
                            }
                            why += "\n    was: " + la + "\n    now: " + lb;
                        }
                        failures.push_back(what + " (keeps the meaning) " + why);
                    }
                } else if (m.meaning == Meaning::NoRepeat) {
                    if (const std::string told = repeatTold(r); told.empty()) {
                        ++cell.quiet;
                    } else {
                        ++cell.missed;
                        failures.push_back(what + " (holds no statement twice) told: " + told);
                    }
                } else if (r.reported()) {
                    ++cell.caught;
                } else {
                    ++cell.missed;
                    failures.push_back(
                        what + " (changes the meaning) stored " +
                        (r.rows == base.rows ? std::string("the same rows") : std::string("other rows")) +
                        " without a word");
                }
            }
        }
    }

    // The table.
    std::ostringstream out;
    const int first = 22, width = 22;
    out << "\nMutations per reader (fixed seed " << kSeed
        << "): caught = reported, same = the same rows without a word, no repeat = no statement told twice,\n"
        << "missed = neither; (limit) the file cannot show it, (row check) caught once the row check reads it,\n"
        << "(fault) a fault reported, not yet mended; - not applicable\n";
    out << std::left << std::setw(first) << "mutation";
    for (const ReaderCase& c : cases) out << std::setw(width) << c.reader;
    out << "\n";
    for (const std::string& kind : kinds) {
        out << std::setw(first) << kind;
        for (const ReaderCase& c : cases) {
            const auto it = table.find({kind, c.reader});
            std::string t = it == table.end() ? "-" : it->second.text();
            if (it != table.end() && it->second.missed) {
                if (listed(kKnownLimits, c.reader, kind))
                    t += " (limit)";
                else if (listed(kAwaitingRowCheck, c.reader, kind))
                    t += " (row check)";
                else if (listed(kFaultsReported, c.reader, kind))
                    t += " (fault)";
            }
            out << std::setw(width) << t;
        }
        out << "\n";
    }
    for (const auto& [title, list] :
         {std::pair{"Known limits", &kKnownLimits}, std::pair{"Awaiting the row check", &kAwaitingRowCheck},
          std::pair{"Faults reported", &kFaultsReported}}) {
        if (list->empty()) continue;
        out << title << ":\n";
        for (const KnownLimit& l : *list) out << "  " << l.reader << " / " << l.kind << ": " << l.reason << "\n";
    }
    std::cout << out.str() << std::flush;

    // Misses that are listed are allowed; a listed one that no longer misses is a stale line.
    std::vector<std::string> unexpected;
    for (const std::string& f : failures) {
        bool allowed = false;
        for (const auto& [key, cell] : table)
            if (f.rfind(key.second + " / " + key.first + " #", 0) == 0 &&
                (listed(kKnownLimits, key.second, key.first) || listed(kAwaitingRowCheck, key.second, key.first) ||
                 listed(kFaultsReported, key.second, key.first)))
                allowed = true;
        if (!allowed) unexpected.push_back(f);
    }
    for (const auto* list : {&kKnownLimits, &kAwaitingRowCheck, &kFaultsReported})
        for (const KnownLimit& l : *list) {
            const auto it = table.find({l.kind, l.reader});
            if (it == table.end() || it->second.missed == 0)
                unexpected.push_back(l.reader + " / " + l.kind +
                                     " is listed as missed but is no longer missed: remove its line");
        }
    for (const std::string& u : unexpected) ADD_FAILURE() << u;
}

// Files as another writer may write them, each read as the fixture it says the same as: a JSON
// export printed with every key on a line and the keys of each object in another order, a payment
// file in UTF-16 with its byte-order mark (both were once taken for no statement file).
TEST(MutationTest, FormsAnotherWriterMayChooseReadAsTheirFixture) {
    Batches batches(std::filesystem::temp_directory_path() / ("kv-mutation-forms-" + std::to_string(::getpid())));
    const struct {
        const char* file;
        const char* sameAs;
        const char* kind;
    } cases[] = {
        {"mutation/json_pretty_other_key_order.json", "mutation/json_transactions.json", "40"},
        {"mutation/pain001_two_blocks_utf16.xml", "pain/pain001_two_blocks.xml", "50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Reading expected = batches.read(one("a", fixtureBytes(c.sameAs)));
        ASSERT_FALSE(expected.reported()) << expected.firstWarning();
        const Reading r = batches.read(one("a", fixtureBytes(c.file)));
        EXPECT_EQ(r.kinds, std::vector<std::string>{c.kind});
        EXPECT_FALSE(r.reported()) << r.firstWarning();
        EXPECT_EQ(r.rows, expected.rows);
    }
}

}  // namespace
