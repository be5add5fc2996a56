// tools/readme-check: the tree's README names every top-level folder and no
// folder that is gone; planted trees show each disagreement.

#include "tests/tools/layercheck/tree_check_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using treecheck::CheckRun;
using treecheck::PlantedTree;

// runTool merges the tool's standard output and error into one text and leaves the exit code at -1
// when the tool can't start or finish, so such a failure matches neither the 0 nor the 1 the cases
// expect.
CheckRun checkReadme(const QString& root) {
    return treecheck::runTool(QStringLiteral("readme-check"), {QStringLiteral("--root"), root});
}

// No case plants `notes/` or `elsewhere/`, so AllNamed passes only if the check leaves out the
// second column and the tables of later sections. The row with two folders shows that one cell may
// name several.
const char* const kReadme =
    "# A tree\n\n"
    "## Layout\n\n"
    "| folder | what |\n"
    "|---|---|\n"
    "| `app/` | the program |\n"
    "| `lib/core/`, `lib/net/` | the libraries (`notes/` is only mentioned here) |\n\n"
    "## After\n\n"
    "| `elsewhere/` | a table of another section |\n";

TEST(ReadmeCheck, TheTreesReadmeAgreesWithItsFolders) {
    const CheckRun run = checkReadme(tltest::sourceTreePath(QString()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

struct ReadmeCase {
    const char* name;
    // PlantedTree makes the parent folders of each path, so a folder exists here only through a
    // file in it: leaving out lib/net/b.cpp is what makes lib/net/ missing.
    std::map<QString, std::string> files;
    int exitCode;
    const char* reported;  // a line the check prints, or "" when it passes
};

class ReadmeCheckCase : public ::testing::TestWithParam<ReadmeCase> {};

TEST_P(ReadmeCheckCase, ReportsEachDisagreement) {
    const ReadmeCase& c = GetParam();
    PlantedTree tree(c.files);
    const CheckRun run = checkReadme(tree.root());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    // A failing case looks for its line anywhere in the output, so other lines may stand beside
    // it; a passing case demands complete silence.
    if (*c.reported)
        EXPECT_NE(run.output.find(c.reported), std::string::npos) << run.output;
    else
        EXPECT_EQ(run.output, "");
}

// The name function turns each case's name into the test's suffix, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Trees, ReadmeCheckCase,
    ::testing::Values(
        ReadmeCase{"AllNamed",
                   {{"README.md", kReadme}, {"app/main.cpp", ""}, {"lib/core/a.cpp", ""}, {"lib/net/b.cpp", ""}},
                   0, ""},
        ReadmeCase{"ANamedFolderIsMissing",
                   {{"README.md", kReadme}, {"app/main.cpp", ""}, {"lib/core/a.cpp", ""}},
                   1, "README.md names lib/net/, which is not in the tree"},
        ReadmeCase{"ATopLevelFolderIsNotNamed",
                   {{"README.md", kReadme}, {"app/main.cpp", ""}, {"lib/core/a.cpp", ""}, {"lib/net/b.cpp", ""},
                    {"extra/c.cpp", ""}},
                   1, "extra/ is not in the README's layout table"},
        ReadmeCase{"HiddenAndBuildFoldersNeedNoRow",
                   {{"README.md", kReadme}, {"app/main.cpp", ""}, {"lib/core/a.cpp", ""}, {"lib/net/b.cpp", ""},
                    {".ci/run", ""}, {"build-san/x.o", ""}},
                   0, ""},
        ReadmeCase{"NoLayoutTable", {{"README.md", "# A tree\n"}, {"app/main.cpp", ""}}, 1, "no layout table"}),
    [](const ::testing::TestParamInfo<ReadmeCase>& info) { return std::string(info.param.name); });

}  // namespace
