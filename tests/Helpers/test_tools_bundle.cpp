/*
 * Tests how the web page bundle gets from a zip package into the folder that the app reads.
 * unzipHtmlFiles fills the folder only when it is empty and reports through its block, while
 * resetHtmlFiles replaces what is there. Both choose one of two packages by the server version in
 * the shared configuration, so tests set that version first. The tests for broken packages
 * redirect the package folder with scope objects, the innermost of which counts, and compare
 * snapshots of the folder tree before and after.
 */
#include "Helpers/TLConfig.h"
#include "Helpers/TLHtmlBundle.h"
#include "Helpers/TLTools.h"
#include "Models/TLSiteData.h"
#include "os/foundation/Paths.h"
#include "os/store/ZipArchive.h"
#include "tests/os/foundation/FileModes.h"
#include "tests/os/store/ZipTestSupport.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <optional>
#include <vector>

using os::store::ZipArchive;
using os::store::ZipEntry;
using Tree = QMap<QString, QString>;

namespace {

// One call of the block. The error is set only on failure.
struct UnzipOutcome {
    bool succeeded = false;
    std::optional<os::Error> error;
};

class HtmlBundleTest : public tltest::DataRootTest {
protected:
    // The server version lives in the shared configuration, so a value left by another test would
    // change which package is chosen.
    void SetUp() override { TLConfig::resetSharedConfig(); }
    void TearDown() override { TLConfig::resetSharedConfig(); }

    static QString folder() { return TLHtmlBundle::folderPath(); }
    // A snapshot from relative path to content, with directories as keys too, so comparing two of
    // them finds added, lost and changed files.
    static Tree bundleTree() { return ziptest::treeOf(folder()); }
    // The code in the bundle's own version file.
    static QString bundleCode() {
        // Content that is not a JSON object ends as an empty string, which matches no expected
        // code.
        const QJsonObject version =
            QJsonDocument::fromJson(ziptest::readFile(folder() + QStringLiteral("/version.json"))).object();
        return version.value(QStringLiteral("code")).toString();
    }

    // No value means no site data at all, which is a different state from a site whose version is
    // empty.
    static void setServerVersion(const std::optional<QString>& version) {
        if (!version) {
            TLConfig::sharedConfig()->setSiteData(nullptr);
            return;
        }
        auto site = std::make_shared<TLSiteData>();
        site->systemVersion = *version;
        TLConfig::sharedConfig()->setSiteData(site);
    }

