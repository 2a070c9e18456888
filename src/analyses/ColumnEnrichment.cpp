#include "analyses/ColumnEnrichment.h"

#include <cctype>
#include <charconv>
#include <set>
#include <unordered_set>

#include "core/Db.h"
#include "core/Text.h"

namespace enrich {

const char* const kRiskFailureMessage =
    "Fout opgetreden. Voer de risicocalculatie opnieuw uit en zet het vinkje 'forceer database-update' aan.";

namespace {

constexpr std::size_t kBatch = 500;

void logLine(const Context& ctx, const std::string& line) {
    if (ctx.log) ctx.log(line);
}

// Whole-number tags bind as integers; any other tag cannot match a row id and binds as NULL.
void bindId(Statement& st, int index, const std::string& id) {
    std::int64_t v = 0;
    const char* b = id.data();
    const char* e = b + id.size();
    if (b != e && *b == '+') ++b;
    auto [ptr, ec] = std::from_chars(b, e, v);
    if (ec == std::errc() && ptr == e)
        st.bind(index, v);
    else
        st.bindNull(index);
}

// Runs head + "WHERE idColumn IN (?,..)" per batch of at most 500 ids; `row` reads each answer row.
template <typename RowFn>
void runBatches(Db& db, const Context& ctx, const std::vector<std::string>& ids, const std::string& head,
                const std::string& idColumn, RowFn&& row) {
    auto prepare = [&](std::size_t n) {
        std::string sql = head + "WHERE " + idColumn + " IN (";
        for (std::size_t j = 0; j < n; ++j) sql += j ? ",?" : "?";
        sql += ")";
        return db.prepare(sql);
    };
    // Every full batch runs the one statement prepared for 500 ids; the last batch its own.
    Statement full;
    for (std::size_t p = 0; p < ids.size(); p += kBatch) {
        const std::size_t n = std::min(kBatch, ids.size() - p);
        Statement own;
        if (n == kBatch) {
            if (!full.valid()) full = prepare(kBatch);
            full.reset();
        } else {
            own = prepare(n);
        }
        Statement& st = n == kBatch ? full : own;
        for (std::size_t j = 0; j < n; ++j) bindId(st, static_cast<int>(j + 1), ids[p + j]);
        if (ctx.batchSizes) ctx.batchSizes->push_back(static_cast<int>(n));
        while (st.step()) row(st);
    }
}

std::string textOf(const Statement& st, int c) { return st.isNull(c) ? std::string() : st.getText(c); }

bool usable(const std::shared_ptr<Dataset>& s) {
    return s && s->rowcount > 0 && s->colcount > 0 && !s->sRowtag.empty();
}

std::string sqlName(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\"";
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

const std::vector<std::string>& transactionFields() {
    static const std::vector<std::string> f{"MsgId",        "CreDtTm",          "Nm",
                                            "StmtId",       "StmtElctrncSeqNb", "StmtCreDtTm",
                                            "StmtIBAN",     "StmtCcy",          "StmtBIC",
                                            "NTRYcount",    "NtryRef",          "Amt",
                                            "CdtDbtInd",    "BookgDt",          "ValDt",
                                            "DomnCd",       "FmlyCd",           "SubFmlyCd",
                                            "AddtlNtryInf", "PrtryCd",          "PrtryIssr",
                                            "RefsMsgId",    "RefsAcctSvcrRef",  "RefsEndToEndId",
                                            "RefsMndtId",   "AmtDtlsAmt",       "RmtInfRef",
                                            "AddtlRmtInf",  "PartyType",        "PartyNm",
                                            "PartyIBAN",    "PartyBIC",         "PartyCtry",
                                            "PartyAdress",  "PartyUltmtNm",     "Ustrd",
                                            "Details",      "InitgPtyNm",       "PmtInfId",
                                            "PrtryTp",      "PrvtId",           "InstdAmt",
                                            "SrcCcy",       "TrgtCcy",          "UnitCcy",
                                            "XchgRate",     "PrtryAmtTp",       "BtchPmtInfId",
                                            "BtchNbOfTxs",  "BtchTtlAmt",       "BtchCdtDbtInd",
                                            "FileName"};
    return f;
}

const std::vector<std::string>& riskFields() {
    static const std::vector<std::string> f{
        "trRowID",           "Amt",           "z2_abs",       "roundScore",         "flag_Z2",   "flag_Round",
        "flag_words",        "Words",         "flag_weekend", "flag_holiday",       "flag_amnt", "flag_rare_party",
        "flag_foreign_iban", "flag_currency", "flag_batch",   "flag_missing_party", "RiskScore"};
    return f;
}

std::vector<std::string> idSet(const Dataset& s) {
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    for (const std::string& tag : s.sRowtag) {
        std::string t = trim(tag);
        if (t.empty() || !seen.insert(t).second) continue;
        ids.push_back(std::move(t));
    }
    return ids;
}

std::int64_t insertionColumn(const Dataset& s, std::int64_t column) {
    return (column < 1 || column > s.colcount) ? s.colcount : column;
}

std::shared_ptr<Dataset> widenedCopy(const Dataset& s, std::int64_t k, const std::vector<NewColumn>& added) {
    auto d = std::make_shared<Dataset>();
    for (std::int64_t c = 1; c <= s.colcount; ++c) {
        d->AddHead(s.GetHead(c), s.GetType(c));
        if (c == k)
            for (const NewColumn& n : added) d->AddHead(n.heading, n.type);
    }
    d->sData.reserve(static_cast<std::size_t>(s.rowcount * d->colcount));
    std::vector<const std::string*> found(added.size());
    for (std::int64_t r = 1; r <= s.rowcount; ++r) {
        const std::size_t ri = static_cast<std::size_t>(r - 1);
        const std::string t = ri < s.sRowtag.size() ? trim(s.sRowtag[ri]) : std::string();
        if (s.bRowtag) d->sRowtag.push_back(t);
        for (std::size_t i = 0; i < added.size(); ++i) {
            found[i] = nullptr;
            if (t.empty() || !added[i].answers) continue;
            auto it = added[i].answers->find(t);
            if (it != added[i].answers->end()) found[i] = &it->second;
        }
        for (std::int64_t c = 1; c <= s.colcount; ++c) {
            d->appendCell(s.cellView(r, c));
            if (c == k)
                for (const std::string* v : found) d->appendCell(v ? std::string_view(*v) : std::string_view());
        }
    }
    d->rowcount = s.rowcount;
    d->bRowtag = s.bRowtag;
    return d;
}

std::shared_ptr<Dataset> addTransactionField(const std::shared_ptr<Dataset>& s, const Context& ctx, std::int64_t column,
                                             const std::string& fieldIn, const std::string& headingIn) {
    if (!usable(s)) return s;
    const std::int64_t k = insertionColumn(*s, column);
    const std::string field = trim(fieldIn);
    if (field.empty()) return s;
    // Only a name of the fixed list reaches the statement, spelled as the list spells it.
    std::string name;
    for (const std::string& n : transactionFields())
        if (textEquals(n, field)) name = n;
    if (name.empty()) {
        logLine(ctx, "ADDtransactionFieldsGEN: onbekende Transactions-kolom: " + field);
        return s;
    }
    std::string heading = trim(headingIn);
    if (heading.empty()) heading = field;
    const std::int64_t type = name == "XchgRate" ? kTypeAmount : name == "BtchNbOfTxs" ? kTypeCount : kTypeText;
    const std::vector<std::string> ids = idSet(*s);
    if (ids.empty()) return s;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ctx.dataFile, ec)) {
        logLine(ctx, "ADDtransactionFieldsGEN: data.sqlite niet gevonden.");
        return s;
    }
    AnswerMap answers;
    answers.reserve(ids.size());
    try {
        Db db(ctx.dataFile.string(), std::string(), OpenMode::ReadOnly);
        runBatches(db, ctx, ids, "SELECT RowID, " + name + " AS F FROM Transactions ", "RowID",
                   [&](const Statement& st) { answers[trim(st.getText(0))] = textOf(st, 1); });
    } catch (const DbError& e) {
        logLine(ctx, std::string("Databasefout in ADDtransactionFieldsGEN: ") + e.what());
        return s;
    } catch (const std::exception& e) {
        logLine(ctx, std::string("Onverwachte fout in ADDtransactionFieldsGEN: ") + e.what());
        return s;
    }
    return widenedCopy(*s, k, {{heading, type, &answers}});
}

std::shared_ptr<Dataset> addRiskColumn(const std::shared_ptr<Dataset>& s, const Context& ctx, std::int64_t column,
                                       const std::string& fieldIn, const std::string& headingIn, bool& failed) {
    failed = false;
    if (!usable(s)) return s;
    const std::int64_t k = insertionColumn(*s, column);
    const std::string field = trim(fieldIn);
    std::string name;
    for (const std::string& n : riskFields())
        if (textEquals(n, field)) name = n;
    if (name.empty()) return s;
    std::string heading = trim(headingIn);
    if (heading.empty()) heading = field;
    const std::vector<std::string> ids = idSet(*s);
    if (ids.empty()) return s;
    // The data database is never created by a read: a missing file gives the table back unchanged.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ctx.dataFile, ec)) return s;
    const bool score = name == "RiskScore";
    AnswerMap answers, explanations;
    answers.reserve(ids.size());
    if (score) explanations.reserve(ids.size());
    try {
        Db db;
        try {
            db = Db(ctx.dataFile.string(), std::string(), OpenMode::ReadOnly);
        } catch (const DbError&) {
            return s;
        }
        const std::string head =
            score ? "SELECT trRowID, RiskScore AS F, NULLIF(RTRIM("
                    "  (CASE WHEN flag_Z2 = 1     THEN 'Z-score per transaction type, ' ELSE '' END) || "
                    "  (CASE WHEN flag_Round = 1     THEN 'Round amount, ' ELSE '' END) || "
                    "  (CASE WHEN flag_words = 1     THEN 'Keywords, ' ELSE '' END) || "
                    "  (CASE WHEN flag_weekend = 1     THEN 'Weekend, ' ELSE '' END) || "
                    "  (CASE WHEN flag_holiday = 1     THEN 'Holiday, ' ELSE '' END) || "
                    "  (CASE WHEN flag_amnt = 1     THEN 'Amount size, ' ELSE '' END) || "
                    "  (CASE WHEN flag_rare_party = 1     THEN 'Rare counterparty, ' ELSE '' END) || "
                    "  (CASE WHEN flag_foreign_iban = 1     THEN 'Foreign IBAN, ' ELSE '' END) || "
                    "  (CASE WHEN flag_currency = 1     THEN 'Foreign currency / exchange rate, ' ELSE '' END) || "
                    "  (CASE WHEN flag_batch = 1     THEN 'Batch payment, ' ELSE '' END) || "
                    "  (CASE WHEN flag_missing_party = 1     THEN 'Missing counterparty, ' ELSE '' END),   ', '), '')"
                    " AS Explanation FROM RisicoclassificatieKV "
                  : "SELECT trRowID, " + name + " AS F FROM RisicoclassificatieKV ";
        runBatches(db, ctx, ids, head, "trRowID", [&](const Statement& st) {
            const std::string key = trim(textOf(st, 0));
            answers[key] = textOf(st, 1);
            if (score) explanations[key] = textOf(st, 2);
        });
    } catch (const std::exception&) {
        failed = true;
        return s;
    }
    std::vector<NewColumn> added{{heading, kTypeText, &answers}};
    if (score) added.push_back({"RiskExplanation", kTypeText, &explanations});
    return widenedCopy(*s, k, added);
}

namespace {

bool fieldExists(Db& db, const std::string& tableIn, const std::string& fieldIn, const Context& ctx,
                 std::string* declared) {
    const std::string table = trim(tableIn), field = trim(fieldIn);
    if (table.empty() || field.empty()) return false;
    try {
        Statement st = db.prepare("PRAGMA table_info(" + sqlName(table) + ")");
        const int nameCol = 1, typeCol = 2;
        while (st.step()) {
            if (textEquals(textOf(st, nameCol), field)) {
                if (declared) *declared = textOf(st, typeCol);
                return true;
            }
        }
    } catch (const DbError& e) {
        logLine(ctx, std::string("ADDtransactionFieldExists: ") + e.what());
    }
    return false;
}

std::int64_t typeOfDeclared(const std::string& declaredIn, const std::string& field) {
    const std::string d = upper(declaredIn);
    if (d.find("INT") != std::string::npos) return kTypeCount;
    for (const char* n : {"REAL", "DOUBLE", "FLOAT", "NUMERIC", "DECIMAL"})
        if (d.find(n) != std::string::npos) return kTypeAmount;
    if (textEquals(field, "bookgdt") || textEquals(field, "valdt")) return kTypeDate;
    return kTypeText;
}

}  // namespace

std::shared_ptr<Dataset> addTransactionFieldsMulti(const std::shared_ptr<Dataset>& s, const Context& ctx,
                                                   std::int64_t column, const std::string& specIn) {
    if (!usable(s)) return s;
    const std::int64_t k = insertionColumn(*s, column);
    const std::string spec = trim(specIn);
    if (spec.empty()) return s;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ctx.dataFile, ec)) {
        logLine(ctx, "ADDtransactionFieldsMultiGEN: data.sqlite niet gevonden.");
        return s;
    }
    struct Pick {
        std::string table, field, heading, column;  // column: the field as the schema spells it
        std::int64_t type = 1;
    };
    std::vector<Pick> picks;
    std::vector<AnswerMap> answers;
    try {
        Db db(ctx.dataFile.string(), std::string(), OpenMode::ReadOnly);
        for (const std::string& raw : split(spec, ',')) {
            const std::string piece = trim(raw);
            if (piece.empty()) continue;
            const std::vector<std::string> parts = split(piece, '|');
            if (parts.size() != 2) {
                logLine(ctx, "ADDtransactionFieldsMultiGEN: ongeldige veldspecificatie: " + piece);
                continue;
            }
            const std::string table = trim(parts[0]), field = trim(parts[1]);
            if (table.empty() || field.empty()) continue;
            if (!textEquals(table, "transactions")) {
                logLine(ctx, "ADDtransactionFieldsMultiGEN: tabel niet toegestaan: " + table);
                continue;
            }
            std::string declared;
            if (!fieldExists(db, table, field, ctx, &declared)) {
                logLine(ctx, "ADDtransactionFieldsMultiGEN: veld niet gevonden: " + table + "." + field);
                continue;
            }
            picks.push_back({table, field, field, field, typeOfDeclared(declared, field)});
        }
        if (picks.empty()) return s;
        for (Pick& p : picks) {
            int same = 0;
            for (const Pick& q : picks) same += textEquals(q.field, p.field) ? 1 : 0;
            if (same >= 2) p.heading = p.table + "." + p.field;
        }
        const std::vector<std::string> ids = idSet(*s);
        if (ids.empty()) return s;
        std::string head = "SELECT tr.RowID AS KVS_RowID, ";
        for (std::size_t i = 0; i < picks.size(); ++i)
            head += (i ? ", " : "") + std::string("tr.") + sqlName(picks[i].column) + " AS F" + std::to_string(i);
        head += " FROM Transactions tr ";
        answers.resize(picks.size());
        for (AnswerMap& a : answers) a.reserve(ids.size());
        runBatches(db, ctx, ids, head, "tr.RowID", [&](const Statement& st) {
            const std::string key = trim(textOf(st, 0));
            for (std::size_t i = 0; i < picks.size(); ++i) answers[i][key] = textOf(st, static_cast<int>(i + 1));
        });
    } catch (const DbError& e) {
        logLine(ctx, std::string("Databasefout in ADDtransactionFieldsMultiGEN: ") + e.what());
        return s;
    } catch (const std::exception& e) {
        logLine(ctx, std::string("Onverwachte fout in ADDtransactionFieldsMultiGEN: ") + e.what());
        return s;
    }
    std::vector<NewColumn> added;
    for (std::size_t i = 0; i < picks.size(); ++i) added.push_back({picks[i].heading, picks[i].type, &answers[i]});
    return widenedCopy(*s, k, added);
}

