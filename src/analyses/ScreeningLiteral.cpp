/*
 * Lets SQLite compare every term with every text and every counterparty name with every listed
 * one. Both term scans first store search forms in temp.SearchForms, then test the texts with the
 * condition built by holdsTerm, and drop that table at the end. The screening computes its match
 * forms in C++, keeps them in two temporary tables and joins these twice, equal forms before
 * containing ones. There is no main filter and no cancellation here: the scans cover the whole of
 * Transactions, and no exception is caught.
 */
#include "analyses/ScreeningLiteral.h"

#include <algorithm>
#include <string>

#include "analyses/AnalysisSupport.h"
#include "analyses/MultiPattern.h"
#include "analyses/Screening.h"
#include "core/Db.h"
#include "core/DbFunctions.h"
#include "core/UnicodeText.h"

namespace Dunmere::literal {

namespace {

// The search forms of the texts a scan may compare: each distinct text of the two columns that is not
// plain (and every one, when a term is not plain), folded once by the SQL function, in a temporary
// table.
void foldSearchTexts(Db& data, const std::vector<std::string>& terms) {
    // The fill statement names both SQL functions, so the connection must have them before it is
    // prepared.
    giveSearchFunctions(data);
    // A term beyond plain is compared by search form even with plain text: for "Café" the text
    // "cafe" needs a stored form too. Without it the look-up would give NULL and the hit would be
    // lost.
    const bool termBeyondPlain =
        std::any_of(terms.begin(), terms.end(), [](const std::string& t) { return !plainSearchText(t); });
    // A run that threw halfway can leave its table on the connection, and the CREATE would then
    // fail.
    data.exec("DROP TABLE IF EXISTS temp.SearchForms");
    data.exec("CREATE TEMP TABLE SearchForms (Value TEXT PRIMARY KEY, Form TEXT)");
    // UNION drops duplicates within and across the two columns, which the primary key on Value
    // relies on.
    Statement fill =
        data.prepare(std::string("INSERT INTO temp.SearchForms SELECT v, ") + kSearchFormFunction +
                     "(v) FROM (SELECT Ustrd AS v FROM Transactions UNION SELECT AddtlNtryInf FROM Transactions) "
                     "WHERE v IS NOT NULL AND (?1 OR NOT " +
                     plainSearchTextCondition("v") + ")");
    fill.bind(1, std::int64_t{termBeyondPlain ? 1 : 0});
    fill.run();
}

// Whether a column of Transactions holds a term, its search form looked up among the folded texts.
std::string holdsTerm(const std::string& column, const std::string& term, const std::string& pattern) {
    // The look-up table has only Value and Form, so an unqualified Ustrd inside the subquery still
    // means the column of the outer Transactions row.
    return searchTermCondition(column, term, pattern,
                               "(SELECT f.Form FROM temp.SearchForms f WHERE f.Value = " + column + ")");
}

}  // namespace

// Runs one statement per term, in the order given, so a term listed twice gives two rows.
std::shared_ptr<Dataset> searchTermCounts(Db& data, const std::vector<std::string>& terms) {
    auto table = emptyCountTable();
    foldSearchTexts(data, terms);
    for (const auto& term : terms) {
        // The numbered parameters occur in both subqueries, so one pair of bindings serves both
        // columns.
        Statement st = data.prepare("SELECT (SELECT COUNT(*) FROM Transactions WHERE " + holdsTerm("Ustrd", "?1", "?2") +
                                    ") AS CountInUstrd, (SELECT COUNT(*) FROM Transactions WHERE " +
                                    holdsTerm("AddtlNtryInf", "?1", "?2") + ") AS CountInAddtlNtryInf");
        st.bind(1, term).bind(2, searchTermPattern(term));
        // Counts of 3 and 0 give a row; 0 and 0 give none.
        if (st.step() && (st.getInt64(0) > 0 || st.getInt64(1) > 0)) {
            table->appendCell(term);
            table->appendCell(std::to_string(st.getInt64(0)));
            table->appendCell(std::to_string(st.getInt64(1)));
        }
    }
    data.execIgnore("DROP TABLE IF EXISTS temp.SearchForms");
    table->updateRowcount();
    return table;
}

std::shared_ptr<Dataset> searchTermDetails(Db& data, const std::vector<std::string>& terms) {
    auto table = emptyDetailTable();
    // Without terms the VALUES list would be empty, which is not valid SQL.
    if (terms.empty()) return table;
    std::string marks;
    // Two terms give "(?,?),(?,?)".
    for (std::size_t i = 0; i < terms.size(); ++i) marks += i ? ",(?,?)" : "(?,?)";
    const std::string inUstrd = holdsTerm("tr.Ustrd", "t.term", "t.pattern");
    const std::string inAddtl = holdsTerm("tr.AddtlNtryInf", "t.term", "t.pattern");
    // The join yields one row per pair of term and transaction, with BEIDE when both columns
    // match. Amount is signed by direction: a CRDT row of 25 stays 25, any other becomes -25.
    const std::string sql =
        "WITH Terms(term, pattern) AS (VALUES " + marks +
        ") SELECT  tr.rowid,  t.term AS Zoekterm,  CASE "
        "   WHEN " + inUstrd + " AND " + inAddtl + " THEN 'BEIDE' "
        "   WHEN " + inUstrd + " THEN 'Ustrd'    ELSE 'AddtlNtryInf'  END AS MatchIn,  tr.StmtIBAN, "
        " tr.BookgDt,  tr.ValDt,  ((CASE      WHEN tr.CdtDbtInd='CRDT' THEN 1      ELSE -1    END) *    (CASE "
        "     WHEN tr.Details='true' THEN tr.AmtDtlsAmt      ELSE tr.Amt    END)) AS Amount,  tr.StmtCcy,  tr.Ustrd, "
        " tr.RmtInfRef,  tr.PartyNm,  tr.PartyIBAN,  tr.AddtlNtryInf FROM Terms t JOIN Transactions tr ON ("
        "      " + inUstrd + "    OR " + inAddtl + " ) "
        "ORDER BY t.term, tr.BookgDt ASC";
    // Must come before the prepare, since the statement refers to temp.SearchForms and to the SQL
    // functions.
    foldSearchTexts(data, terms);
    Statement st = data.prepare(sql);
    for (std::size_t i = 0; i < terms.size(); ++i) {
        // Parameters count from 1: the first term takes 1 and 2, the second 3 and 4.
        st.bind(static_cast<int>(2 * i + 1), terms[i]);
        st.bind(static_cast<int>(2 * i + 2), searchTermPattern(terms[i]));
    }
    while (st.step()) {
        // Column 0 is the rowid and becomes the tag; columns 1 to 12 fill the twelve headings in
        // order.
        table->sRowtag.push_back(st.getText(0));
        for (int c = 1; c <= 12; ++c) table->appendCell(st.getText(c));
    }
    // Releases the statement that reads temp.SearchForms before that table is dropped.
    st = Statement();
    data.execIgnore("DROP TABLE IF EXISTS temp.SearchForms");
    table->bRowtag = true;
    table->updateRowcount();
    return table;
}

std::shared_ptr<Dataset> sanctionHits(Db& data, const std::string& listPath) {
    data.attachReadOnly(listPath, "sanc");
    data.execIgnore("DROP TABLE IF EXISTS SanctionPartyHits");
    data.execIgnore("DROP TABLE IF EXISTS tmpPartyNames");
    data.execIgnore("DROP TABLE IF EXISTS tmpListedNames");
    data.execIgnore(kCreateSanctionPartyHits);
    data.execIgnore(
        "CREATE TEMP TABLE tmpPartyNames (PartyNm TEXT, PartyNmNormalized TEXT, TransactionsCount INTEGER, "
        "Hidden INTEGER)");
    // The listed names with the form they are compared on.
    data.execIgnore(
        "CREATE TEMP TABLE tmpListedNames (EntityLogicalId TEXT, NameOriginal TEXT, NameNormalized TEXT, "
        "SubjectTypeCode TEXT, Programme TEXT)");
    {
        // The block ends this statement's hold on the attached list well before the DETACH.
        Statement listed = data.prepare(
            "SELECT EntityLogicalId, NameOriginal, NameNormalized, SubjectTypeCode, Programme FROM "
            "sanc.SanctionSearchName WHERE NameNormalized IS NOT NULL");
        Statement insert = data.prepare("INSERT INTO tmpListedNames VALUES (?, ?, ?, ?, ?)");
        Transaction tx(data);
        while (listed.step()) {
            insert.reset();
            for (int c = 0; c < 5; ++c) {
                // Keeps NULL apart from an empty text; only column 2, the name to compare, is
                // replaced by its match form.
                if (listed.isNull(c))
                    insert.bindNull(c + 1);
                else
                    insert.bind(c + 1, c == 2 ? SanctionMatchForm(listed.getText(c)) : listed.getText(c));
            }
            insert.run();
        }
        tx.commit();
    }
    {
        // Groups by the name as written, so two spellings with the same form stay separate rows,
        // each with its own transaction count.
        Statement names = data.prepare(
            "SELECT PartyNm, COUNT(*) AS Cnt FROM Transactions WHERE PartyNm IS NOT NULL AND TRIM(PartyNm) <> '' "
            "GROUP BY PartyNm");
        Statement insert = data.prepare(
            "INSERT INTO tmpPartyNames (PartyNm, PartyNmNormalized, TransactionsCount, Hidden) "
            "VALUES (?, ?, ?, ?)");
        Transaction tx(data);
        while (names.step()) {
            const std::string name = names.getText(0);
            const std::string normalized = SanctionMatchForm(name);
            // Neither pass accepts a form under 4 characters, so such names are left out early.
            if (utf8Length(normalized) < 4) continue;
            insert.reset();
            insert.bind(1, name).bind(2, normalized).bind(3, names.getInt64(1));
            // Tested on the original name, because the match form has already lost its hidden
            // characters.
            insert.bind(4, std::int64_t{unicodetext::hasHidden(name) ? 1 : 0});
            insert.run();
        }
        tx.commit();
    }
    // Serves the equality join; a LIKE pattern that starts with "%" cannot seek in it.
    data.execIgnore("CREATE INDEX idx_tmp_party_norm ON tmpPartyNames(PartyNmNormalized)");
    // The two passes, each explanation bound (?1 for a plain name, ?2 for one with hidden characters).
    const auto pass = [&data](const char* sql, bool exact) {
        Statement st = data.prepare(sql);
        st.bind(1, sanctionExplanation(exact, false)).bind(2, sanctionExplanation(exact, true));
        st.run();
    };
    // Equal forms of at least 4 characters score 100.
    pass(
        "INSERT INTO SanctionPartyHits SELECT p.PartyNm, p.PartyNmNormalized, p.TransactionsCount, s.EntityLogicalId, "
        "s.NameOriginal, s.NameNormalized, s.SubjectTypeCode, s.Programme, 'EXACT' AS MatchType, 100 AS MatchScore, "
        "CASE WHEN p.Hidden THEN ?2 ELSE ?1 END AS Explanation FROM tmpPartyNames p INNER JOIN "
        "tmpListedNames s ON p.PartyNmNormalized = s.NameNormalized WHERE LENGTH(p.PartyNmNormalized) >= 4 "
        "AND LENGTH(s.NameNormalized) >= 4",
        true);
    // Containment works in either direction and needs 8 characters on both sides: a form of 12
    // inside one of 21 scores 80, one of 6 inside it gives nothing. Equal forms are excluded, as
    // the first pass has stored them.
    pass(
        "INSERT INTO SanctionPartyHits SELECT p.PartyNm, p.PartyNmNormalized, p.TransactionsCount, s.EntityLogicalId, "
        "s.NameOriginal, s.NameNormalized, s.SubjectTypeCode, s.Programme, 'CONTAINS' AS MatchType, 80 AS MatchScore, "
        "CASE WHEN p.Hidden THEN ?2 ELSE ?1 END AS Explanation FROM "
        "tmpPartyNames p INNER JOIN tmpListedNames s ON (p.PartyNmNormalized LIKE '%' || s.NameNormalized || "
        "'%' OR s.NameNormalized LIKE '%' || p.PartyNmNormalized || '%') WHERE LENGTH(p.PartyNmNormalized) >= 8 AND "
        "LENGTH(s.NameNormalized) >= 8 AND p.PartyNmNormalized <> s.NameNormalized AND NOT EXISTS (   SELECT 1 FROM "
        "SanctionPartyHits h   WHERE h.PartyNmNormalized = p.PartyNmNormalized   AND h.SanctionNameNormalized = "
        "s.NameNormalized)",
        false);
    data.execIgnore("CREATE INDEX idx_hits_party ON SanctionPartyHits(PartyNmNormalized)");
    data.execIgnore("CREATE INDEX idx_hits_score ON SanctionPartyHits(MatchScore)");
    // A default ScanControl has an empty stop token, so this read cannot be cancelled.
    auto table = readSanctionHits(data, ScanControl{});
    // Frees the name "sanc", so that the same connection can attach a list again.
    data.execIgnore("DETACH DATABASE sanc");
    return table;
}

}  // namespace Dunmere::literal
