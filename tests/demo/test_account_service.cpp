// The demo school's account services: the login over its account table,
// suggestions and the about page, in the library and in demo-school.
#include "demo/AccountService.h"
#include "demo/PasswordField.h"
#include "os/foundation/Xxtea.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using demo::Accounts;
using demo::AccountService;
using tltest::DemoServer;

// The site record names the school by its loopback address: the app
// enciphers password fields under this host.
constexpr const char* kSchoolHost = "127.0.0.1";

// Parses a reply body and gives its object. A syntax error is reported with EXPECT, so the calling
// test goes on with an empty object and its own lookups fail next. A valid array raises no parse
// error here, yet also comes back as an empty object, because QJsonDocument::object() gives one
// for a document that holds something else.
QJsonObject parseObject(const std::string& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body;
    return doc.object();
}

// Builds the form body in the order of the items. Just the values are percent-encoded; names go in
// as written and must need no escaping. {"info", "a b"} and {"type", ""} give info=a%20b&type=, so
// an empty field is still sent by name and the tables can tell it from one that is left out.
std::string urlEncoded(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string body;
    for (const auto& [name, value] : items) {
        // The '&' goes in front of each item but the first, so an empty list gives an empty body.
        if (!body.empty()) body += '&';
        body += name + '=' + QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
    }
    return body;
}

// As the app fills "encrypt_password".
std::string encrypted(const std::string& password, const std::string& host = kSchoolHost) {
    // The host is the cipher's key. A test that passes another host gets a well-formed cipher text
    // that the school cannot decipher under its own.
    return os::xxteaEncryptToBase64(QString::fromStdString(password), QString::fromStdString(host)).toStdString();
}

// Sends one form over a client of its own. It takes a bare port, so it serves the in-process
// DemoServer and the separate program alike. The result is false when no reply came, and callers
// must check that before they read status or body.
httplib::Result post(int port, const std::string& path, const std::vector<std::pair<std::string, std::string>>& form) {
    httplib::Client client("127.0.0.1", port);
    // Five seconds and no microseconds: a server that stays silent gives an empty result instead
    // of a hung test.
    client.set_read_timeout(5, 0);
    return client.Post(path, urlEncoded(form), "application/x-www-form-urlencoded");
}

// Compares decryptPasswordField with fixed cipher texts and not with what xxteaEncryptToBase64
// makes, so a mistake shared by both directions cannot cancel itself out. The rows mix ASCII with
// multi-byte UTF-8 and keys shorter and longer than 16 bytes.
TEST(DemoPasswordField, ReadsTheReferenceLibrariesCipherTexts) {
    // Cipher texts of the common XXTEA text libraries.
    const struct {
        const char* text;
        const char* key;
        // Cipher texts come in 4-byte words: the rows for "a" and "abcd" both decode to 8 bytes,
        // the one for the 9-byte text to 16.
        const char* base64;
    } vectors[] = {
        {"Hello World! 你好，中国！", "1234567890", "QncB1C0rHQoZ1eRiPM4dsZtRi9pNrp7sqvX76cFXvrrIHXL6"},
        {"p@ssw0rd!", "127.0.0.1", "Oc2WrdQhPuo+OY5CW0t1MQ=="},
        {"a", "k", "IZHJPDOaIC4="},
        {"abcd", "0123456789abcdefXYZ", "T4mbBx4gNns="},  // the key cut to 16 bytes
        {"密码123", "school.example.com", "O12h76YU+C6fPx1Kn96LDw=="},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.text);
        // The expected text is wrapped in an optional, so a refusal and a wrong text both fail
        // this one comparison.
        EXPECT_EQ(demo::decryptPasswordField(v.base64, v.key), std::optional<std::string>(v.text));
    }
}

