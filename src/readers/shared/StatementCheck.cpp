#include "readers/shared/StatementCheck.h"

#include <algorithm>
#include <map>

#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "readers/shared/PendingRow.h"

namespace stmtcheck {

namespace {

using numbertext::shownAmount;
using numbertext::shownCount;
using numbertext::shownCountDifference;
using numbertext::shownDifference;

// The warning of one difference, with the figure named.
std::string differenceWording(const std::string& file, const std::string& account, const std::string& statement,
                              const std::string& what, const std::string& expected, const std::string& stored,
                              const std::string& difference) {
    return tekst(TextId::StatementDoesNotAdd,
                 "Afschrift %2 van rekening %3 in bestand %1 klopt niet: %4 volgens het bestand %5, ingelezen %6, "
                 "verschil %7.",
                 {file, statement.empty() ? "-" : statement, account.empty() ? "-" : account, what, expected, stored,
                  difference});
}

// A page of a statement and the file it was read from; afresh: a page is missing before it.
struct PageAt {
    const stmtprint::PageFigures* figures = nullptr;
    std::string_view file;
    bool afresh = false;
};

std::vector<PageAt> figuresInFile(const std::vector<stmtprint::PageFigures>& pages, std::string_view file) {
    std::vector<PageAt> at;
    at.reserve(pages.size());
    for (const stmtprint::PageFigures& p : pages) at.push_back({&p, file, false});
    return at;
}

// Pages that all give the same opening and the same closing balance give the whole statement's two
// balances again on every page (as some banks do), not balances of their own: a page's own closing
// would be the next page's opening, which here is the statement's opening again.
bool repeatWholeBalances(const std::vector<PageAt>& pages) {
    if (pages.size() < 2) return false;
    const stmtprint::PageFigures& first = *pages.front().figures;
    if (!first.opening || !first.closing) return false;
    for (const PageAt& at : pages) {
        const stmtprint::PageFigures& page = *at.figures;
        if (at.afresh || !page.opening || !page.closing || !(*page.opening == *first.opening) ||
            !(*page.closing == *first.closing))
            return false;
    }
    return true;
}

// The balances of a statement's pages in their order, with the entries between them: every balance
// against the one given last before it and the entries since. A page's own closing balance is the
// next page's start; an opening balance starts afresh where the page before closed (and is compared
// with that closing) or where nothing was given before; an opening that follows a page without a
// closing is that balance given again. A statement of one page: its closing against its opening and
// its entries.
void pagesAddUp(const std::vector<PageAt>& pages, const std::string& account, const std::string& statement,
                std::vector<std::string>& out) {
    if (repeatWholeBalances(pages)) {  // the statement's closing against its opening and every page's entries
        const stmtprint::PageFigures& first = *pages.front().figures;
        ExactAmount net;
        for (const PageAt& at : pages) net += at.figures->net;
        if (!(*first.closing == *first.opening + net))
            out.push_back(differenceText(std::string(pages.back().file), account, statement, Figure::ClosingBalance,
                                         shownAmount(*first.closing), shownAmount(*first.opening + net),
                                         shownDifference(*first.opening + net - *first.closing)));
        return;
    }
    std::optional<ExactAmount> base;  // the balance given last
    ExactAmount net;                  // the entries since
    const stmtprint::PageFigures* closedBefore = nullptr;  // the page before, when it gave its closing
    for (const PageAt& at : pages) {
        const stmtprint::PageFigures& page = *at.figures;
        if (at.afresh) {
            base.reset();
            net = {};
            closedBefore = nullptr;
        }
        if (page.opening) {
            if (closedBefore && !(*closedBefore->closing == *page.opening))
                out.push_back(tekst(
                    TextId::PageDoesNotFollow,
                    "Afschrift %2 van rekening %3 in bestand %1 sluit niet aan op de vorige pagina: beginsaldo "
                    "%4 %5, eindsaldo %6 van afschrift %7 %8, verschil %9.",
                    {std::string(at.file), statement.empty() ? "-" : statement, account.empty() ? "-" : account,
                     page.openingLabel, shownAmount(*page.opening), closedBefore->closingLabel,
                     statement.empty() ? "-" : statement, shownAmount(*closedBefore->closing),
                     shownDifference(*page.opening - *closedBefore->closing)}));
            if (closedBefore || !base) {
                base = page.opening;
                net = {};
            }
        }
        net += page.net;
        closedBefore = nullptr;
        if (!page.closing) continue;
        if (base && !(*page.closing == *base + net))
            out.push_back(differenceText(std::string(at.file), account, statement, Figure::ClosingBalance,
                                         shownAmount(*page.closing), shownAmount(*base + net),
                                         shownDifference(*base + net - *page.closing)));
        base = page.closing;
        net = {};
        closedBefore = &page;
    }
}

// The transactions summary of every page against the page's own entries and against the whole
// statement's (all its pages'): told when it agrees with neither, with the page's own figures. A
// statement of one page is its only page.
void summariesAgree(const std::vector<PageAt>& pages, const std::string& account, const std::string& statement,
                    std::vector<std::string>& out) {
    std::int64_t credits = 0, debits = 0;
    ExactAmount creditSum, debitSum;
    for (const PageAt& at : pages) {
        credits += at.figures->ownCredits;
        debits += at.figures->ownDebits;
        creditSum += at.figures->ownCreditSum;
        debitSum += at.figures->ownDebitSum;
    }
    for (const PageAt& at : pages) {
        const stmtprint::PageFigures& p = *at.figures;
        const std::string file(at.file);
        auto counts = [&](Figure f, const std::optional<std::int64_t>& expected, std::int64_t own, std::int64_t whole) {
            if (expected && *expected != own && *expected != whole)
                out.push_back(differenceText(file, account, statement, f, shownCount(*expected), shownCount(own),
                                             shownCountDifference(own - *expected)));
        };
        auto amounts = [&](Figure f, const std::optional<ExactAmount>& expected, const ExactAmount& own,
                           const ExactAmount& whole) {
            if (expected && !(*expected == own) && !(*expected == whole))
                out.push_back(differenceText(file, account, statement, f, shownAmount(*expected), shownAmount(own),
                                             shownDifference(own - *expected)));
        };
        counts(Figure::EntryCount, p.entryCount, p.ownCredits + p.ownDebits, credits + debits);
        amounts(Figure::EntrySum, p.entrySum, p.ownCreditSum + p.ownDebitSum, creditSum + debitSum);
        amounts(Figure::NetSum, p.netSum, p.ownCreditSum - p.ownDebitSum, creditSum - debitSum);
        counts(Figure::CreditCount, p.creditCount, p.ownCredits, credits);
        amounts(Figure::CreditSum, p.creditSum, p.ownCreditSum, creditSum);
        counts(Figure::DebitCount, p.debitCount, p.ownDebits, debits);
        amounts(Figure::DebitSum, p.debitSum, p.ownDebitSum, debitSum);
    }
}

}  // namespace

std::vector<std::string> pagesAcrossFiles(const std::vector<stmtprint::PageRun>& runs) {
    std::vector<std::string> out;
    std::vector<bool> done(runs.size(), false);
    for (std::size_t first = 0; first < runs.size(); ++first) {
        if (done[first]) continue;
        // Every page of this statement, by its number, the first read of each.
        std::map<std::uint64_t, PageAt> numbered;
        bool allNumbered = true;
        std::vector<std::size_t> members;
        for (std::size_t r = first; r < runs.size(); ++r) {
            if (done[r] || runs[r].key != runs[first].key) continue;
            done[r] = true;
            members.push_back(r);
            for (const stmtprint::PageFigures& p : runs[r].pages) {
                const auto n = stmtprint::pageNumber(p.number);
                if (!n) allNumbered = false;
                if (n) numbered.emplace(*n, PageAt{&p, runs[r].file, false});
            }
        }
        const stmtprint::PageRun& named = runs[first];
        if (!allNumbered) {  // pages that cannot be put in order: each file's as that file gives them
            for (const std::size_t r : members) {
                const std::vector<PageAt> pages = figuresInFile(runs[r].pages, runs[r].file);
                pagesAddUp(pages, named.account, named.statement, out);
                summariesAgree(pages, named.account, named.statement, out);
            }
            continue;
        }
        std::vector<PageAt> ordered;
        std::optional<std::uint64_t> before;
        for (auto& [n, at] : numbered) {
            at.afresh = before && n != *before + 1;
            ordered.push_back(at);
            before = n;
        }
        pagesAddUp(ordered, named.account, named.statement, out);
        summariesAgree(ordered, named.account, named.statement, out);
    }
    return out;
}

void StatementCheck::reset() {
    credit_ = {};
    debit_ = {};
    outsideNet_ = {};
    opening_.reset();
    closing_.reset();
    forgetSummary();
    records_.reset();
    creditBeforePage_ = {};
    debitBeforePage_ = {};
    batches_.clear();
    currency_.clear();
    openingRank_.reset();
    kept_.clear();
    interims_.clear();
    lastBooked_.clear();
    undatedEntry_ = false;
    booked_.clear();
    bookedBeforeInterim_ = false;
    issues_.clear();
    print_.reset();
    page_.reset();
    paging_ = false;
    pages_.clear();
    statementId_.clear();
    sequence_.clear();
    created_.clear();
    continuedAfter_ = false;
    continues_.reset();
    figures_.clear();
    pageKept_ = 0;
    pageOpeningRank_.reset();
    netBeforePage_ = {};
    pageKey_.clear();
    lastPage_.reset();
}

stmtprint::PageFigures& StatementCheck::currentPage() {
    if (figures_.empty()) figures_.emplace_back();
    return figures_.back();
}

// What the entries of the current page add up to (credits minus debits, without those the balances
// leave out), now that it ends, and its transactions summary with its own entries; the next page's
// summary starts empty.
void StatementCheck::endPageFigures() {
    stmtprint::PageFigures& page = currentPage();
    const ExactAmount all = credit_.sum - debit_.sum - outsideNet_;
    page.net = all - netBeforePage_;
    netBeforePage_ = all;
    page.creditCount = creditCount_;
    page.debitCount = debitCount_;
    page.entryCount = entryCount_;
    page.creditSum = creditSum_;
    page.debitSum = debitSum_;
    page.entrySum = entrySum_;
    page.netSum = netSum_;
    page.ownCredits = credit_.count - creditBeforePage_.count;
    page.ownDebits = debit_.count - debitBeforePage_.count;
    page.ownCreditSum = credit_.sum - creditBeforePage_.sum;
    page.ownDebitSum = debit_.sum - debitBeforePage_.sum;
    forgetSummary();
    creditBeforePage_ = credit_;
    debitBeforePage_ = debit_;
}

void StatementCheck::opening(const ExactAmount& balance) {
    opening_ = balance;
    currentPage().opening = balance;
}

void StatementCheck::closing(const ExactAmount& balance) {
    closing_ = balance;
    currentPage().closing = balance;
}

void StatementCheck::page(std::string key, std::string number, std::optional<bool> last) {
    pageKey_ = std::move(key);
    currentPage().number = std::move(number);
    lastPage_ = last;
}

void StatementCheck::begin(std::string file, std::string account, std::string statement) {
    reset();
    begun_ = true;
    figures_.emplace_back();
    file_ = std::move(file);
    account_ = std::move(account);
    statement_ = std::move(statement);
}

void StatementCheck::stored(Side side, const std::optional<ExactAmount>& magnitude) {
    print_.entry(side == Side::Credit, magnitude);
    if (paging_) page_.entry(side == Side::Credit, magnitude);
    SideTotals& t = side == Side::Credit ? credit_ : debit_;
    ++t.count;
    if (magnitude) t.sum += magnitude->abs();
}

void StatementCheck::storedOutsideBalance(Side side, const std::optional<ExactAmount>& magnitude) {
    stored(side, magnitude);
    if (!magnitude) return;
    if (side == Side::Credit)
        outsideNet_ += magnitude->abs();
    else
        outsideNet_ -= magnitude->abs();
}

void StatementCheck::expectCount(Side side, std::int64_t count) {
    (side == Side::Credit ? creditCount_ : debitCount_) = count;
}

void StatementCheck::expectSum(Side side, const ExactAmount& magnitude) {
    (side == Side::Credit ? creditSum_ : debitSum_) = magnitude.abs();
}

void StatementCheck::batch(const std::string& name, const std::optional<std::int64_t>& expectedCount,
                           std::int64_t storedCount, const std::optional<ExactAmount>& expectedTotal,
                           const ExactAmount& storedTotal) {
    if (expectedCount && *expectedCount != storedCount)
        batches_.push_back({name, Figure::BatchCount, shownCount(*expectedCount), shownCount(storedCount),
                            shownCountDifference(storedCount - *expectedCount)});
    if (expectedTotal && !(*expectedTotal == storedTotal))
        batches_.push_back({name, Figure::BatchTotal, shownAmount(*expectedTotal), shownAmount(storedTotal),
                            shownDifference(storedTotal - *expectedTotal)});
}

void StatementCheck::add(std::vector<std::string>& out, Figure figure, const std::string& expected,
                         const std::string& stored, const std::string& difference) const {
    out.push_back(differenceText(file_, account_, statement_, figure, expected, stored, difference));
}

void StatementCheck::identity(std::string statementId, std::string sequence, std::string created) {
    statementId_ = std::move(statementId);
    sequence_ = std::move(sequence);
    created_ = std::move(created);
}

void StatementCheck::nextPage() {
    const stmtprint::Names names{
        file_, account_, statementId_.empty() ? statement_ : statementId_, sequence_, created_, format_, intraday_};
    pages_.push_back((paging_ ? page_ : print_).print(names, currency_).digest);
    page_.reset();
    paging_ = true;
    // The balances and the summary of the next page are its own.
    endPageFigures();
    figures_.emplace_back();
    pageKept_ = kept_.size();
    pageOpeningRank_.reset();
}

// The statement's print goes to the batch's list; a page that the next page continues waits for it
// (its print is in the list already, and is replaced by the whole statement's when it comes).
void StatementCheck::endPrint() {
    const stmtprint::Names names{file_,    account_,   statementId_.empty() ? statement_ : statementId_,
                                 sequence_, created_, format_, intraday_};
    stmtprint::Print p = print_.print(names, currency_);
    // A page of several: the digest of each page, this one's as it would be read alone.
    if (continues_ || continuedAfter_ || !pages_.empty()) {
        p.pages = pages_;
        p.pages.push_back(paging_ ? page_.print(names, currency_).digest : p.digest);
    }
    std::size_t place = 0;
    if (continues_) {
        place = *continues_;
        stmtprint::replace(place, p);
    } else {
        place = stmtprint::add(p);
    }
    if (continuedAfter_) openPrints_.push_back({account_, print_, place, p.pages});
}

void StatementCheck::forgetSummary() {
    creditCount_.reset();
    debitCount_.reset();
    entryCount_.reset();
    creditSum_.reset();
    debitSum_.reset();
    entrySum_.reset();
    netSum_.reset();
}

std::vector<std::string> StatementCheck::finish() {
    std::vector<std::string> out;
    if (begun_ && printing_) endPrint();
    if (begun_) {
        datesInOrder();
        for (const Issue& i : issues_)
            out.push_back(tekst(i.id, i.fallback,
                                {file_, statement_.empty() ? "-" : statement_, account_.empty() ? "-" : account_,
                                 i.args[0], i.args[1], i.args[2], i.args[3], i.args[4], i.args[5]}));
        const ExactAmount net = credit_.sum - debit_.sum;
        auto counts = [&](Figure f, const std::optional<std::int64_t>& expected, std::int64_t stored) {
            if (expected && *expected != stored)
                add(out, f, shownCount(*expected), shownCount(stored), shownCountDifference(stored - *expected));
        };
        // The balances page by page; those of a statement whose other pages are in other files of the
        // batch wait for the batch's end.
        endPageFigures();
        const bool pagesElsewhere = !pageKey_.empty() &&
                                    (lastPage_ == false ||
                                     stmtprint::pageNumber(figures_.front().number).value_or(1) > 1) &&
                                    stmtprint::collectingPages();
        const std::vector<PageAt> pages = figuresInFile(figures_, file_);
        if (pagesElsewhere)
            stmtprint::pagesToJoin({pageKey_, file_, account_, statement_, figures_});
        else
            pagesAddUp(pages, account_, statement_, out);
        if (opening_) interimsToCheck(out, *opening_, net);
        if (!pagesElsewhere) summariesAgree(pages, account_, statement_, out);
        if (records_) counts(Figure::RecordCount, records_->first, records_->second);
        for (const BatchDifference& b : batches_) {
            const std::string what =
                tekstRegel(TextId::NumberOfTransactionsOf, b.figure == Figure::BatchCount ? 0 : 1,
                           "aantal transacties van batch %1\ntotaal van batch %1", {b.name});
            out.push_back(differenceWording(file_, account_, statement_, what, b.expected, b.stored, b.difference));
        }
    }
    reset();
    begun_ = false;
    return out;
}

std::string differenceText(const std::string& file, const std::string& account, const std::string& statement,
                           Figure figure, const std::string& expected, const std::string& stored,
                           const std::string& difference) {
    const std::string what = tekstRegel(TextId::ClosingBalanceNumberOf, static_cast<std::size_t>(figure),
                                        "eindsaldo\naantal bijschrijvingen\nsom van de bijschrijvingen\n"
                                        "aantal afschrijvingen\nsom van de afschrijvingen\naantal posten\n"
                                        "som van de posten\nsaldo van de posten\naantal records");
    return differenceWording(file, account, statement, what, expected, stored, difference);
}

// ---------------------------------------------------------------- the balances a statement carries

bool isCurrencyCode(std::string_view code) {
    if (code.size() != 3) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// The statement's dates run forwards: an opening balance dated after the closing balance (the ones
// compared) is told; both stay stored as written.
void StatementCheck::datesInOrder() {
    const Balance* opening = nullptr;
    const Balance* closing = nullptr;
    for (const Balance& b : kept_) {
        if (b.kind == BalanceKind::Closing && !closing) closing = &b;
        const int rank = b.kind == BalanceKind::Opening ? 0 : b.kind == BalanceKind::OpeningFallback ? 1 : -1;
        if (!opening && openingRank_ && rank == *openingRank_) opening = &b;
    }
    if (!opening || !closing) return;
    const std::string from = opening->date.substr(0, 10), to = closing->date.substr(0, 10);
    if (!pendingrow::isCalendarDate(from) || !pendingrow::isCalendarDate(to) || !(from > to)) return;
    balanceIssue(TextId::DatesRunBackwardsIn_2205,
                 "Data lopen terug in afschrift %2 van rekening %3 in bestand %1: het beginsaldo %4 is gedateerd %5, "
                 "na het eindsaldo %6 van %7; de data zijn opgeslagen zoals geschreven.",
                 {opening->label, from, closing->label, to});
}

void StatementCheck::balanceIssue(TextId id, const char* fallback, std::array<std::string, 6> args) {
    issues_.push_back(Issue{id, fallback, std::move(args)});
}

void StatementCheck::balance(const Balance& b) {
    if (b.kind == BalanceKind::Opening || b.kind == BalanceKind::OpeningFallback || b.kind == BalanceKind::Closing) {
        if (b.kind == BalanceKind::Opening) {
            // The next page of a statement: its print goes on from the page before it. Any other
            // opening of the account ends what its pages left open.
            auto open = std::find_if(openPrints_.begin(), openPrints_.end(),
                                     [&](const OpenPrint& p) { return textEquals(p.account, account_); });
            if (open != openPrints_.end()) {
                if (b.page == Page::ContinuesBefore) {
                    page_ = print_;  // what this page gave before its opening
                    paging_ = true;
                    print_ = open->print;
                    continues_ = open->place;
                    pages_ = open->pages;
                }
                openPrints_.erase(open);
            }
        }
        // Only the first closing continues onto a next page (a second one of the kind is told apart).
        if (b.kind == BalanceKind::Closing && b.page == Page::ContinuedAfter && !closing_) continuedAfter_ = true;
        print_.balance(b.kind == BalanceKind::Closing, b.amount, b.date);
        if (paging_) page_.balance(b.kind == BalanceKind::Closing, b.amount, b.date);
    }
    if (!isCurrencyCode(b.currency)) {
        balanceIssue(TextId::BalanceWithoutCurrencyStatement,
                     "Afschrift %2 van rekening %3 in bestand %1: saldo %4 ('%5') heeft geen geldige munt en is niet "
                     "te lezen; het is niet vergeleken.",
                     {b.label, b.written.substr(0, 40)});
        return;
    }
    if (!b.hasSide) {
        balanceIssue(TextId::BalanceWithoutSideStatement,
                     "Afschrift %2 van rekening %3 in bestand %1: saldo %4 ('%5') heeft geen credit/debet-aanduiding "
                     "en is niet te lezen; het is niet vergeleken.",
                     {b.label, b.written.substr(0, 40)});
        return;
    }
    if (currency_.empty()) currency_ = b.currency;
    if (!textEquals(b.currency, currency_)) {
        balanceIssue(TextId::BalanceInAnotherCurrency,
                     "Afschrift %2 van rekening %3 in bestand %1 klopt niet: saldo %4 staat in %5, het afschrift in "
                     "%6; dit saldo is niet vergeleken.",
                     {b.label, b.currency, currency_});
        return;
    }
    if (b.account && !account_.empty() && !textEquals(trim(*b.account), account_)) {
        balanceIssue(TextId::BalanceOfAnotherAccount,
                     "Afschrift %2 van rekening %3 in bestand %1 klopt niet: saldo %4 is van rekening %5; dit saldo "
                     "is niet vergeleken.",
                     {b.label, trim(*b.account)});
        return;
    }
    if (b.statement && !statement_.empty() && !textEquals(trim(*b.statement), statement_))
        balanceIssue(TextId::BalanceOfAnotherStatement,
                     "Afschrift %2 van rekening %3 in bestand %1 klopt niet: saldo %4 noemt afschriftnummer %5; het "
                     "saldo is met dit afschrift vergeleken.",
                     {b.label, trim(*b.statement)});
    // The first balance of a kind counts; a second one (":60F:" and ":60M:" are of one kind) that
    // differs is reported, and neither continues nor ends a page.
    const bool comparedKind =
        b.kind == BalanceKind::Opening || b.kind == BalanceKind::OpeningFallback || b.kind == BalanceKind::Closing;
    if (comparedKind && b.amount)
        for (std::size_t i = pageKept_; i < kept_.size(); ++i) {  // of this page: every page has its own
            const Balance& first = kept_[i];
            if (first.kind != b.kind) continue;
            if (!(*first.amount == *b.amount))
                balanceIssue(TextId::SecondBalanceOfOne,
                             "Afschrift %2 van rekening %3 in bestand %1 klopt niet: een tweede saldo %4 van %5 "
                             "naast het eerste van %6; vergeleken is het eerste.",
                             {b.label, shownAmount(*b.amount), shownAmount(*first.amount)});
            return;
        }
    pageContinued(b);
    if (!b.amount) return;  // the reader reported what it could not read
    switch (b.kind) {
        case BalanceKind::Opening:
        case BalanceKind::OpeningFallback:
        case BalanceKind::Closing: {
            kept_.push_back(b);
            stmtprint::PageFigures& page = currentPage();
            if (b.kind == BalanceKind::Closing) {
                if (!closing_) closing_ = *b.amount;
                if (!page.closing) {
                    page.closing = *b.amount;
                    page.closingLabel = b.label;
                }
            } else {
                // The statement's opening is its first page's.
                const int rank = b.kind == BalanceKind::Opening ? 0 : 1;
                if (figures_.size() == 1 && (!openingRank_ || rank < *openingRank_)) {
                    opening_ = *b.amount;
                    openingRank_ = rank;
                }
                if (!pageOpeningRank_ || rank < *pageOpeningRank_) {
                    page.opening = *b.amount;
                    page.openingLabel = b.label;
                    pageOpeningRank_ = rank;
                }
            }
            break;
        }
        case BalanceKind::Interim:
            if (interims_.empty() && credit_.count + debit_.count > 0) bookedBeforeInterim_ = true;
            interims_.push_back(b);
            break;
        case BalanceKind::Other: break;
    }
}

// A page's opening against the closing of the page before it, of the same account; a statement that
// opens or closes without a page before or after it ends what the account's pages left open.
void StatementCheck::pageContinued(const Balance& b) {
    if (b.kind != BalanceKind::Opening && b.kind != BalanceKind::Closing) return;
    auto open = std::find_if(openPages_.begin(), openPages_.end(),
                             [&](const auto& p) { return textEquals(p.first, account_); });
    if (b.kind == BalanceKind::Opening && b.page == Page::ContinuesBefore && open != openPages_.end() && b.amount) {
        const PageEnd& before = open->second;
        if (!textEquals(before.currency, b.currency))
            balanceIssue(TextId::BalanceInAnotherCurrency,
                         "Afschrift %2 van rekening %3 in bestand %1 klopt niet: saldo %4 staat in %5, het afschrift "
                         "in %6; dit saldo is niet vergeleken.",
                         {b.label, b.currency, before.currency});
        else if (!(before.amount == *b.amount))
            balanceIssue(
                TextId::PageDoesNotFollow,
                "Afschrift %2 van rekening %3 in bestand %1 sluit niet aan op de vorige pagina: beginsaldo "
                "%4 %5, eindsaldo %6 van afschrift %7 %8, verschil %9.",
                {b.label, shownAmount(*b.amount), before.label, before.statement.empty() ? "-" : before.statement,
                 shownAmount(before.amount), shownDifference(*b.amount - before.amount)});
    }
    if (open != openPages_.end()) openPages_.erase(open);
    if (b.kind == BalanceKind::Closing && b.page == Page::ContinuedAfter && b.amount)
        openPages_.emplace_back(account_, PageEnd{*b.amount, b.currency, b.label, statement_});
}

void StatementCheck::totalsInAnotherCurrency(std::string label, std::string currency, std::string statementCurrency) {
    balanceIssue(TextId::TotalsInAnotherCurrency,
                 "Afschrift %2 van rekening %3 in bestand %1 klopt niet: totaalregel %4 staat in %5, het bericht in "
                 "%6; de som ervan is niet vergeleken.",
                 {std::move(label), std::move(currency), std::move(statementCurrency)});
}

void StatementCheck::bookedOn(std::string_view when, Side side, const std::optional<ExactAmount>& magnitude) {
    print_.bookedOn(when);
    if (paging_) page_.bookedOn(when);
    if (!interims_.empty()) {
        const ExactAmount m = magnitude ? magnitude->abs() : ExactAmount{};
        booked_.push_back({std::string(when), side == Side::Credit ? m : -m});
    }
    if (when.empty()) {
        undatedEntry_ = true;
        return;
    }
    const std::string_view day = when.substr(0, 10);
    if (day > std::string_view(lastBooked_)) lastBooked_.assign(day);
}

namespace {

// Days since 1970-01-01 of a calendar date "YYYY-MM-DD".
std::int64_t dayNumber(std::string_view d) {
    const auto number = [&](std::size_t from, std::size_t n) {
        std::int64_t v = 0;
        for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (d[i] - '0');
        return v;
    };
    std::int64_t y = number(0, 4);
    const std::int64_t m = number(5, 2), day = number(8, 2);
    y -= m <= 2;
    const std::int64_t era = y / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// A moment as a file gives it: a calendar day, with a time (and zone) when a date-time is written.
struct Moment {
    std::string_view day;
    std::optional<pendingrow::DateTime> time;
};

std::optional<Moment> momentOf(std::string_view written) {
    if (pendingrow::isCalendarDate(written)) return Moment{written, std::nullopt};
    if (const auto t = pendingrow::readDateTime(written)) return Moment{t->day, *t};
    // A date with a zone ("2024-04-01+02:00"): the day written.
    if (written.size() > 10 && pendingrow::isCalendarDate(written.substr(0, 10)) &&
        (written[10] == '+' || written[10] == '-' || written[10] == 'Z'))
        return Moment{written.substr(0, 10), std::nullopt};
    return std::nullopt;
}

enum class Order { Before, After, Unknown };

// The totals an interim balance could be, as a list ("90,00; 60,00"); a long list is cut after its
// first and before its last few.
std::string joinShown(const std::vector<std::string>& shown) {
    constexpr std::size_t kEnds = 4;
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown.size() > 2 * kEnds && i == kEnds) {
            out += "; ...";
            i = shown.size() - kEnds;
        }
        out += (out.empty() ? "" : "; ") + shown[i];
    }
    return out;
}

// The difference of an interim balance from the nearest of the totals it could be (stored - written).
std::string interimDifference(const ExactAmount& written, const ExactAmount& base,
                              const std::vector<ExactAmount>& possible) {
    std::optional<ExactAmount> nearest;
    for (const ExactAmount& p : possible) {
        const ExactAmount d = base + p - written;
        if (!nearest || d.abs().units() < nearest->abs().units()) nearest = d;
    }
    return shownDifference(nearest.value_or(base - written));
}

// Whether an entry booked at `entry` stands before or after a balance at `balance`. Another day
// decides; on one day only two times decide, both with a zone or both without (then as written),
// and never two equal ones.
Order orderOf(const Moment& entry, const Moment& balance) {
    if (entry.time && balance.time && entry.time->zoneMinutes.has_value() == balance.time->zoneMinutes.has_value()) {
        const auto seconds = [](const pendingrow::DateTime& t) {
            return dayNumber(t.day) * 86400 + t.second - std::int64_t{t.zoneMinutes.value_or(0)} * 60;
        };
        const std::int64_t a = seconds(*entry.time), b = seconds(*balance.time);
        if (a != b) return a < b ? Order::Before : Order::After;
        // The same second: the fractions decide (as decimals, "5" after "49").
        std::string fa(entry.time->fraction), fb(balance.time->fraction);
        const std::size_t n = std::max(fa.size(), fb.size());
        fa.resize(n, '0');
        fb.resize(n, '0');
        return fa < fb ? Order::Before : fa > fb ? Order::After : Order::Unknown;
    }
    if (entry.day != balance.day) return entry.day < balance.day ? Order::Before : Order::After;
    return Order::Unknown;
}

}  // namespace

// An interim booked balance is the opening plus the entries booked up to the moment it names,
// wherever it stands (beside a closing balance too). An entry booked on an earlier day stands before
// it, one on a later day after it; on its own day only two times say which (an interim balance of a
// day is the balance at some moment of it). The entries whose place is not certain (those of its
// day without times to compare) were booked in some order: the balance must be one of the running
// totals through them in the file's order, from before the first of them to after the last, on top
// of the opening and the entries certainly before it; it is told when it is none of these. One case
// is stricter: the latest interim balance of a statement without a closing balance (an intraday
// report) that no entry is booked after closes the report, so it holds every booked entry; not when
// its time lies before the report was made (CreDtTm), as entries of its day without a time may have
// been booked between the two. An entry without a booking date, or a balance whose date cannot be
// read, leaves the balance uncompared; so do entries stored before the first interim balance came
// (their places are not known).
void StatementCheck::interimsToCheck(std::vector<std::string>& out, const ExactAmount& opening,
                                     const ExactAmount& net) {
    if (interims_.empty() || undatedEntry_) return;
    const std::optional<Moment> made = momentOf(created_);
    const auto beforeReport = [&made](const Moment& balance) {
        return balance.time && made && orderOf(balance, *made) == Order::Before;
    };
    const Balance* latest = nullptr;
    for (const Balance& b : interims_)
        if (!latest || b.date >= latest->date) latest = &b;
    for (const Balance& b : interims_) {
        const std::optional<Moment> at = momentOf(b.date);
        if (!at) continue;
        ExactAmount before;
        bool after = false;
        std::vector<ExactAmount> possible;  // the running totals through the entries of uncertain place
        ExactAmount running;
        possible.push_back(running);
        for (const Booked& e : booked_) {
            const std::optional<Moment> booked = momentOf(e.when);
            const Order order = booked ? orderOf(*booked, *at) : Order::Unknown;
            after = after || order == Order::After;
            if (order == Order::Before) before += e.net;
            if (order == Order::Unknown) {
                running += e.net;
                possible.push_back(running);
            }
        }
        std::string stored, difference;
        if (!closing_ && &b == latest && !after && std::string_view(lastBooked_) <= at->day && !beforeReport(*at)) {
            const ExactAmount all = opening + net - outsideNet_;
            if (*b.amount == all) continue;
            stored = shownAmount(all);
            difference = shownDifference(all - *b.amount);
        } else {
            if (bookedBeforeInterim_) continue;
            bool given = false;
            for (const ExactAmount& p : possible) given = given || *b.amount == opening + before + p;
            if (given) continue;
            if (possible.size() == 1) {
                stored = shownAmount(opening + before);
            } else {
                // Every total the day's entries can give, in the file's order.
                std::vector<std::string> shown;
                for (const ExactAmount& p : possible) shown.push_back(shownAmount(opening + before + p));
                stored = tekst(TextId::OneOf1, "een van %1", {joinShown(shown)});
            }
            difference = interimDifference(*b.amount, opening + before, possible);
        }
        const std::string what = tekst(TextId::InterimBalance1Of, "tussensaldo %1 van %2", {b.label, b.date});
        out.push_back(
            differenceWording(file_, account_, statement_, what, shownAmount(*b.amount), stored, difference));
    }
}

}  // namespace stmtcheck