std::shared_ptr<Dataset> removeColumn(const std::shared_ptr<Dataset>& s, std::int64_t column) {
    if (!s || s->colcount == 0 || column < 1 || column > s->colcount) return s;
    auto d = std::make_shared<Dataset>();
    if (s->colcount == 1) {
        d->rowcount = s->rowcount;
        d->sRowtag = s->sRowtag;
        return d;
    }
    for (std::int64_t c = 1; c <= s->colcount; ++c)
        if (c != column) d->AddHead(s->GetHead(c), s->GetType(c));
    d->sData.reserve(static_cast<std::size_t>(s->rowcount * d->colcount));
    for (std::int64_t r = 1; r <= s->rowcount; ++r) {
        for (std::int64_t c = 1; c <= s->colcount; ++c)
            if (c != column) d->appendCell(s->cellView(r, c));
        if (s->bRowtag) {
            const std::size_t ri = static_cast<std::size_t>(r - 1);
            d->sRowtag.push_back(ri < s->sRowtag.size() ? trim(s->sRowtag[ri]) : std::string());
        }
    }
    d->rowcount = s->rowcount;
    d->bRowtag = s->bRowtag;
    return d;
}

namespace {

std::string trimmedText(const Statement& st, int c) { return st.isNull(c) ? std::string() : trim(st.getText(c)); }

std::string issuerOf(const Statement& st) {
    if (!st.isNull(2)) return trim(st.getText(2));
    // Without an issuer, a Triodos account names it.
    const std::string iban = trimmedText(st, 3);
    if (iban.size() >= 8 && iban.compare(0, 2, "NL") == 0 && iban.compare(4, 4, "TRIO") == 0) return "TRIODOS";
    return {};
}

}  // namespace