// Feeds in texts that must give nullopt, not an empty or garbled password. By length, "AAAAAA=="
// decodes to 4 bytes, less than the two words XXTEA works on, and "AAAAAAAAAA==" to 7 bytes, which
// is no multiple of 4.
TEST(DemoPasswordField, RefusesWhatDoesNotDecipher) {
    const std::string good = "Oc2WrdQhPuo+OY5CW0t1MQ==";
    std::string damaged = good;
    // The fourth character is 'W' and becomes 'A'; the other branch keeps the change real should
    // the sample ever have an 'A' there. The length and alphabet stay valid Base64, so the refusal
    // has to come from the deciphering.
    damaged[3] = damaged[3] == 'A' ? 'B' : 'A';
    const struct {
        const char* name;
        std::string base64;
        std::string key;
    } rows[] = {
        {"another host", good, "127.0.0.2"},
        {"damaged", damaged, kSchoolHost},
        {"not Base64", "@@not base64@@", kSchoolHost},
        {"one word", "AAAAAA==", kSchoolHost},
        {"not whole words", "AAAAAAAAAA==", kSchoolHost},
        {"empty", "", kSchoolHost},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(demo::decryptPasswordField(row.base64, row.key), std::nullopt);
    }
    // The untouched sample still deciphers under its own key, so the refusals above are due to
    // what each row changed.
    EXPECT_EQ(demo::decryptPasswordField(good, kSchoolHost), std::optional<std::string>("p@ssw0rd!"));
}

// Posts every form of the table to one server. Refused logins come back with status 200 as well,
// so it is the "token", "user" and "error" fields that tell the outcomes apart.
TEST(DemoLogin, AnswersEachLoginOfTheTable) {
    DemoServer server;
    const std::string student = Accounts::kStudentPassword;
    using Form = std::vector<std::pair<std::string, std::string>>;
    // The refused rows split in two. One password field with a login name that is not empty but
    // does not match gets the credentials code, the same for an unknown account as for a wrong or
    // undecipherable password. Both password fields, neither, or a missing or empty login name get
    // the form code. An empty "_password" counts as a field that is there, so it falls in the
    // first group.
    const struct {
        const char* name;
        Form form;
        const char* token;  // null: the error object below
        // Read for rows with a null token; the accepted rows leave it at 0.
        int errorCode;
    } rows[] = {
        {"e-mail, encrypted", {{"_username", Accounts::kStudentEmail}, {"encrypt_password", encrypted(student)}},
         Accounts::kStudentToken, 0},
        {"mobile, encrypted", {{"_username", Accounts::kStudentMobile}, {"encrypt_password", encrypted(student)}},
         Accounts::kStudentToken, 0},
        {"nickname, encrypted", {{"_username", Accounts::kStudentNickname}, {"encrypt_password", encrypted(student)}},
         Accounts::kStudentToken, 0},
        {"e-mail, clear", {{"_username", Accounts::kStudentEmail}, {"_password", student}}, Accounts::kStudentToken, 0},
        {"mobile, clear", {{"_username", Accounts::kStudentMobile}, {"_password", student}}, Accounts::kStudentToken, 0},
        {"nickname, clear", {{"_username", Accounts::kStudentNickname}, {"_password", student}},
         Accounts::kStudentToken, 0},
        {"guest, clear", {{"_username", Accounts::kGuestName}, {"_password", Accounts::kGuestPassword}},
         Accounts::kGuestToken, 0},
        {"guest, encrypted", {{"_username", Accounts::kGuestName}, {"encrypt_password", encrypted(Accounts::kGuestPassword)}},
         Accounts::kGuestToken, 0},
        {"wrong password, encrypted", {{"_username", Accounts::kStudentEmail}, {"encrypt_password", encrypted("demo12345")}},
         nullptr, AccountService::kBadCredentialsCode},
        {"wrong password, clear", {{"_username", Accounts::kStudentEmail}, {"_password", "Demo1234"}}, nullptr,
         AccountService::kBadCredentialsCode},
        {"another password's account", {{"_username", Accounts::kGuestName}, {"_password", student}}, nullptr,
         AccountService::kBadCredentialsCode},
        {"enciphered under another host",
         {{"_username", Accounts::kStudentEmail}, {"encrypt_password", encrypted(student, "school.example.com")}}, nullptr,
         AccountService::kBadCredentialsCode},
        {"the clear password in the encrypted field", {{"_username", Accounts::kStudentEmail}, {"encrypt_password", student}},
         nullptr, AccountService::kBadCredentialsCode},
        {"empty password", {{"_username", Accounts::kStudentEmail}, {"_password", ""}}, nullptr,
         AccountService::kBadCredentialsCode},
        {"unknown account, clear", {{"_username", "nobody@demo.school"}, {"_password", student}}, nullptr,
         AccountService::kBadCredentialsCode},
        {"unknown account, encrypted", {{"_username", "13900000000"}, {"encrypt_password", encrypted(student)}}, nullptr,
         AccountService::kBadCredentialsCode},
        {"both password fields",
         {{"_username", Accounts::kStudentEmail}, {"_password", student}, {"encrypt_password", encrypted(student)}},
         nullptr, AccountService::kBadLoginFormCode},
        {"no password field", {{"_username", Accounts::kStudentEmail}}, nullptr, AccountService::kBadLoginFormCode},
        {"no login name", {{"_password", student}}, nullptr, AccountService::kBadLoginFormCode},
        {"empty login name", {{"_username", ""}, {"_password", student}}, nullptr, AccountService::kBadLoginFormCode},
        {"empty form", {}, nullptr, AccountService::kBadLoginFormCode},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto res = post(server.port(), AccountService::kLoginPath, row.form);
        // The lines below dereference the result, so the test has to stop here when no reply came.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        const QJsonObject reply = parseObject(res->body);
        if (row.token) {
            EXPECT_EQ(reply["token"].toString().toStdString(), row.token);
            EXPECT_FALSE(reply.contains("error"));
            EXPECT_TRUE(reply["user"].isObject());
        } else {
            // The keys must be absent altogether: a null "token" beside the error would fail too.
            EXPECT_FALSE(reply.contains("token"));
            EXPECT_FALSE(reply.contains("user"));
            const QJsonObject error = reply["error"].toObject();
            EXPECT_EQ(error["code"].toInt(), row.errorCode);
            // The message follows from the code. A third error code in the table would need a
            // branch of its own here, or it would be checked against the form message.
            const char* message = row.errorCode == AccountService::kBadCredentialsCode
                                      ? AccountService::kBadCredentialsMessage
                                      : AccountService::kBadLoginFormMessage;
            EXPECT_EQ(error["message"].toString(), QString::fromUtf8(message));
        }
    }
    // Refused logins are recorded as well as accepted ones. The expected number is taken from the
    // table, so a new row needs no change here.
    EXPECT_EQ(server.requestsTo("POST", AccountService::kLoginPath).size(), std::size(rows));
}

