// tools/layer-check: passes on the tree and fails on an include that points
// upwards, run on small planted trees.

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

CheckRun runLayerCheck(const QStringList& arguments) { return treecheck::runTool(QStringLiteral("layer-check"), arguments); }

// tools/layer-check on a planted tree, with a layer table.
CheckRun checkTree(const PlantedTree& tree, const QString& table) {
    return runLayerCheck({QStringLiteral("--root"), tree.root(), QStringLiteral("--table"), table});
}

const char* const kSmallTable =
    "# a table of three ranks\n"
    "search  lib/include\n"
    "10  base      base lib\n"
    "20  left      features/left\n"
    "20  right     features/right\n"
    "30  top       top\n"
    "30  top       lib/include/top*\n";

struct IncludeCase {
    const char* name;
    const char* file;
    const char* include;
    bool passes;
    const char* reported;  // what the failure names, when it fails
};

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
    EXPECT_EQ(run.exitCode, c.passes ? 0 : 1) << run.output;
    if (!c.passes) {
        EXPECT_NE(run.output.find(c.reported), std::string::npos) << run.output;
    }
}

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

TEST(LayerCheck, RefusesAMalformedTable) {
    PlantedTree tree({{QStringLiteral("layers"), "10 base base\ntwenty top top\n"}});
    const CheckRun run = checkTree(tree, tree.path(QStringLiteral("layers")));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("layers:2: expected"), std::string::npos) << run.output;
}

}  // namespace