std::shared_ptr<Dataset> addCodeDescription(const std::shared_ptr<Dataset>& s, const Context& ctx,
                                            const std::filesystem::path& codesFile, std::int64_t column,
                                            const std::string& headingIn, bool dutch, bool iso) {
    if (!usable(s)) return s;
    const std::int64_t k = insertionColumn(*s, column);
    std::string heading = trim(headingIn);
    if (heading.empty()) heading = std::string(dutch ? "Transactiesoort" : "Transaction type") + (iso ? " ISO" : "");
    const std::vector<std::string> ids = idSet(*s);
    if (ids.empty()) return s;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ctx.dataFile, ec)) {
        logLine(ctx, "ADDtransactionDescriptionGEN: data.sqlite niet gevonden.");
        return s;
    }
    if (!std::filesystem::is_regular_file(codesFile, ec)) {
        logLine(ctx, "ADDtransactionDescriptionGEN: banktransactioncodes.db niet gevonden.");
        return s;
    }
    AnswerMap english, nederlands, answers;
    try {
        {
            Db ref(codesFile.string(), std::string(), OpenMode::ReadOnly);
            Statement st = ref.prepare(iso ? "SELECT Code, DescriptionEN, DescriptionNL FROM ISO20022Codetabel"
                                           : "SELECT Key, Description_EN, Description_NL FROM BankTransCodes");
            while (st.step()) {
                const std::string key = trimmedText(st, 0);
                if (key.empty()) continue;
                english[key] = trimmedText(st, 1);
                nederlands[key] = trimmedText(st, 2);
            }
        }
        auto describe = [&](const std::string& key) {
            std::string d;
            if (dutch) {
                auto it = nederlands.find(key);
                if (it != nederlands.end()) d = it->second;
            }
            if (d.empty()) {
                auto it = english.find(key);
                if (it != english.end()) d = it->second;
            }
            return d;
        };
        Db db(ctx.dataFile.string(), std::string(), OpenMode::ReadOnly);
        const std::string head = iso ? "SELECT RowID, DomnCd, FmlyCd, SubFmlyCd FROM Transactions "
                                     : "SELECT RowID, PrtryCd, PrtryIssr, StmtIBAN FROM Transactions ";
        runBatches(db, ctx, ids, head, "RowID", [&](const Statement& st) {
            std::string key;
            if (iso) {
                const std::string d = trimmedText(st, 1), f = trimmedText(st, 2), sub = trimmedText(st, 3);
                if (!d.empty() && !f.empty() && !sub.empty()) key = d + "." + f + "." + sub;
            } else {
                const std::string code = trimmedText(st, 1);
                std::string issuer = issuerOf(st);
                if (!code.empty() && !issuer.empty()) {
                    if (upper(issuer) == "ING GROUP") issuer = "ING_BANK_GROUP";
                    key = issuer + "|" + code;
                }
            }
            answers[trim(st.getText(0))] = key.empty() ? std::string() : describe(key);
        });
    } catch (const DbError& e) {
        logLine(ctx, std::string("Databasefout in ADDtransactionDescriptionGEN: ") + e.what());
        return s;
    } catch (const std::exception& e) {
        logLine(ctx, std::string("Onverwachte fout in ADDtransactionDescriptionGEN: ") + e.what());
        return s;
    }
    return widenedCopy(*s, k, {{heading, kTypeText, &answers}});
}

