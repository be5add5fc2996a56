#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace demo {

// One account of the demo school.
struct Account {
    std::string id;        // the user's "id"
    std::string nickname;  // user name, one of the three login names
    std::string email;
    std::string mobile;    // the verified mobile; empty for the guest
    std::string password;
    std::string token;     // what "User/login" hands out for it
    bool guest = false;
    int coins = 0;         // virtual coins credited by the store
};

// The demo school's accounts: the demo student and the built-in guest. A
// login name is the e-mail address, the mobile number or the nickname.
// Shared by the school's services, which answer on the server's threads:
// every call takes the table's lock.
class Accounts {
public:
    // The demo student (user 3 of the fixtures).
    static constexpr const char* kStudentEmail = "user3@demo.school";
    static constexpr const char* kStudentMobile = "13800000003";
    static constexpr const char* kStudentNickname = "张小北";
    static constexpr const char* kStudentPassword = "demo1234";
    static constexpr const char* kStudentToken = "demo-user-3-token";
    // The built-in guest account every app signs in while nobody is logged in.
    static constexpr const char* kGuestName = "tolvane_guest";
    static constexpr const char* kGuestPassword = "520520";
    static constexpr const char* kGuestToken = "demo-guest-token";

    Accounts();

    // The account a login name names, whatever its password.
    std::optional<Account> findByLogin(const std::string& loginName) const;
    std::optional<Account> findByToken(const std::string& token) const;
    std::optional<Account> findById(const std::string& id) const;
    // Adds coins to the account the token belongs to; false for an unknown token.
    bool creditCoins(const std::string& token, int coins);
    // The coins of the account with this id (0 for an unknown one).
    int coinsOf(const std::string& accountId) const;

private:
    mutable std::mutex mutex_;
    std::vector<Account> accounts_;
};

}  // namespace demo
