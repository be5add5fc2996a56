// tools/layer-check: passes on the tree and fails on an include that points
// upwards or a route outside its place, run on small planted trees.

#include "tests/tools/layercheck/tree_check_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace {

using treecheck::CheckRun;
using treecheck::PlantedTree;

// Every run of the tool in these tests goes through here; the result carries its exit code and its
// output.
CheckRun runLayerCheck(const QStringList& arguments) { return treecheck::runTool(QStringLiteral("layer-check"), arguments); }

// tools/layer-check on a planted tree, with a layer table.
CheckRun checkTree(const PlantedTree& tree, const QString& table) {
    // The table is a path of its own, so a planted tree can be judged by its own table or by the
    // source tree's.
    return runLayerCheck({QStringLiteral("--root"), tree.root(), QStringLiteral("--table"), table});
}

// Each layer line gives a rank, a name and paths. left and right share rank 20, which makes them
// peers. top has two lines, and the second takes lib/include/top* out of base's lib. The search
// line lets an include such as "topmost.h" resolve to lib/include/topmost.h.
const char* const kSmallTable =
    "# a table of three ranks\n"
    "search  lib/include\n"
    "10  base      base lib\n"
    "20  left      features/left\n"
    "20  right     features/right\n"
    "30  top       top\n"
    "30  top       lib/include/top*\n";

