// What every test run stands on: a test program keeps to a scratch home and
// fails a skip under CI=true; the whole-program runner fails a program that
// writes into the account's home; setup's check names what is missing.

#include "tests/support/Programs.h"
#include "tests/support/SourceTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Standard output comes first, then standard error, so a search finds a message whichever stream
// it went to.
std::string text(const tltest::ProgramOutput& run) { return (run.out + run.err).toStdString(); }

// The value printed after `key` on a line of its own ("probe home: /tmp/...").
QString printed(const tltest::ProgramOutput& run, const QString& key) {
    // The first matching line of standard output wins. The key is cut off by its QString length
    // while the line is counted in bytes, so keys have to be ASCII.
    for (const QByteArray& line : run.out.split('\n'))
        if (line.startsWith(key.toUtf8())) return QString::fromUtf8(line.mid(key.size()));
    // A missing line gives an empty string, which callers must rule out before using the value as
    // a path.
    return {};
}

class RunGuards : public testing::Test {
protected:
    // Runs the probe with HOME set to the test's own empty folder, which plays the account's home.
    // The CI variable of the surrounding machine is removed first, so only underCi decides whether
    // the probe sees CI=true.
    tltest::ProgramOutput runProbe(const QString& filter, bool underCi) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("CI"));
        if (underCi) environment.insert(QStringLiteral("CI"), QStringLiteral("true"));
        environment.insert(QStringLiteral("HOME"), account_.path());
        return tltest::runProgram(QStringLiteral(TL_RUN_GUARD_PROBE), {QStringLiteral("--gtest_filter=") + filter},
                                  environment);
    }
    // GoogleTest builds a new fixture for each test, so one test's leftovers in this home can't
    // reach another.
    QTemporaryDir account_;
};

TEST_F(RunGuards, AProgramWritesIntoAScratchHomeThatGoesWithIt) {
    ASSERT_TRUE(account_.isValid());
    const tltest::ProgramOutput run = runProbe(QStringLiteral("Probe.WritesIntoItsHome"), false);
    ASSERT_EQ(run.exitCode, 0) << text(run);
    const QString home = printed(run, QStringLiteral("probe home: "));
    ASSERT_FALSE(home.isEmpty()) << text(run);
    EXPECT_NE(QDir(home).absolutePath(), QDir(account_.path()).absolutePath());
    // The added slash makes this a check for a path inside the home: for /tmp/a, a sibling such as
    // /tmp/ab/cache does not pass.
    EXPECT_TRUE(printed(run, QStringLiteral("probe cache: ")).startsWith(home + QLatin1Char('/'))) << text(run);
    EXPECT_TRUE(printed(run, QStringLiteral("probe left: ")).startsWith(home + QLatin1Char('/'))) << text(run);
    EXPECT_TRUE(QDir(account_.path()).isEmpty()) << "the account's home was written";
    // The probe has ended by now, so this covers its clean-up at exit, including the temporary
    // folder it left behind on purpose.
    EXPECT_FALSE(QFileInfo::exists(home)) << "the scratch home outlived its program";
}

// The child's std::exit runs the exit handlers it inherited. The probe itself looks for its home
// after waiting for the child, so its exit code alone carries the result here.
TEST_F(RunGuards, AForkedChildThatExitsLeavesTheScratchHomeToItsParent) {
    ASSERT_TRUE(account_.isValid());
    const tltest::ProgramOutput run = runProbe(QStringLiteral("Probe.ForksAChildThatExits"), false);
    EXPECT_EQ(run.exitCode, 0) << text(run);
}

// The same probe test runs twice and only CI differs. Under CI the skip has to turn into a failure
// that still prints its reason, with no SKIPPED line left.
TEST_F(RunGuards, ASkipFailsUnderCiWithItsReasonAndStaysASkipElsewhere) {
    ASSERT_TRUE(account_.isValid());
    const tltest::ProgramOutput ci = runProbe(QStringLiteral("Probe.Skips"), true);
    EXPECT_NE(ci.exitCode, 0) << text(ci);
    EXPECT_NE(text(ci).find("the probe has nothing to run here"), std::string::npos) << text(ci);
    EXPECT_NE(text(ci).find("[  FAILED  ] Probe.Skips"), std::string::npos) << text(ci);
    EXPECT_EQ(text(ci).find("[  SKIPPED ]"), std::string::npos) << text(ci);

    const tltest::ProgramOutput elsewhere = runProbe(QStringLiteral("Probe.Skips"), false);
    EXPECT_EQ(elsewhere.exitCode, 0) << text(elsewhere);
    EXPECT_NE(text(elsewhere).find("[  SKIPPED ] Probe.Skips"), std::string::npos) << text(elsewhere);
}

