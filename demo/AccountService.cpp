/*
 * Answers the demo school's login, user lookup and suggestion posts. install() ties one shared
 * service to three POST routes, and each handler passes its request to the matching method.
 * login() and userInfo() take an account from the table and let userRecord() merge it with a JSON
 * fixture, which fixtureText() reads from disk at each call. Neither changes the service; the list
 * of suggestions is its one piece of changing state and sits behind mutex_.
 */
#include "demo/AccountService.h"

#include "demo/JsonText.h"
#include "demo/PasswordField.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace demo {

namespace {

// The item's value, or null when the form lacks it.
const std::string* formItem(const RecordedRequest& request, const char* name) {
    // Binds by reference because the returned pointer must point into request.form; it is valid
    // only as long as the request is. When a name is repeated, the first item wins.
    for (const auto& [itemName, value] : request.form) {
        if (itemName == name) return &value;
    }
    return nullptr;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::shared_ptr<AccountService> AccountService::install(SchoolServer& server, Accounts& accounts) {
    // Each handler holds its own copy of the shared_ptr, so the service lives as long as a handler
    // does, even if the caller drops the returned pointer.
    auto service = std::make_shared<AccountService>(server, accounts);
    server.setHandler("POST", kLoginPath, [service](const RecordedRequest& r) { return service->login(r); });
    server.setHandler("POST", kUserInfoPath, [service](const RecordedRequest& r) { return service->userInfo(r); });
    server.setHandler("POST", kSuggestionPath,
                      [service](const RecordedRequest& r) { return service->sendSuggestion(r); });
    return service;
}

AccountService::AccountService(const SchoolServer& server, Accounts& accounts)
    : server_(server), accounts_(accounts) {}

Reply AccountService::login(const RecordedRequest& request) const {
    const std::string* loginName = formItem(request, "_username");
    const std::string* encrypted = formItem(request, "encrypt_password");
    const std::string* clear = formItem(request, "_password");
    // The two bools are equal when both password fields are there or both are missing. Presence
    // counts, not content: an empty "_password" gets past this test and fails at the comparison
    // below.
    if (!loginName || loginName->empty() || bool(encrypted) == bool(clear))
        return Reply::error(kBadLoginFormCode, kBadLoginFormMessage);

    std::optional<std::string> password;
    if (clear) {
        password = *clear;
    } else {
        // The app enciphers under the host of the site record, which names
        // the address the school serves on.
        const std::string host = QUrl(text(server_.baseUrl())).host().toStdString();
        // host() leaves out scheme, port and path, so the port the server listens on has no part
        // in the key.
        password = decryptPasswordField(*encrypted, host);
    }
    const std::optional<Account> account = accounts_.findByLogin(*loginName);
    // The tests for a missing account and a missing password come first, because the comparison
    // reads through both.
    if (!account || !password || *password != account->password)
        return Reply::error(kBadCredentialsCode, kBadCredentialsMessage);

    const std::optional<QJsonObject> user = userRecord(*account);
    if (!user) return Reply::error(500, "broken user record", 500);
    return Reply::json(200, compactJson(QJsonObject{{"token", text(account->token)}, {"user", *user}}));
}

QByteArray AccountService::fixtureText(const std::string& relativePath) const {
    std::string base = server_.baseUrl();
    // Without its final slash the base can be put before a path: "{{base}}/files" then gets one
    // slash, not two.
    if (!base.empty() && base.back() == '/') base.pop_back();
    QFile file(text(server_.fixturesDir() + "/" + relativePath));
    // A file that can't be opened and an empty file both give empty bytes, which the callers take
    // as no fixture.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().replace("{{base}}", QByteArray::fromStdString(base));
}

// Starts from the account's file or, without one, from three default fields, then writes the
// table's values over that. insert() replaces a key that is already there, so a nickname in the
// file gives way to the table's.
std::optional<QJsonObject> AccountService::userRecord(const Account& account) const {
    QJsonObject user;
    const QByteArray record = fixtureText("accounts/" + account.id + ".json");
    if (!record.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(record);
        if (!document.isObject()) return std::nullopt;
        user = document.object();
    } else {
        user.insert("title", "");
        user.insert("roles", QJsonArray{"ROLE_USER"});
        user.insert("type", "default");
    }
    // The table is the truth for who the user is.
    user.insert("id", text(account.id));
    user.insert("nickname", text(account.nickname));
    user.insert("email", text(account.email));
    // With no mobile in the table neither key is written; the guest's record has them only if its
    // file brings them.
    if (!account.mobile.empty()) {
        user.insert("verifiedMobile", text(account.mobile));
        user.insert("mobile", text(account.mobile));
    }
    return user;
}

Reply AccountService::userInfo(const RecordedRequest& request) const {
    const std::string* asked = formItem(request, "userId");
    // A "userId" in the form wins even when it is empty; the query is read only when the form
    // lacks the item.
    const std::string id = asked ? *asked : request.queryValue("userId");
    // The id becomes part of a file name below, so only 1 to 18 digits pass. The lambda takes
    // unsigned char because isdigit() is undefined for negative values.
    const bool digits = !id.empty() && id.size() <= 18 &&
                        std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!digits) return Reply::error(kNoSuchUserCode, kNoSuchUserMessage);
    // Sources are tried in order: the account table, the user's own file, the friend list. The
    // first that knows the id answers.
    if (const std::optional<Account> account = accounts_.findById(id)) {
        const std::optional<QJsonObject> user = userRecord(*account);
        if (!user) return Reply::error(500, "broken user record", 500);
        // Another user's record leaves out the account's private fields.
        QJsonObject shown = *user;
        for (const char* field : {"email", "mobile", "verifiedMobile"}) shown.remove(field);
        return Reply::json(200, compactJson(shown));
    }
    const QByteArray record = fixtureText("users/" + id + ".json");
    if (!record.isEmpty()) return Reply::json(200, record.toStdString());
    // A missing or malformed friends file ends as an empty array here, so the loop is skipped and
    // the unknown-user error follows.
    const QJsonArray friends =
        QJsonDocument::fromJson(fixtureText("imlists/me_friends.json")).object().value("data").toArray();
    for (const QJsonValue entry : friends) {
        const QJsonObject person = entry.toObject();
        // toString() gives an empty string for a JSON number, so only entries whose id is written
        // as text can match.
        if (person.value("id").toString() != text(id)) continue;
        const QString avatar = person.value("mediumAvatar").toString();
        return Reply::json(200, compactJson(QJsonObject{{"id", text(id)},
                                                        {"nickname", person.value("nickname")},
                                                        {"title", ""},
                                                        {"roles", QJsonArray{"ROLE_USER"}},
                                                        {"type", "default"},
                                                        {"about", person.value("about").toString()},
                                                        {"smallAvatar", avatar},
                                                        {"mediumAvatar", avatar},
                                                        {"largeAvatar", avatar},
                                                        {"avatar", avatar}}));
    }
    return Reply::error(kNoSuchUserCode, kNoSuchUserMessage);
}

Reply AccountService::sendSuggestion(const RecordedRequest& request) {
    Suggestion suggestion;
    if (const std::string* info = formItem(request, "info")) suggestion.info = *info;
    // Returns before the lock is taken, so a refused suggestion never touches the list.
    if (suggestion.info.empty()) return Reply::json(200, "false");
    if (const std::string* type = formItem(request, "type")) suggestion.type = *type;
    if (const std::string* contact = formItem(request, "contact")) suggestion.contact = *contact;
    // Handlers may run on several server threads; the suggestion is built beforehand, so the lock
    // covers just the append.
    std::lock_guard lock(mutex_);
    suggestions_.push_back(std::move(suggestion));
    return Reply::json(200, "true");
}

std::vector<Suggestion> AccountService::suggestions() const {
    // The copy is made while the lock is held, so the caller can walk it while new suggestions
    // arrive.
    std::lock_guard lock(mutex_);
    return suggestions_;
}

}  // namespace demo