// One planted file with one include, and the verdict expected for it.
struct IncludeCase {
    // Also the suffix of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    const char* file;
    const char* include;
    bool passes;
    // Left empty in passing cases, where it is not read.
    const char* reported;  // what the failure names, when it fails
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the
// struct's bytes.
void PrintTo(const IncludeCase& c, std::ostream* out) { *out << c.name; }

class LayerCheckPlanted : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(LayerCheckPlanted, JudgesTheInclude) {
    const IncludeCase& c = GetParam();
    PlantedTree tree({
        {QStringLiteral("layers"), kSmallTable},
        {QStringLiteral("base/Base.h"), "#pragma once\n"},
        {QStringLiteral("base/Other.h"), "#pragma once\n"},
        {QStringLiteral("lib/include/plain.h"), "#pragma once\n"},
        {QStringLiteral("lib/include/topmost.h"), "#pragma once\n"},
        {QStringLiteral("features/left/Left.h"), "#pragma once\n"},
        {QStringLiteral("features/right/Right.h"), "#pragma once\n"},
        {QStringLiteral("top/Top.h"), "#pragma once\n"},
        {QString::fromLatin1(c.file), std::string("// planted\n#include \"") + c.include + "\"\n"},
    });
    const CheckRun run = checkTree(tree, tree.path(QStringLiteral("layers")));
    // Exit code 1 is asked for exactly: a tool that stopped for another reason with another code
    // does not count as having judged the include.
    EXPECT_EQ(run.exitCode, c.passes ? 0 : 1) << run.output;
    if (!c.passes) {
        EXPECT_NE(run.output.find(c.reported), std::string::npos) << run.output;
    }
}

// Two cases traced: "Upwards" has base (rank 10) include top (rank 30) and fails. In
// "ThroughASearchFolder", "topmost.h" is not beside base/Base.cpp, so the search folder supplies
// lib/include/topmost.h; that path matches both lib and lib/include/top*, the longer one makes it
// top's, and the include fails as base -> top. In "LongestPathWins" the same rule turns the
// verdict round: as top's, the file may include left (rank 20), while as base's it could not.
INSTANTIATE_TEST_SUITE_P(
    Includes, LayerCheckPlanted,
    ::testing::Values(
        IncludeCase{"Downwards", "top/Top.cpp", "base/Base.h", true, ""},
        IncludeCase{"WithinALayer", "base/Base.cpp", "Other.h", true, ""},
        IncludeCase{"PeerOfALowerRank", "features/left/Left.cpp", "base/Base.h", true, ""},
        IncludeCase{"UnheldFileIncludesAnything", "tests/test_top.cpp", "top/Top.h", true, ""},
        IncludeCase{"UnresolvedIsSomeoneElses", "base/Base.cpp", "QString", true, ""},
        IncludeCase{"Upwards", "base/Base.cpp", "top/Top.h", false,
                    "base/Base.cpp:2: includes top/Top.h (base -> top)"},
        IncludeCase{"BetweenPeers", "features/left/Left.cpp", "features/right/Right.h", false,
                    "features/left/Left.cpp:2: includes features/right/Right.h (left -> right)"},
        IncludeCase{"ThroughASearchFolder", "base/Base.cpp", "topmost.h", false,
                    "includes lib/include/topmost.h (base -> top)"},
        // lib/include/top* is top's, though lib is base's.
        IncludeCase{"LongestPathWins", "lib/include/topper.h", "features/left/Left.h", true, ""}),
    [](const ::testing::TestParamInfo<IncludeCase>& info) { return std::string(info.param.name); });

TEST(LayerCheck, PassesOnTheTree) {
    // Without --root and --table the tool works on its own defaults.
    const CheckRun run = runLayerCheck({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(LayerCheck, FailsOnAPlantedUpwardIncludeUnderTheTreesTable) {
    // The shared helpers must not reach a screen.
    PlantedTree tree({
        {QStringLiteral("Controllers/Login/TLMLoginViewController.h"), "#pragma once\n"},
        {QStringLiteral("Helpers/TLToolsSession.cpp"),
         "#include \"Helpers/TLTools.h\"\n#include \"Controllers/Login/TLMLoginViewController.h\"\n"},
        {QStringLiteral("Helpers/TLTools.h"), "#pragma once\n"},
    });
    const CheckRun run = checkTree(tree, tltest::sourceTreePath(QStringLiteral("tools/layers")));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Helpers/TLToolsSession.cpp:2: includes Controllers/Login/TLMLoginViewController.h "
                              "(shared -> login)"),
              std::string::npos)
        << run.output;
}

// The routes between features under the tree's table: a feature constructs
// its own screens and installs the routes to them; routes are declared in
// Controllers/Common/routes; a feature includes nothing of another.
struct RoutesCase {
    // Also the test's name suffix, with the same limits as in IncludeCase.
    const char* name;
    // Files by path, laid over the valid tree that the test builds; empty for that tree as it is.
    std::map<QString, std::string> planted;
    bool passes;
    const char* reported;  // what the failure names, when it fails
};

void PrintTo(const RoutesCase& c, std::ostream* out) { *out << c.name; }

class LayerCheckRoutes : public ::testing::TestWithParam<RoutesCase> {};

// The declaration that the check has to recognise: a struct derived from TLPageRouter::Table of
// itself.
const char* const kExamRoutesHeader =
    "#pragma once\n#include \"Controllers/Common/TLPageRouter.h\"\n"
    "struct ExamRoutes : TLPageRouter::Table<ExamRoutes> {};\n";
// The rightful installer: it lies in the feature's folder, bears the routes' name and includes
// that feature's own screen.
const char* const kExamInstaller =
    "#include \"Controllers/Common/routes/ExamRoutes.h\"\n#include \"Controllers/Exam/TLTestpaperInfoController.h\"\n"
    "void installExamRoutes() { ExamRoutes::install(ExamRoutes()); }\n";
const char* const kInstallsExamRoutes =
    "#include \"Controllers/Common/routes/ExamRoutes.h\"\n"
    "void install() {\n    ExamRoutes::install(ExamRoutes());\n}\n";

TEST_P(LayerCheckRoutes, JudgesTheTree) {
    const RoutesCase& c = GetParam();
    // A tree that passes by itself, as the first case shows: the routes are declared in the common
    // folder and installed once, by Controllers/Exam/ExamRoutes.cpp. A failing case therefore
    // fails because of what it plants.
    std::map<QString, std::string> files{
        {QStringLiteral("Controllers/Common/TLPageRouter.h"), "#pragma once\n"},
        {QStringLiteral("Controllers/Common/routes/ExamRoutes.h"), kExamRoutesHeader},
        {QStringLiteral("Controllers/Exam/TLTestpaperInfoController.h"), "#pragma once\n"},
        {QStringLiteral("Controllers/Exam/ExamRoutes.cpp"), kExamInstaller},
    };
    // Assignment, not insertion: a case that plants one of the paths above replaces that file.
    for (const auto& [path, content] : c.planted)
        files[path] = content;
    PlantedTree tree(files);
    const CheckRun run = checkTree(tree, tltest::sourceTreePath(QStringLiteral("tools/layers")));
    EXPECT_EQ(run.exitCode, c.passes ? 0 : 1) << run.output;
    if (!c.passes) {
        // The expected text is only searched for, so other reports may stand beside it.
        EXPECT_NE(run.output.find(c.reported), std::string::npos) << run.output;
    }
}

// Several cases differ in one point. ExploreRoutes.cpp fails because its name is not that of the
// routes, while Controllers/Live/ExamRoutes.cpp has the right name but is a second installer. The
// text expected for the latter stops at "Controllers/", so it holds whichever of the two files the
// tool names first. The same install call passes under tests/, where a double may stand in. The
// last two cases show that a declaration needs both the common routes folder and a header named
// after the struct.
INSTANTIATE_TEST_SUITE_P(
    Routes, LayerCheckRoutes,
    ::testing::Values(
        RoutesCase{"AFeatureInstallsTheRoutesToItsOwnScreens", {}, true, ""},
        RoutesCase{"ACallerAsksTheRoutes",
                   {{QStringLiteral("Controllers/Explore/TLLessonActions.cpp"),
                     "#include \"Controllers/Common/routes/ExamRoutes.h\"\n"
                     "void open() { ExamRoutes::installed(); }\n"}},
                   true, ""},
        RoutesCase{"ATestInstallsADouble", {{QStringLiteral("tests/Controllers/test_exam.cpp"), kInstallsExamRoutes}},
                   true, ""},
        RoutesCase{"AFeatureIncludesAnotherFeaturesScreen",
                   {{QStringLiteral("Controllers/Explore/TLLessonActions.cpp"),
                     "#include \"Controllers/Exam/TLTestpaperInfoController.h\"\n"}},
                   false,
                   "Controllers/Explore/TLLessonActions.cpp:1: includes Controllers/Exam/TLTestpaperInfoController.h "
                   "(explore -> exam)"},
        RoutesCase{"AnotherFeatureInstallsTheRoutes",
                   {{QStringLiteral("Controllers/Explore/ExploreRoutes.cpp"), kInstallsExamRoutes}},
                   false,
                   "Controllers/Explore/ExploreRoutes.cpp:3: installs the routes ExamRoutes: only the ExamRoutes.cpp "
                   "of its feature may"},
        RoutesCase{"TheAppInstallsTheRoutesItself", {{QStringLiteral("app/AppPageRoutes.cpp"), kInstallsExamRoutes}},
                   false, "app/AppPageRoutes.cpp:3: installs the routes ExamRoutes"},
        RoutesCase{"TwoInstallersOfOneRoutes",
                   {{QStringLiteral("Controllers/Live/ExamRoutes.cpp"), kInstallsExamRoutes}},
                   false,
                   "installs the routes ExamRoutes, which Controllers/"},
        RoutesCase{"RoutesDeclaredInAFeature",
                   {{QStringLiteral("Controllers/Exam/TLExamPages.h"),
                     "#pragma once\nstruct ExamPages : public TLPageRouter::Table<ExamPages> {};\n"}},
                   false,
                   "Controllers/Exam/TLExamPages.h:2: declares the routes ExamPages outside Controllers/Common/routes"},
        RoutesCase{"RoutesInAHeaderOfAnotherName",
                   {{QStringLiteral("Controllers/Common/routes/Pages.h"),
                     "#pragma once\nstruct LiveRoutes : TLPageRouter::Table<LiveRoutes> {};\n"}},
                   false,
                   "Controllers/Common/routes/Pages.h:2: declares the routes LiveRoutes outside "
                   "Controllers/Common/routes/LiveRoutes.h"}),
    [](const ::testing::TestParamInfo<RoutesCase>& info) { return std::string(info.param.name); });

TEST(LayerCheck, RefusesAMalformedTable) {
    PlantedTree tree({{QStringLiteral("layers"), "10 base base\ntwenty top top\n"}});
    const CheckRun run = checkTree(tree, tree.path(QStringLiteral("layers")));
    // Any failing code will do here, unlike the exact 1 asked for when a tree breaks the rules.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("layers:2: expected"), std::string::npos) << run.output;
}

// The routes line has a folder but no third field for the base; the message must show the expected
// form.
TEST(LayerCheck, RefusesARoutesLineWithoutItsBase) {
    PlantedTree tree({{QStringLiteral("layers"), "10 base base\nroutes base/routes\n"}});
    const CheckRun run = checkTree(tree, tree.path(QStringLiteral("layers")));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("layers:2: expected one 'routes folder base'"), std::string::npos) << run.output;
}

}  // namespace