    // Runs unzipHtmlFiles with a block and collects its calls.
    static std::vector<UnzipOutcome> unzip() {
        std::vector<UnzipOutcome> calls;
        // The block writes to a local list, so this relies on it being called before
        // unzipHtmlFiles returns. An empty list means that it was not called.
        TLTools::unzipHtmlFiles([&calls](bool succeeded, std::optional<os::Error> error) {
            calls.push_back({succeeded, std::move(error)});
        });
        return calls;
    }
};

TEST_F(HtmlBundleTest, FirstLaunchWithoutASchoolFillsTheFolderFromTheOlderGenerationPackage) {
    ASSERT_FALSE(QDir(folder()).exists());
    const std::vector<UnzipOutcome> calls = unzip();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].succeeded);
    EXPECT_FALSE(calls[0].error);
    const Tree tree = bundleTree();
    for (const char* name : {"index.html", "version.json", "css", "css/app.css", "js", "js/app.js"})
        EXPECT_TRUE(tree.contains(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(tree.value("index.html").contains("iOSV9"));
    EXPECT_EQ(bundleCode(), QStringLiteral("tolvanev3"));
    // Both modes are octal and give access to the owner alone.
    EXPECT_EQ(foundation_test::permissionBits(folder()), 0700);
    EXPECT_EQ(foundation_test::permissionBits(folder() + "/index.html"), 0600);
}

TEST_F(HtmlBundleTest, AFolderHoldingFilesIsLeftAloneAndTheBlockIsNotCalled) {
    ASSERT_TRUE(ziptest::writeFile(folder() + "/index.html", "downloaded bundle"));
    const Tree before = bundleTree();
    // No call means skipped. A failed attempt would have left one entry with succeeded false.
    EXPECT_TRUE(unzip().empty());
    EXPECT_EQ(bundleTree(), before);
    TLTools::unzipHtmlFiles();  // the block-less form the start-up uses
    EXPECT_EQ(bundleTree(), before);
}

TEST_F(HtmlBundleTest, TheServerVersionChoosesThePackageComparedAsNumbers) {
    struct Case {
        std::optional<QString> version;
        const char* code;
    };
    // The newer package starts at 8.0.14. Compared as text, "8.0.9" would come after it and
    // "10.0.0" before it; as numbers 9 is below 14 and 10 above 8. For "8.1" the second part
    // already decides.
    const Case cases[] = {
        {std::nullopt, "tolvanev3"},
        {QString(), "tolvanev3"},
        {QStringLiteral("8.0.13"), "tolvanev3"},
        {QStringLiteral("8.0.9"), "tolvanev3"},
        {QStringLiteral("7.5.20"), "tolvanev3"},
        {QStringLiteral("8.0.14"), "tolvanev4"},
        {QStringLiteral("8.1"), "tolvanev4"},
        {QStringLiteral("10.0.0"), "tolvanev4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version->toStdString() : "no site");
        setServerVersion(c.version);
        // Without this the folder of the previous round would make unzip skip its work and report
        // nothing.
        QDir(folder()).removeRecursively();
        ASSERT_EQ(unzip().size(), 1u);
        EXPECT_EQ(bundleCode(), QString::fromLatin1(c.code));
    }
}

TEST_F(HtmlBundleTest, EnteringANewerSchoolReplacesTheFolderWithItsPackage) {
    ASSERT_EQ(unzip().size(), 1u);
    ASSERT_EQ(bundleCode(), QStringLiteral("tolvanev3"));
    // A bundle update left a file of its own.
    ASSERT_TRUE(ziptest::writeFile(folder() + "/js/update.js", "newer"));

    // Must come before the reset, which picks the package by this version.
    setServerVersion(QStringLiteral("8.0.14"));
    TLTools::resetHtmlFiles();
    EXPECT_EQ(bundleCode(), QStringLiteral("tolvanev4"));
    const Tree tree = bundleTree();
    // The folder is replaced, not merged: a file that the new package lacks does not survive.
    EXPECT_FALSE(tree.contains("js/update.js"));
    EXPECT_TRUE(tree.value("index.html").contains("\"iOS\""));
    // Only the bundle folder is in www: nothing staged is left beside it.
    EXPECT_EQ(QDir(folder() + "/..").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"main"});
}

// Packages of the test's making stand in for the built-in ones.
class BrokenPackageTest : public HtmlBundleTest {
protected:
    // Both package names get the same content, so the test does not depend on which one the
    // version selects. A failed ASSERT leaves only this helper, not the test that called it.
    void writePackages(const QByteArray& bytes) {
        for (const QString& name : {TLHtmlBundle::kNewerGenerationPackage, TLHtmlBundle::kOlderGenerationPackage})
            ASSERT_TRUE(ziptest::writeFile(packages.path() + "/" + name + ".zip", bytes));
    }
    void writePackages(const QList<ZipEntry>& entries) {
        // A false result from create means success, as it returns an error only on failure.
        for (const QString& name : {TLHtmlBundle::kNewerGenerationPackage, TLHtmlBundle::kOlderGenerationPackage})
            ASSERT_FALSE(ZipArchive::create(packages.path() + "/" + name + ".zip", entries));
    }
    // A working bundle extracted from the real package first.
    void installWorkingBundle() {
        // Hides the test's own package folder until this function returns, after which the outer
        // scope is in force again.
        TLHtmlBundle::PackageFolderScope builtIn(QStringLiteral(":/bundles"));
        ASSERT_EQ(unzip().size(), 1u);
        ASSERT_EQ(bundleCode(), QStringLiteral("tolvanev3"));
    }

    // Declared before the scope that reads its path. Destruction runs the other way round, so the
    // scope ends before the folder is deleted.
    QTemporaryDir packages;
    TLHtmlBundle::PackageFolderScope scope{packages.path()};
};

// Damages only packed data and leaves the headers readable, so the archive still opens and the
// failure comes while an entry is extracted.
QByteArray flippedCopyOfBuiltInPackage() {
    TLHtmlBundle::PackageFolderScope builtIn(QStringLiteral(":/bundles"));
    QByteArray bytes = ziptest::readFile(TLHtmlBundle::builtInPackagePath(TLHtmlBundle::kOlderGenerationPackage));
    EXPECT_GT(bytes.size(), 200);
    // The first entry's data: after its 30-byte local header, its name and
    // its extra field.
    const int nameLength = int(uchar(bytes[26])) | int(uchar(bytes[27])) << 8;
    // Both lengths are stored low byte first. The cast to uchar keeps bytes above 127 from turning
    // negative. With a name of 10 bytes and no extra field the data starts at 30 + 10 + 0 = 40,
    // and bytes 40 to 47 are changed.
    const int extraLength = int(uchar(bytes[28])) | int(uchar(bytes[29])) << 8;
    const int data = 30 + nameLength + extraLength;
    for (int i = data; i < data + 8 && i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ 0xa5);
    return bytes;
}

TEST_F(BrokenPackageTest, ACorruptPackageKeepsThePreviousBundleUsable) {
    // Has to come before the broken packages: only then is there a bundle to lose.
    installWorkingBundle();
    const Tree before = bundleTree();
    const QByteArray packagesToTry[] = {QByteArray("not a zip"), flippedCopyOfBuiltInPackage()};
    for (const QByteArray& package : packagesToTry) {
        writePackages(package);
        TLTools::resetHtmlFiles();
        // resetHtmlFiles reports nothing here, so the unchanged tree is the evidence that the
        // failed replacement was given up.
        EXPECT_EQ(bundleTree(), before);
        EXPECT_EQ(bundleCode(), QStringLiteral("tolvanev3"));
    }
}

TEST_F(BrokenPackageTest, ACorruptPackageReportsTheFailureAndLeavesTheFolderEmpty) {
    struct Case {
        const char* label;
        QByteArray package;
        int code;
    };
    const Case cases[] = {
        {"not a zip", QByteArray("not a zip"), ZipArchive::CannotOpen},
        {"damaged entry", flippedCopyOfBuiltInPackage(), ZipArchive::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writePackages(c.package);
        // The second round gets a call as well only because the first one left the folder empty.
        const std::vector<UnzipOutcome> calls = unzip();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].succeeded);
        ASSERT_TRUE(calls[0].error);
        EXPECT_EQ(calls[0].error->domain(), ZipArchive::kErrorDomain);
        EXPECT_EQ(calls[0].error->code(), c.code);
        // Still empty, so the next start tries again.
        EXPECT_TRUE(QDir(folder()).exists());
        EXPECT_TRUE(bundleTree().isEmpty());
    }
}

