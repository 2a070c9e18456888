#include "core/Utilities.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Text.h"

namespace DECLenFUNCT {
namespace {

constexpr std::string_view kAccountPrefix = "StmtIBAN IN (";
constexpr std::string_view kDatePrefix = "(BookgDt BETWEEN '";

std::string sqlQuoted(std::string_view text) { return "'" + replaceAll(std::string(text), "'", "''") + "'"; }

// Reads the accounts of an account condition written with doubled quotes:
// StmtIBAN IN ('a','b''c') -> {a, b'c}. Answers false when the text is not of that form.
bool parseAccountList(std::string_view condition, std::vector<std::string>& accounts) {
    accounts.clear();
    if (!startsWith(condition, kAccountPrefix) || !endsWith(condition, ")")) return false;
    std::string_view body = condition.substr(kAccountPrefix.size(), condition.size() - kAccountPrefix.size() - 1);
    std::size_t i = 0;
    while (true) {
        if (i >= body.size() || body[i] != '\'') return false;
        ++i;
        std::string account;
        while (true) {
            if (i >= body.size()) return false;
            if (body[i] == '\'') {
                if (i + 1 < body.size() && body[i + 1] == '\'') {
                    account += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            account += body[i++];
        }
        accounts.push_back(std::move(account));
        if (i == body.size()) return true;
        if (body[i] != ',') return false;
        ++i;
    }
}

// The accounts of an account condition whose quotes were not doubled: the text between the
// leading "StmtIBAN IN ('" and the closing "')" split at every "','".
std::vector<std::string> splitAccountList(std::string_view condition) {
    if (condition.size() < 16 || !startsWith(condition, "StmtIBAN IN ('") || !endsWith(condition, "')")) {
        Platform::logUnexpectedError("sGetFilter", "account condition not understood, ignored");
        return {};
    }
    return split(condition.substr(14, condition.size() - 16), "','");
}

std::vector<std::string> accountsOf(std::string_view condition) {
    std::vector<std::string> accounts;
    if (parseAccountList(condition, accounts)) return accounts;
    return splitAccountList(condition);
}

// A date condition is used only in the exact form the main filter writes; anything else would be
// spliced SQL of unknown origin.
bool isDateCondition(std::string_view condition) {
    if (!startsWith(condition, kDatePrefix) || !endsWith(condition, "')")) return false;
    std::string_view rest = condition.substr(kDatePrefix.size(), condition.size() - kDatePrefix.size() - 2);
    std::size_t mid = rest.find("' AND '");
    if (mid == std::string_view::npos) return false;
    std::string_view first = rest.substr(0, mid);
    std::string_view last = rest.substr(mid + 7);
    auto plain = [](std::string_view date) {
        if (date.empty()) return false;
        for (char ch : date)
            if (!((ch >= '0' && ch <= '9') || ch == '-' || ch == '/' || ch == '.')) return false;
        return true;
    };
    return plain(first) && plain(last);
}

// The data-set fact IBAN of the data database; empty when it cannot be read.
std::string ibanFact() {
    std::filesystem::path file = fappDATA / "data.sqlite";
    std::error_code ec;
    if (fappDATA.empty() || !std::filesystem::exists(file, ec)) return {};
    try {
        Db db(file.string(), {}, OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT info FROM Generiek WHERE veld = ? COLLATE NOCASE");
        st.bind(1, "IBAN");
        if (!st.step()) return {};
        std::string value = st.getText(0);
        if (st.step()) return {};
        return value;
    } catch (const DbError& e) {
        Platform::logDatabaseError("sGetFilter", e.what());
        return {};
    }
}

}  // namespace

std::string accountCondition(const std::vector<std::string>& accounts) {
    if (accounts.empty()) return {};
    std::string condition(kAccountPrefix);
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (i > 0) condition += ",";
        condition += sqlQuoted(trim(accounts[i]));
    }
    condition += ")";
    return condition;
}

std::vector<std::string> mainFilterAccounts() {
    const std::string filter = sMainFilter;
    const std::string accountPart = filter.substr(0, filter.find('|'));
    if (accountPart.empty()) return {};
    return accountsOf(accountPart);
}

std::string sGetFilter(std::int64_t mode) {
    const std::string filter = sMainFilter;
    if ((filter.empty() || filter == "|") && mode != 2) return {};
    std::string accountPart;
    std::string datePart;
    const std::size_t bar = filter.find('|');
    if (bar == std::string::npos) {
        accountPart = filter;
    } else {
        accountPart = filter.substr(0, bar);
        datePart = filter.substr(bar + 1);
    }
    if (!datePart.empty() && !isDateCondition(datePart)) {
        Platform::logUnexpectedError("sGetFilter", "date condition not understood, ignored");
        datePart.clear();
    }
    // The account condition is rebuilt from its accounts, so that a quote inside an account can
    // never end the text early.
    std::vector<std::string> accounts;
    if (!accountPart.empty()) {
        accounts = accountsOf(accountPart);
        if (accounts.empty()) accountPart.clear();
    }

    switch (mode) {
        case 1: {
            std::string result;
            const std::string accountsSql = accountCondition(accounts);
            if (!accountsSql.empty()) result = " WHERE " + accountsSql;
            if (!datePart.empty()) result += (result.empty() ? " WHERE " : " AND ") + datePart;
            return result;
        }
        case 2:
            if (filter.empty() || accountPart.empty()) return ibanFact();
            return join(accounts, " | ");
        case 3: return datePart.empty() ? std::string() : " AND " + datePart;
        default: return {};
    }
}

std::string sCleanUFT8(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (unsigned char ch : text) {
        // A multi-byte character (first byte 192 and up, then continuation bytes 128..191) is
        // dropped whole because none of its bytes is kept.
        if (ch == 9 || ch == 10 || ch == 13 || (ch >= 32 && ch <= 127)) result += static_cast<char>(ch);
    }
    return result;
}

}  // namespace DECLenFUNCT

namespace CAMTMT940 {

void Wacht(std::int64_t milliseconds) {
    if (milliseconds <= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(5)));
    }
}

}  // namespace CAMTMT940

std::string localDateToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}
