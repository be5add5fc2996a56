// The secrets a user gives to a live login (its password, watchword and
// token) appear in no log file of the run and in nothing the diagnosis
// trail uploads, even when the site's replies carry them back.
#include "demo/halvic/HalvicSite.h"
#include "tests/support/Programs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

const QString kPassword = QStringLiteral("Pw4711secret");
const QString kWatchword = QStringLiteral("Watch4711secret");
const QString kToken = QStringLiteral("Tok4711secret");

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under the folder, as "<path>" -> contents.
QList<QPair<QString, QByteArray>> filesUnder(const QString& folder)
{
    QList<QPair<QString, QByteArray>> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.append({path, readAll(path)});
    }
    return out;
}

// The entries of an archive, unpacked, the archives inside it too.
QByteArray unpacked(const QByteArray& zip, const QString& scratch)
{
    static int made = 0;
    const QString folder = scratch + QStringLiteral("/unpacked-%1").arg(++made);
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile file(folder + ".zip");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(zip);
    file.close();
    const tltest::ProgramOutput out = tltest::runProgram(
        QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), file.fileName(), QStringLiteral("-d"), folder});
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    QByteArray text;
    for (const auto& [path, bytes] : filesUnder(folder))
        text += path.endsWith(".zip") ? unpacked(bytes, scratch) : bytes;
    return text;
}

// The secrets found in the text, by name ("" when none).
std::string secretsIn(const QByteArray& text)
{
    std::string found;
    for (const QString& secret : {kPassword, kWatchword, kToken}) {
        if (text.contains(secret.toUtf8()))
            found += secret.toStdString() + " ";
    }
    return found;
}

}  // namespace

TEST(LoginTrailSecrets, NoSecretOfTheLoginReachesALogFileOrTheUploadedTrail)
{
    demo::HalvicSite site;
    ASSERT_TRUE(site.Start(0, "http://127.0.0.1:9/")) << site.Error();
    const std::string origin = "https://" + site.Domain();
    // A site that hands the credentials back, as some services do with the token.
    const std::string login = "{\"result\":1,\"userId\":100000001,\"nickName\":\"ming\",\"webcastId\":\"" +
                              std::string(demo::HalvicSite::kLiveClass) + "\",\"siteId\":\"9001\"," +
                              "\"webcastSubject\":\"demo\",\"webUrl\":\"" + origin + "\",\"ablServer\":\"http://127.0.0.1:9/\"," +
                              "\"k\":\"" + kToken.toStdString() + "\",\"password\":\"" + kPassword.toStdString() +
                              "\",\"mainIDC\":{\"diagnoseUploadUrl\":\"" + origin + "/diagnosis/upload?k=" +
                              kToken.toStdString() + "\"}}";
    site.SetReply("/webcast/site/loginInfoEnhanced", 200, login);

    QTemporaryDir root, home, scratch;
    ASSERT_TRUE(root.isValid() && home.isValid() && scratch.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(LOGIN_TRAIL_CHILD),
                {root.path(), QString::fromStdString(site.Domain()), QString::fromStdString(site.CaFile()), kPassword,
                 kWatchword, kToken});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(secretsIn(child.readAll()), "");

    // The login went out with its secrets: they are the ones to look for.
    bool sent = false;
    for (const demo::SiteRequest& request : site.Requests())
        sent = sent || (request.form.count("password") && request.form.at("password") == kPassword.toStdString());
    EXPECT_TRUE(sent);

    // Log files wherever they are, and the whole trail (the user defaults
    // may keep a token: they are the private store, not a log).
    int logs = 0;
    for (const QString& folder : {root.path(), home.path()}) {
        for (const auto& [path, bytes] : filesUnder(folder)) {
            const bool inTrail = path.contains("/Documents/Diagnosis/");
            if (path.endsWith(".log"))
                ++logs;
            if (inTrail && path.endsWith(".zip")) {
                EXPECT_EQ(secretsIn(unpacked(bytes, scratch.path())), "") << path.toStdString();
            } else if (inTrail || path.endsWith(".log")) {
                EXPECT_EQ(secretsIn(bytes), "") << path.toStdString();
            }
        }
    }
    EXPECT_GE(logs, 2) << "the trail's log and the core's log";

    int uploads = 0;
    for (const demo::SiteRequest& request : site.Requests()) {
        if (request.kind != "traceUpload")
            continue;
        for (const demo::SitePart& part : request.parts) {
            if (part.name != "file1")
                continue;
            ++uploads;
            const QByteArray trail = unpacked(QByteArray::fromStdString(part.content), scratch.path());
            EXPECT_TRUE(trail.contains("loginCompleted")) << "the login is in the uploaded trail";
            EXPECT_EQ(secretsIn(trail), "");
        }
    }
    EXPECT_EQ(uploads, 1);
}
