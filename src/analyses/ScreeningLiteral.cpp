#include "analyses/ScreeningLiteral.h"

#include <string>

#include "analyses/AnalysisSupport.h"
#include "analyses/MultiPattern.h"
#include "analyses/Screening.h"
#include "core/Db.h"

namespace Dunmere::literal {

std::shared_ptr<Dataset> searchTermCounts(Db& data, const std::vector<std::string>& terms) {
    auto table = emptyCountTable();
    for (const auto& term : terms) {
        Statement st = data.prepare(
            "SELECT (SELECT COUNT(*) FROM Transactions WHERE Ustrd LIKE ?) AS CountInUstrd, "
            "(SELECT COUNT(*) FROM Transactions WHERE AddtlNtryInf LIKE ?) AS CountInAddtlNtryInf");
        const std::string pattern = "%" + term + "%";
        st.bind(1, pattern).bind(2, pattern);
        if (st.step() && (st.getInt64(0) > 0 || st.getInt64(1) > 0)) {
            table->appendCell(term);
            table->appendCell(std::to_string(st.getInt64(0)));
            table->appendCell(std::to_string(st.getInt64(1)));
        }
    }
    table->updateRowcount();
    return table;
}

std::shared_ptr<Dataset> searchTermDetails(Db& data, const std::vector<std::string>& terms) {
    auto table = emptyDetailTable();
    if (terms.empty()) return table;
    std::string marks;
    for (std::size_t i = 0; i < terms.size(); ++i) marks += i ? ",(?)" : "(?)";
    const std::string sql =
        "WITH Terms(term) AS (VALUES " + marks +
        ") SELECT  tr.rowid,  t.term AS Zoekterm,  CASE "
        "   WHEN tr.Ustrd LIKE '%' || t.term || '%'     AND tr.AddtlNtryInf LIKE '%' || t.term || '%' THEN 'BEIDE' "
        "   WHEN tr.Ustrd LIKE '%' || t.term || '%' THEN 'Ustrd'    ELSE 'AddtlNtryInf'  END AS MatchIn,  tr.StmtIBAN, "
        " tr.BookgDt,  tr.ValDt,  ((CASE      WHEN tr.CdtDbtInd='CRDT' THEN 1      ELSE -1    END) *    (CASE "
        "     WHEN tr.Details='true' THEN tr.AmtDtlsAmt      ELSE tr.Amt    END)) AS Amount,  tr.StmtCcy,  tr.Ustrd, "
        " tr.RmtInfRef,  tr.PartyNm,  tr.PartyIBAN,  tr.AddtlNtryInf FROM Terms t JOIN Transactions tr ON ("
        "      tr.Ustrd LIKE '%' || t.term || '%'    OR tr.AddtlNtryInf LIKE '%' || t.term || '%' ) "
        "ORDER BY t.term, tr.BookgDt ASC";
    Statement st = data.prepare(sql);
    for (std::size_t i = 0; i < terms.size(); ++i) st.bind(static_cast<int>(i + 1), terms[i]);
    while (st.step()) {
        table->sRowtag.push_back(st.getText(0));
        for (int c = 1; c <= 12; ++c) table->appendCell(st.getText(c));
    }
    table->bRowtag = true;
    table->updateRowcount();
    return table;
}

std::shared_ptr<Dataset> sanctionHits(Db& data, const std::string& listPath) {
    data.attachReadOnly(listPath, "sanc");
    data.execIgnore("DROP TABLE IF EXISTS SanctionPartyHits");
    data.execIgnore("DROP TABLE IF EXISTS tmpPartyNames");
    data.execIgnore(kCreateSanctionPartyHits);
    data.execIgnore(
        "CREATE TEMP TABLE tmpPartyNames (PartyNm TEXT, PartyNmNormalized TEXT, TransactionsCount INTEGER)");
    {
        Statement names = data.prepare(
            "SELECT PartyNm, COUNT(*) AS Cnt FROM Transactions WHERE PartyNm IS NOT NULL AND TRIM(PartyNm) <> '' "
            "GROUP BY PartyNm");
        Statement insert =
            data.prepare("INSERT INTO tmpPartyNames (PartyNm, PartyNmNormalized, TransactionsCount) VALUES (?, ?, ?)");
        Transaction tx(data);
        while (names.step()) {
            const std::string name = names.getText(0);
            const std::string normalized = NormalizeSanctionName(name);
            if (utf8Length(normalized) < 4) continue;
            insert.reset();
            insert.bind(1, name).bind(2, normalized).bind(3, names.getInt64(1));
            insert.run();
        }
        tx.commit();
    }
    data.execIgnore("CREATE INDEX idx_tmp_party_norm ON tmpPartyNames(PartyNmNormalized)");
    data.execIgnore(
        "INSERT INTO SanctionPartyHits SELECT p.PartyNm, p.PartyNmNormalized, p.TransactionsCount, s.EntityLogicalId, "
        "s.NameOriginal, s.NameNormalized, s.SubjectTypeCode, s.Programme, 'EXACT' AS MatchType, 100 AS MatchScore, "
        "'Exacte match op genormaliseerde tegenpartijnaam' AS Explanation FROM tmpPartyNames p INNER JOIN "
        "sanc.SanctionSearchName s ON p.PartyNmNormalized = s.NameNormalized WHERE LENGTH(p.PartyNmNormalized) >= 4 "
        "AND LENGTH(s.NameNormalized) >= 4");
    data.execIgnore(
        "INSERT INTO SanctionPartyHits SELECT p.PartyNm, p.PartyNmNormalized, p.TransactionsCount, s.EntityLogicalId, "
        "s.NameOriginal, s.NameNormalized, s.SubjectTypeCode, s.Programme, 'CONTAINS' AS MatchType, 80 AS MatchScore, "
        "'Mogelijke match: naam bevat sanctienaam of sanctienaam bevat tegenpartijnaam' AS Explanation FROM "
        "tmpPartyNames p INNER JOIN sanc.SanctionSearchName s ON (p.PartyNmNormalized LIKE '%' || s.NameNormalized || "
        "'%' OR s.NameNormalized LIKE '%' || p.PartyNmNormalized || '%') WHERE LENGTH(p.PartyNmNormalized) >= 8 AND "
        "LENGTH(s.NameNormalized) >= 8 AND p.PartyNmNormalized <> s.NameNormalized AND NOT EXISTS (   SELECT 1 FROM "
        "SanctionPartyHits h   WHERE h.PartyNmNormalized = p.PartyNmNormalized   AND h.SanctionNameNormalized = "
        "s.NameNormalized)");
    data.execIgnore("CREATE INDEX idx_hits_party ON SanctionPartyHits(PartyNmNormalized)");
    data.execIgnore("CREATE INDEX idx_hits_score ON SanctionPartyHits(MatchScore)");
    auto table = readSanctionHits(data, ScanControl{});
    data.execIgnore("DETACH DATABASE sanc");
    return table;
}

}  // namespace Dunmere::literal
