/*
 * Keeps a small in-memory account table, filled once by the constructor with two accounts. The
 * lookups scan it under mutex_ and return copies, so a caller's Account is a snapshot that later
 * credits don't change. Only creditCoins() alters the table after construction.
 */
#include "demo/Accounts.h"

namespace demo {

Accounts::Accounts() {
    Account student;
    student.id = "3";
    student.nickname = kStudentNickname;
    student.email = kStudentEmail;
    student.mobile = kStudentMobile;
    student.password = kStudentPassword;
    student.token = kStudentToken;
    accounts_.push_back(student);

    Account guest;
    guest.id = "9001";
    guest.nickname = kGuestName;
    guest.password = kGuestPassword;
    guest.token = kGuestToken;
    guest.guest = true;
    accounts_.push_back(guest);
}

// The early return for an empty name matters: the guest has no e-mail, and its empty field would
// otherwise match.
std::optional<Account> Accounts::findByLogin(const std::string& loginName) const {
    if (loginName.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    for (const Account& a : accounts_) {
        if (a.nickname == loginName || a.email == loginName || (!a.mobile.empty() && a.mobile == loginName))
            return a;
    }
    return std::nullopt;
}

std::optional<Account> Accounts::findByToken(const std::string& token) const {
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    for (const Account& a : accounts_) {
        if (a.token == token) return a;
    }
    return std::nullopt;
}

std::optional<Account> Accounts::findById(const std::string& id) const {
    if (id.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    for (const Account& a : accounts_) {
        if (a.id == id) return a;
    }
    return std::nullopt;
}

bool Accounts::creditCoins(const std::string& token, int coins) {
    if (token.empty()) return false;
    std::lock_guard lock(mutex_);
    // Iterates by non-const reference to change the stored account. The addition happens under the
    // lock, so credits of 5 and 10 made at once both count, giving 15 from 0.
    for (Account& a : accounts_) {
        if (a.token == token) {
            a.coins += coins;
            return true;
        }
    }
    return false;
}

int Accounts::coinsOf(const std::string& accountId) const {
    std::lock_guard lock(mutex_);
    for (const Account& a : accounts_) {
        if (a.id == accountId) return a.coins;
    }
    // An unknown id can't be told from an account without coins.
    return 0;
}

}  // namespace demo