// Logs both accounts in on one server and compares their "user" objects. Fields the guest does not
// have must be missing, not null, which is why contains() is asked.
TEST(DemoLogin, TheStudentGetsTheFullRecordAndTheGuestASmallOne) {
    DemoServer server;
    const auto student = post(server.port(), AccountService::kLoginPath,
                              {{"_username", Accounts::kStudentEmail}, {"_password", Accounts::kStudentPassword}});
    ASSERT_TRUE(student);
    const QJsonObject user = parseObject(student->body)["user"].toObject();
    EXPECT_EQ(user["id"].toString(), "3");
    EXPECT_EQ(user["nickname"].toString(), QString::fromUtf8(Accounts::kStudentNickname));
    EXPECT_EQ(user["email"].toString(), Accounts::kStudentEmail);
    EXPECT_EQ(user["verifiedMobile"].toString(), Accounts::kStudentMobile);
    EXPECT_TRUE(user["vip"].isObject());
    // Addresses point back at the school that answered.
    EXPECT_EQ(user["mediumAvatar"].toString().toStdString(), tltest::baseAddress(server) + "/files/user/3_medium.jpg");

    const auto guest = post(server.port(), AccountService::kLoginPath,
                            {{"_username", Accounts::kGuestName}, {"_password", Accounts::kGuestPassword}});
    ASSERT_TRUE(guest);
    const QJsonObject guestUser = parseObject(guest->body)["user"].toObject();
    EXPECT_EQ(guestUser["id"].toString(), "9001");
    EXPECT_EQ(guestUser["nickname"].toString(), Accounts::kGuestName);
    EXPECT_FALSE(guestUser.contains("verifiedMobile"));
    EXPECT_FALSE(guestUser.contains("vip"));
    // size() counts the top-level keys, so the guest's record must have fewer fields than the
    // student's.
    EXPECT_LT(guestUser.size(), user.size());
    // Ids are strings, as the app's user record maps them.
    EXPECT_TRUE(guestUser["id"].isString());
}

