#include "demo/AccountService.h"

#include "demo/PasswordField.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace demo {

namespace {

// The item's value, or null when the form lacks it.
const std::string* formItem(const RecordedRequest& request, const char* name) {
    for (const auto& [itemName, value] : request.form) {
        if (itemName == name) return &value;
    }
    return nullptr;
}

std::string compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

Reply errorReply(int code, const char* message, int status = 200) {
    const QJsonObject error{{"code", code}, {"message", QString::fromUtf8(message)}};
    return Reply::json(status, compact(QJsonObject{{"error", error}}));
}

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::shared_ptr<AccountService> AccountService::install(SchoolServer& server, Accounts& accounts) {
    auto service = std::make_shared<AccountService>(server, accounts);
    server.setHandler("POST", kLoginPath, [service](const RecordedRequest& r) { return service->login(r); });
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
    if (!loginName || loginName->empty() || bool(encrypted) == bool(clear))
        return errorReply(kBadLoginFormCode, kBadLoginFormMessage);

    std::optional<std::string> password;
    if (clear) {
        password = *clear;
    } else {
        // The app enciphers under the host of the site record, which names
        // the address the school serves on.
        const std::string host = QUrl(text(server_.baseUrl())).host().toStdString();
        password = decryptPasswordField(*encrypted, host);
    }
    const std::optional<Account> account = accounts_.findByLogin(*loginName);
    if (!account || !password || *password != account->password)
        return errorReply(kBadCredentialsCode, kBadCredentialsMessage);

    const std::optional<QJsonObject> user = userRecord(*account);
    if (!user) return errorReply(500, "broken user record", 500);
    return Reply::json(200, compact(QJsonObject{{"token", text(account->token)}, {"user", *user}}));
}

std::optional<QJsonObject> AccountService::userRecord(const Account& account) const {
    std::string base = server_.baseUrl();
    if (!base.empty() && base.back() == '/') base.pop_back();
    QJsonObject user;
    QFile file(text(server_.fixturesDir() + "/accounts/" + account.id + ".json"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray record = file.readAll().replace("{{base}}", QByteArray::fromStdString(base));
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
    if (!account.mobile.empty()) {
        user.insert("verifiedMobile", text(account.mobile));
        user.insert("mobile", text(account.mobile));
    }
    return user;
}

Reply AccountService::sendSuggestion(const RecordedRequest& request) {
    Suggestion suggestion;
    if (const std::string* info = formItem(request, "info")) suggestion.info = *info;
    if (suggestion.info.empty()) return Reply::json(200, "false");
    if (const std::string* type = formItem(request, "type")) suggestion.type = *type;
    if (const std::string* contact = formItem(request, "contact")) suggestion.contact = *contact;
    std::lock_guard lock(mutex_);
    suggestions_.push_back(std::move(suggestion));
    return Reply::json(200, "true");
}

std::vector<Suggestion> AccountService::suggestions() const {
    std::lock_guard lock(mutex_);
    return suggestions_;
}

}  // namespace demo