bool isIso2CountryCode(const std::string& text) {
    const std::string t = trim(upper(text));
    return t.size() == 2 && t[0] >= 'A' && t[0] <= 'Z' && t[1] >= 'A' && t[1] <= 'Z';
}

std::shared_ptr<Dataset> addCountryFromIban(const Dataset& s, std::int64_t column, std::string& refusal) {
    std::int64_t ibanCol = 0;
    for (std::int64_t c = 1; c <= s.colcount && !ibanCol; ++c)
        if (textEquals(trim(s.GetHead(c)), "PartyIBAN")) ibanCol = c;
    if (!ibanCol) {
        refusal = "Kolom PartyIBAN niet gevonden.";
        return nullptr;
    }
    for (std::int64_t c = 1; c <= s.colcount; ++c)
        if (textEquals(trim(s.GetHead(c)), "Country")) {
            refusal = "Kolom Country bestaat al.";
            return nullptr;
        }
    refusal.clear();
    auto d = std::make_shared<Dataset>();
    for (std::int64_t c = 1; c <= s.colcount; ++c) {
        d->AddHead(s.GetHead(c), s.GetType(c));
        if (c == column) d->AddHead("Country", kTypeCode);
    }
    for (std::int64_t r = 1; r <= s.rowcount; ++r) {
        const std::size_t ri = static_cast<std::size_t>(r - 1);
        if (s.bRowtag) d->sRowtag.push_back(ri < s.sRowtag.size() ? trim(s.sRowtag[ri]) : std::string());
        const std::string iban = trim(upper(std::string(s.cellView(r, ibanCol))));
        const std::string code = iban.size() >= 2 && isIso2CountryCode(iban.substr(0, 2)) ? iban.substr(0, 2) : "";
        for (std::int64_t c = 1; c <= s.colcount; ++c) {
            d->appendCell(s.cellView(r, c));
            if (c == column) d->appendCell(code);
        }
    }
    d->rowcount = s.rowcount;
    d->bRowtag = s.bRowtag;
    return d;
}

}  // namespace enrich