// Runs the same login twice on one server, before and after accounts/3.json appears. The second
// reply has to change, so the record must be looked up at the login and not just once when the
// server is built.
TEST(DemoLogin, WithoutARecordFileTheUserIsSmallAndABrokenFileIsAServerError) {
    QTemporaryDir fixtures;
    ASSERT_TRUE(fixtures.isValid());
    // An ASSERT in here leaves the lambda, not the test; the failure is still recorded. The file
    // closes, and so is flushed, when the lambda returns, before the server is asked again.
    const auto writeFile = [&](const QString& name, const QByteArray& content) {
        QFile file(fixtures.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    // An empty route table, written before the server is built on this folder. The login below
    // must be answered all the same.
    writeFile(QStringLiteral("routes.json"), "{}");
    const std::vector<std::pair<std::string, std::string>> student = {{"_username", Accounts::kStudentEmail},
                                                                      {"_password", Accounts::kStudentPassword}};

    // Declared after the temporary folder, so it is destroyed first and does not outlive the files
    // it works on.
    DemoServer server(fixtures.path().toStdString());
    const auto small = post(server.port(), AccountService::kLoginPath, student);
    ASSERT_TRUE(small);
    const QJsonObject reply = parseObject(small->body);
    EXPECT_EQ(reply["token"].toString(), Accounts::kStudentToken);
    const QJsonObject user = reply["user"].toObject();
    EXPECT_EQ(user["id"].toString(), "3");
    // The mobile number is known without a record file, while "vip" below is not.
    EXPECT_EQ(user["verifiedMobile"].toString(), Accounts::kStudentMobile);
    EXPECT_FALSE(user.contains("vip"));

    // QFile does not create missing folders, so writing accounts/3.json would fail without this
    // step.
    ASSERT_TRUE(QDir(fixtures.path()).mkpath(QStringLiteral("accounts")));
    // Valid JSON of the wrong shape: an array where the record must be an object.
    writeFile(QStringLiteral("accounts/3.json"), "[\"not a user\"]");
    const auto broken = post(server.port(), AccountService::kLoginPath, student);
    ASSERT_TRUE(broken);
    // Unlike refused credentials, a broken record shows in the HTTP status as well as in the
    // error's code, and no token may be handed out with it.
    EXPECT_EQ(broken->status, 500);
    const QJsonObject error = parseObject(broken->body)["error"].toObject();
    EXPECT_EQ(error["code"].toInt(), 500);
    EXPECT_FALSE(parseObject(broken->body).contains("token"));
}

// The credentials are right, so the account service itself would answer with the student's token.
// Getting the null token back shows that a reply set with setReply comes first.
TEST(DemoLogin, AProgrammedReplyStillWins) {
    DemoServer server;
    server.setReply("POST", AccountService::kLoginPath, 200, R"({"token": null})");
    const auto res = post(server.port(), AccountService::kLoginPath,
                          {{"_username", Accounts::kStudentEmail}, {"_password", Accounts::kStudentPassword}});
    ASSERT_TRUE(res);
    // Compared as text, so a body that was parsed and written anew with other spacing would fail.
    EXPECT_EQ(res->body, R"({"token": null})");
}

// The reply is the bare JSON text true or false, with status 200 either way. Text is judged
// without trimming: three spaces are accepted, an empty or absent "info" is refused and leaves no
// record.
TEST(DemoSuggestion, RecordsWhatItAcceptsAndRefusesAnEmptyText) {
    DemoServer server;
    using Form = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* name;
        Form form;
        const char* reply;
    } rows[] = {
        {"all fields", {{"info", "下载太慢"}, {"type", "客户端有 BUG"}, {"contact", "13800000003"}}, "true"},
        {"only the text", {{"info", "希望增加夜间模式"}, {"type", ""}, {"contact", ""}}, "true"},
        {"spaces", {{"info", "   "}, {"type", "功能有缺失"}}, "true"},
        {"empty text", {{"info", ""}, {"type", "功能有缺失"}, {"contact", "a@b.c"}}, "false"},
        {"no text", {{"type", "功能有缺失"}}, "false"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto res = post(server.port(), AccountService::kSuggestionPath, row.form);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, row.reply);
    }
    const std::vector<demo::Suggestion> recorded = server.accountService().suggestions();
    // Three of the five rows are accepted. This check is fatal because the lines below index up to
    // 2.
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].info, "下载太慢");
    EXPECT_EQ(recorded[0].type, "客户端有 BUG");
    EXPECT_EQ(recorded[0].contact, "13800000003");
    EXPECT_EQ(recorded[1].info, "希望增加夜间模式");
    EXPECT_EQ(recorded[1].type, "");
    EXPECT_EQ(recorded[2].info, "   ");
    // This row sent no "contact" at all; it is recorded as an empty text, just like one that was
    // posted empty.
    EXPECT_EQ(recorded[2].contact, "");
}