TEST_F(BrokenPackageTest, APackageMissingFromTheAppReportsTheFailure) {
    // No package was written, so the folder in force is empty. A missing file gives the same code
    // as one that is no zip.
    const std::vector<UnzipOutcome> calls = unzip();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].succeeded);
    ASSERT_TRUE(calls[0].error);
    EXPECT_EQ(calls[0].error->code(), ZipArchive::CannotOpen);
}

TEST_F(BrokenPackageTest, EntriesClimbingOutOfTheFolderAreRefusedAndNothingIsWrittenOutside) {
    const QString documents = os::paths::documentsDir();
    // The bundle folder is www/main under the documents folder. The second entry would land in
    // documents itself. The third steps back out of js and then three levels up, one above
    // documents.
    writePackages({ZipEntry::file("index.html", "<html>"), ZipEntry::file("../../escape.html", "escaped"),
                   ZipEntry::file("js/../../../../outside.js", "escaped")});
    const Tree documentsBefore = ziptest::treeOf(documents);

    // Into the empty folder of a first launch.
    const std::vector<UnzipOutcome> calls = unzip();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].succeeded);
    ASSERT_TRUE(calls[0].error);
    EXPECT_EQ(calls[0].error->code(), ZipArchive::UnsafeEntry);
    // Even the harmless index.html, which comes first in the package, is not kept.
    EXPECT_TRUE(bundleTree().isEmpty());
    Tree documentsAfter = ziptest::treeOf(documents);
    // The attempt itself creates these two folders, so they are taken out before the comparison.
    documentsAfter.remove("www");
    documentsAfter.remove("www/main");
    EXPECT_EQ(documentsAfter, documentsBefore);
    // Searches the whole data root by name, wherever the file might have landed.
    EXPECT_EQ(ziptest::treeOf(os::paths::dataRoot()).keys().filter("escape"), QStringList{});
    EXPECT_FALSE(QFile::exists(os::paths::dataRoot() + "/outside.js"));

    // Over a working bundle.
    {
        // The braces end this scope before the reset below, which must meet the climbing entries
        // again.
        TLHtmlBundle::PackageFolderScope builtIn(QStringLiteral(":/bundles"));
        ASSERT_EQ(unzip().size(), 1u);
    }
    const Tree before = bundleTree();
    TLTools::resetHtmlFiles();
    EXPECT_EQ(bundleTree(), before);
    EXPECT_FALSE(QFile::exists(documents + "/escape.html"));
    EXPECT_FALSE(QFile::exists(os::paths::dataRoot() + "/escape.html"));
}

}  // namespace