// A build folder whose only test is a shell script standing in for a
// GoogleTest program.
class PlantedBuild {
public:
    struct Program {
        const char* name;
        QByteArray script;
        int cost = 0;  // CTest's COST of its test
    };
    explicit PlantedBuild(const QByteArray& script) : PlantedBuild(std::vector<Program>{{"fake_tests", script}}) {}
    // Writes the scripts and the CTestTestfile.cmake that CTest reads, so no CMake configure step
    // is needed. If a file can't be opened it returns early and ready() stays false, so tests
    // assert ready() before they run anything.
    explicit PlantedBuild(const std::vector<Program>& programs) {
        QByteArray testfile;
        for (const Program& p : programs) {
            const QString program = dir_.filePath(QString::fromLatin1(p.name));
            QFile file(program);
            if (!file.open(QIODevice::WriteOnly)) return;
            file.write("#!/bin/sh\n" + p.script + "\n");
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            const QString test = QStringLiteral("Fake_%1.Test").arg(QString::fromLatin1(p.name));
            // For a_tests the line registers Fake_a_tests.Test, with the script's path as command
            // and --gtest_filter=Fake_a_tests.Test as argument. Both values go into one arg()
            // call, so a % in the path is not taken for a placeholder.
            testfile += QStringLiteral("add_test(%1 \"%2\" \"--gtest_filter=%1\")\n").arg(test, program).toUtf8();
            if (p.cost)
                testfile += QStringLiteral("set_tests_properties(%1 PROPERTIES COST %2)\n").arg(test).arg(p.cost).toUtf8();
        }
        QFile tests(dir_.filePath(QStringLiteral("CTestTestfile.cmake")));
        if (!tests.open(QIODevice::WriteOnly)) return;
        tests.write(testfile);
        ready_ = true;
    }
    bool ready() const { return ready_ && dir_.isValid(); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool ready_ = false;
};

// The programs whose tests cost most start first, so that a long one never
// finishes alone at the end; the others by path.
TEST(WholeProgramRuns, TheCostliestProgramsStartFirst) {
    QTemporaryDir account;
    QTemporaryDir scratch;
    ASSERT_TRUE(account.isValid() && scratch.isValid());
    // Each script appends its own path to one shared file, which afterwards lists the programs in
    // the order they ran.
    const QByteArray log = "echo \"$0\" >> '" + scratch.filePath(QStringLiteral("order")).toUtf8() + "'";
    PlantedBuild build({{"a_tests", log}, {"b_tests", log, 100}, {"c_tests", log}, {"d_tests", log, 5}});
    ASSERT_TRUE(build.ready());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), account.path());
    environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    // With one job at a time the lines of the file follow the start order; parallel programs could
    // append in another order.
    const tltest::ProgramOutput run =
        tltest::runProgram(tltest::sourceTreePath(QStringLiteral("tools/run-gtest-programs")),
                           {QStringLiteral("-j"), QStringLiteral("1"), build.path()}, environment, 120000);
    ASSERT_EQ(run.exitCode, 0) << text(run);
    QFile order(scratch.filePath(QStringLiteral("order")));
    ASSERT_TRUE(order.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QByteArray& line : order.readAll().split('\n'))
        if (!line.isEmpty()) names << QFileInfo(QString::fromUtf8(line)).fileName();
    // Costs 100 and 5 put b_tests and d_tests first; a_tests and c_tests have none and follow by
    // path. The planted order a, b, c, d would not pass.
    EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), "b_tests d_tests a_tests c_tests");
}

TEST(WholeProgramRuns, AProgramThatWritesIntoTheHomeFailsTheRun) {
    struct Case {
        const char* name;
        QByteArray script;
        bool passes;
    };
    const Case cases[] = {
        {"writes a file", ": > \"$HOME/left-behind\"", false},
        {"makes a folder", "mkdir -p \"$HOME/.config/left-behind\"", false},
        {"writes elsewhere", ": > \"$TMPDIR/fine\"", true},
    };
    // Build, home and scratch folder are new for each case, so a file left by one can't fail the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantedBuild build(c.script);
        ASSERT_TRUE(build.ready());
        QTemporaryDir account;
        QTemporaryDir scratch;
        ASSERT_TRUE(account.isValid() && scratch.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), account.path());
        environment.insert(QStringLiteral("TMPDIR"), scratch.path());
        const tltest::ProgramOutput run = tltest::runProgram(
            tltest::sourceTreePath(QStringLiteral("tools/run-gtest-programs")), {build.path()}, environment, 120000);
        EXPECT_EQ(run.exitCode, c.passes ? 0 : 1) << text(run);
        // Checks both directions: a failing run has to name what was left behind, and a passing
        // one must not mention it.
        EXPECT_EQ(text(run).find("left-behind") != std::string::npos, !c.passes) << text(run);
    }
}

// Every program of the machine's folders but the ones left out, as links in
// one folder to serve as PATH.
QString pathWithout(const QTemporaryDir& dir, const QStringList& leftOut) {
    for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        QDirIterator it(QString::fromLatin1(folder), QDir::Files | QDir::System);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            if (leftOut.contains(entry.fileName())) continue;
            // Linking fails when the name is already there, so the earlier folder's program stays,
            // as in a PATH search. That also makes repeats harmless where /bin is a link to
            // /usr/bin.
            QFile::link(entry.absoluteFilePath(), dir.filePath(entry.fileName()));
        }
    }
    // The path is usable only while the caller's QTemporaryDir lives, since its destructor removes
    // the links.
    return dir.path();
}

TEST(SetupCheck, NamesAProgramTheTestsCallWhenItIsMissing) {
    const QString setup = tltest::sourceTreePath(QStringLiteral("scripts/setup"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The unchanged environment has to pass first; otherwise a failure below could come from the
    // machine and not from the two programs taken away.
    const tltest::ProgramOutput whole = tltest::runProgram(setup, {QStringLiteral("--check")}, environment);
    ASSERT_EQ(whole.exitCode, 0) << "this machine is not set up: " << text(whole);

    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    environment.insert(QStringLiteral("PATH"), pathWithout(bin, {QStringLiteral("jq"), QStringLiteral("zipinfo")}));
    const tltest::ProgramOutput lacking = tltest::runProgram(setup, {QStringLiteral("--check")}, environment);
    EXPECT_EQ(lacking.exitCode, 1) << text(lacking);
    EXPECT_NE(text(lacking).find("program jq"), std::string::npos) << text(lacking);
    EXPECT_NE(text(lacking).find("program zipinfo"), std::string::npos) << text(lacking);
    // A program still on the PATH must not be reported, so a check that calls everything missing
    // fails here.
    EXPECT_EQ(text(lacking).find("program ffmpeg"), std::string::npos) << text(lacking);
}

}  // namespace