// The page is fetched with GET, so post() does not serve here. The content type must match in
// full, charset included, while the body is searched for parts; "<html" has no closing bracket so
// that attributes may follow.
TEST(DemoSchoolInfo, ServesTheAboutPage) {
    DemoServer server;
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(5, 0);
    const auto res = client.Get("/mapi_v2/School/getSchoolInfo");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res->body.find("<html"), std::string::npos);
    EXPECT_NE(res->body.find("Tolvane Demo School"), std::string::npos);
}

// Runs the built program as a child process: start it, learn its port from its output, post to it,
// end it, then read its log. If an ASSERT leaves the test early, the QProcess destructor kills the
// child.
TEST(DemoSchoolProgram, LogsTheStudentIn) {
    QProcess program;
    // Port 0 lets the system choose a free port, so test runs side by side do not collide. The
    // price is that the real port has to be read from the announcement.
    program.start(QStringLiteral(DEMO_SCHOOL_PROGRAM), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(program.waitForStarted());
    QString output;
    const QRegularExpression announced(QStringLiteral("Demo school at http://127\\.0\\.0\\.1:(\\d+)/"));
    QRegularExpressionMatch match;
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            // Each read takes what has arrived so far, and the announcement may come in pieces.
            // The text is gathered and the whole of it matched again.
            output += QString::fromUtf8(program.readAllStandardOutput());
            match = announced.match(output);
            return match.hasMatch();
        },
        10000))
        << output.toStdString();
    const int port = match.captured(1).toInt();

    const auto res = post(port, AccountService::kLoginPath,
                          {{"_username", Accounts::kStudentMobile}, {"encrypt_password", encrypted(Accounts::kStudentPassword)}});
    ASSERT_TRUE(res);
    EXPECT_EQ(parseObject(res->body)["token"].toString(), Accounts::kStudentToken);
    const auto suggestion = post(port, AccountService::kSuggestionPath, {{"info", "好"}});
    ASSERT_TRUE(suggestion);
    EXPECT_EQ(suggestion->body, "true");

    // The program must have ended before the log is judged: the checks that something is absent
    // mean nothing on partial output.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    output += QString::fromUtf8(program.readAllStandardOutput());
    // The log names routes, never what was posted.
    EXPECT_TRUE(output.contains(QStringLiteral("POST /mapi_v2/User/login -> 200"))) << output.toStdString();
    // Looks for the posted login name and the returned token in everything the program printed,
    // from its start to its end.
    EXPECT_FALSE(output.contains(QString::fromLatin1(Accounts::kStudentMobile)));
    EXPECT_FALSE(output.contains(QString::fromLatin1(Accounts::kStudentToken)));
}

}  // namespace
