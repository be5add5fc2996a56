// The options of the `tolvane` program and what applying them changes.
#include "Helpers/TLBuiltinSchool.h"
#include "app/TolvaneOptions.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "tests/os/foundation/FileModes.h"
#include "tests/support/TempDataRoot.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Covers two steps: turning an argument list into a TolvaneOptions, and applying one to the
// process. A table runs parseTolvaneOptions over accepted and refused arguments and compares the
// fields of the result. The fixture's tests write JSON settings files, pass them to
// applyTolvaneOptions and then look at the user defaults, the data root and the built-in school.
// That school URL is shared by the whole process, so the fixture puts it back after each test.
struct ParseRow {
    const char* name;
    QStringList arguments;
    bool accepted;
    QUrl school;
    QString dataRoot;
    QString settingsFile;
    QString screenshotsDir;
    bool offscreen;
    bool help;
    // The default lets a row leave this last value out; only the row that stops the walk at a
    // picture gives one.
    QString screenshotsUntil{};
};

TEST(TolvaneOptions, ArgumentsAreReadOrRefusedWithAReason) {
    const QUrl school(QStringLiteral("http://127.0.0.1:18081/"));
    // The expected values of a refused row stay empty, as the loop below never compares them.
    const ParseRow rows[] = {
        {"nothing", {}, true, {}, {}, {}, {}, false, false},
        {"every option", {"--school", "http://127.0.0.1:18081/", "--data-root", "/d", "--settings", "/s.json"}, true,
         school, "/d", "/s.json", {}, false, false},
        {"name=value forms", {"--school=http://127.0.0.1:18081/", "--data-root=/d"}, true, school, "/d", {}, {},
         false, false},
        {"screenshots run offscreen", {"--screenshots", "/shots"}, true, {}, {}, {}, "/shots", true, false},
        {"offscreen", {"--offscreen"}, true, {}, {}, {}, {}, true, false},
        {"help", {"--help"}, true, {}, {}, {}, {}, false, true},
        {"short help", {"-h"}, true, {}, {}, {}, {}, false, true},
        {"https school", {"--school", "https://school.example/"}, true, QUrl("https://school.example/"), {}, {}, {},
         false, false},
        {"unknown option", {"--port", "1"}, false, {}, {}, {}, {}, false, false},
        {"stray word", {"school"}, false, {}, {}, {}, {}, false, false},
        {"missing value", {"--data-root"}, false, {}, {}, {}, {}, false, false},
        {"empty value", {"--settings="}, false, {}, {}, {}, {}, false, false},
        {"option twice", {"--data-root", "/a", "--data-root", "/b"}, false, {}, {}, {}, {}, false, false},
        {"value on a flag", {"--offscreen=yes"}, false, {}, {}, {}, {}, false, false},
        {"school not http", {"--school", "ftp://127.0.0.1/"}, false, {}, {}, {}, {}, false, false},
        {"school without host", {"--school", "http://"}, false, {}, {}, {}, {}, false, false},
        {"school not a URL", {"--school", "127.0.0.1:18080"}, false, {}, {}, {}, {}, false, false},
        {"walk until a picture", {"--screenshots", "/shots", "--screenshots-until", "first-launch"}, true, {}, {}, {},
         "/shots", true, false, "first-launch"},
        {"until without a walk", {"--screenshots-until", "first-launch"}, false, {}, {}, {}, {}, false, false},
    };
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const std::optional<TolvaneOptions> options = parseTolvaneOptions(row.arguments, &error);
        // A wrong verdict ends the whole test here, so the options are read only when there are
        // some; the rows after it are then not tried.
        ASSERT_EQ(options.has_value(), row.accepted) << error.toStdString();
        if (!row.accepted) {
            // A refusal without a message fails too: the caller would have nothing to tell the
            // user.
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(options->school, row.school);
        EXPECT_EQ(options->dataRoot, row.dataRoot);
        EXPECT_EQ(options->settingsFile, row.settingsFile);
        EXPECT_EQ(options->screenshotsDir, row.screenshotsDir);
        // The "--screenshots /shots" row expects true here although it passes no --offscreen.
        EXPECT_EQ(options->offscreen, row.offscreen);
        EXPECT_EQ(options->help, row.help);
        EXPECT_EQ(options->screenshotsUntil, row.screenshotsUntil);
    }
}

class ApplyOptionsTest : public tltest::DataRootTest {
protected:
    void SetUp() override { previousSchool_ = TLBuiltinSchoolURL(); }
    // Without this a school set by one test would still be in force for the tests that follow in
    // the same process.
    void TearDown() override { TLSetBuiltinSchoolURL(previousSchool_); }

    // Every call overwrites the same settings.json, so a file must be applied before the next one
    // is written. The QFile closes on return, which flushes the text before the caller uses the
    // path.
    QString writeSettings(const QByteArray& json) {
        const QString path = files_.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        return path;
    }

    // Lies apart from the data root under test and is deleted with the fixture.
    QTemporaryDir files_;
    QUrl previousSchool_;
};

TEST_F(ApplyOptionsTest, TheSettingsFileKeysBecomeUserDefaults) {
    // Gives the null in the file something to remove. Without an old value the check that "caFile"
    // is gone would pass even if null were ignored.
    os::UserDefaults::standard().setValue(QStringLiteral("caFile"), QStringLiteral("/old/ca.pem"));
    TolvaneOptions options;
    options.settingsFile = writeSettings(R"({
        "pushCloudBaseURLString": "http://127.0.0.1:18090/v2/",
        "makerStatisticsBaseURLString": "http://127.0.0.1:18091/",
        "mediaServerPort": 18092,
        "caFile": null,
        "pinned": true,
        "caFiles": ["/etc/ca/a.pem", "/etc/ca/b.pem"]
    })");
    QString error;
    ASSERT_TRUE(applyTolvaneOptions(options, &error)) << error.toStdString();

    // Read back from the file, as the next start would.
    os::UserDefaults::resetStandard();
    // Fetched only after the reset, so that the checks see what was stored and not what was still
    // in memory.
    os::UserDefaults& defaults = os::UserDefaults::standard();
    EXPECT_EQ(defaults.string(QStringLiteral("pushCloudBaseURLString")), QStringLiteral("http://127.0.0.1:18090/v2/"));
    EXPECT_EQ(defaults.string(QStringLiteral("makerStatisticsBaseURLString")), QStringLiteral("http://127.0.0.1:18091/"));
    bool ok = false;
    EXPECT_EQ(defaults.value(QStringLiteral("mediaServerPort")).toInt(&ok), 18092);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(defaults.contains(QStringLiteral("caFile")));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("pinned")));
    // A JSON array of strings comes back as a string list in the same order.
    EXPECT_EQ(defaults.value(QStringLiteral("caFiles")).toStringList(),
              (QStringList{QStringLiteral("/etc/ca/a.pem"), QStringLiteral("/etc/ca/b.pem")}));
}

TEST_F(ApplyOptionsTest, ABadSettingsFileIsRefusedAndChangesNothing) {
    // An array, an object cut short, a bare string and an empty file: none of them holds a
    // complete JSON object at the top level.
    const QByteArray bodies[] = {"[1, 2]", "{\"a\": ", "\"text\"", ""};
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        TolvaneOptions options;
        options.settingsFile = writeSettings(body);
        QString error;
        EXPECT_FALSE(applyTolvaneOptions(options, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // A file that was never written is refused as well, and the message has to name it.
    TolvaneOptions missing;
    missing.settingsFile = files_.filePath(QStringLiteral("absent.json"));
    QString error;
    EXPECT_FALSE(applyTolvaneOptions(missing, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("absent.json")));
    // After five refusals, four bodies and the missing file, no defaults file may exist, so a
    // refused file must not cause even an empty save.
    EXPECT_FALSE(QFile::exists(os::UserDefaults::standard().filePath()));
}

TEST_F(ApplyOptionsTest, TheDataRootIsMadePrivateAndTheSchoolReplacesTheBuiltInOne) {
    TolvaneOptions options;
    // The folder does not exist yet and has a space in its name; applying the options has to
    // create it.
    options.dataRoot = files_.filePath(QStringLiteral("app data"));
    options.school = QUrl(QStringLiteral("http://127.0.0.1:18081/"));
    options.settingsFile = writeSettings(R"({"mediaServerPort": 28080})");
    QString error;
    ASSERT_TRUE(applyTolvaneOptions(options, &error)) << error.toStdString();

    EXPECT_EQ(os::paths::dataRoot(), options.dataRoot);
    // Octal 0700 gives the owner full access and the group and others none.
    EXPECT_EQ(foundation_test::permissionBits(options.dataRoot), 0700);
    EXPECT_EQ(TLBuiltinSchoolURL(), options.school);
    // The settings went into the new root's defaults.
    EXPECT_TRUE(os::UserDefaults::standard().filePath().startsWith(options.dataRoot));
    // The value is found in defaults kept under the new root, so the root has to be switched
    // before the settings are stored. The other way round, 28080 would end up under the old root.
    EXPECT_EQ(os::UserDefaults::standard().value(QStringLiteral("mediaServerPort")).toInt(), 28080);
}

}  // namespace
