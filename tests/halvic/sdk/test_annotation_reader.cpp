/*
 * Feeds short runs of command XML to readAnnotations and compares the records, notes and errors
 * that come back, mostly in both the Live and the Recorded dialect. A small helper puts the
 * commands under one root element and gathers the notes reported while reading, so a test can
 * check what was complained about as well as what was made. Several tests put more than one
 * command in a text on purpose: strokes are joined by id, and box corners carry over from one
 * command to a later one, so the order of the commands is part of what is checked.
 */
#include "halvic/sdk/kit/xml/AnnotationReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hvkit::xml;

namespace {

// What one reading gave: the records with any error, and the notes in the order they were
// reported.
struct Read {
    AnnoParseResult result;
    std::vector<std::string> notes;
};

// Commands are passed without a root, since the helper adds the module element; a test that needs
// a text cut short has to call readAnnotations itself.
Read read(const std::string& commands, AnnoDialect dialect)
{
    Read r;
    // The callback gets string views, so the notes are copied into strings that can still be
    // compared after the reader has returned.
    r.result = readAnnotations("<module>" + commands + "</module>", dialect,
                               [&](std::string_view note, std::string_view, int) { r.notes.emplace_back(note); });
    return r;
}

const Rgba kRed{1, 0, 0, 1};
// Same red at half opacity: what a free pen gets when the part after the comma in its color is 0.
const Rgba kHalfRed{1, 0, 0, 0.5};

// The kind a command's "type" (and "flag") makes, or 0 for none.
struct KindCase {
    // Pasted into the tag as it stands, so a row can leave the type out, misspell its name or add
    // a flag.
    const char* attributes;
    int64_t live;
    int64_t recorded;
};

class AnnoKinds : public ::testing::TestWithParam<KindCase> {};

// The XML is the same for both dialects, so a difference between a row's two expected kinds comes
// from the dialect alone. The color is valid throughout, which keeps colour handling out of the
// result.
TEST_P(AnnoKinds, TypeCodesMakeTheirKind)
{
    const KindCase& c = GetParam();
    const std::string xml = std::string("<command ") + c.attributes + " id=\"1\" color=\"#ff0000,1\"><p>1,2</p></command>";
    for (auto [dialect, expected] : {std::pair{AnnoDialect::Live, c.live}, std::pair{AnnoDialect::Recorded, c.recorded}}) {
        const Read r = read(xml, dialect);
        EXPECT_FALSE(r.result.error);
        // A command that makes nothing is skipped quietly: the list is empty and, as checked just
        // above, there is no error either.
        if (expected == 0) {
            EXPECT_TRUE(r.result.annotations.empty()) << c.attributes;
        } else {
            // An assertion and not an expectation, because the next line indexes the list and must
            // not run when it is empty.
            ASSERT_EQ(r.result.annotations.size(), 1u) << c.attributes;
            EXPECT_EQ(r.result.annotations[0].type, expected) << c.attributes;
        }
    }
}

// Types 1 and 7 make a record in Recorded but nothing in Live. Type 2 is a plain free pen in Live
// until it has a flag, whatever the flag says, while Recorded gives kAnnoFreePenEx with or without
// one. Attribute names are case-sensitive, so "Type" counts as no type.
INSTANTIATE_TEST_SUITE_P(Table, AnnoKinds,
    ::testing::Values(KindCase{"type=\"0\"", 0, 0}, KindCase{"type=\"1\"", 0, kAnnoPointEx},
                      KindCase{"type=\"2\"", kAnnoFreePen, kAnnoFreePenEx},
                      KindCase{"type=\"2\" flag=\"add\"", kAnnoFreePenEx, kAnnoFreePenEx},
                      KindCase{"type=\"2\" flag=\"whatever\"", kAnnoFreePenEx, kAnnoFreePenEx},
                      KindCase{"type=\"3\"", kAnnoCleaner, kAnnoCleaner}, KindCase{"type=\"4\"", kAnnoText, kAnnoText},
                      KindCase{"type=\"5\"", kAnnoCircle, kAnnoCircle}, KindCase{"type=\"6\"", kAnnoRect, kAnnoRect},
                      KindCase{"type=\"7\"", 0, kAnnoLineEx}, KindCase{"type=\"8\"", kAnnoLineEx, kAnnoLineEx},
                      KindCase{"type=\"9\"", kAnnoPointEx, kAnnoPointEx},
                      KindCase{"type=\"10\"", kAnnoFreePenEx, kAnnoFreePenEx}, KindCase{"type=\"11\"", 0, 0},
                      KindCase{"type=\"x\"", 0, 0}, KindCase{"", 0, 0}, KindCase{"Type=\"9\"", 0, 0}));

TEST(AnnotationReader, StepFlagsGiveStepTypes)
{
    // The flag words are matched with their case, so "End" gives step 0 just as an empty flag
    // does. An unknown word still leaves a record; it merely has no step.
    const std::pair<const char*, uint8_t> cases[] = {{"begin", 1}, {"add", 2}, {"end", 3}, {"End", 0}, {"", 0}};
    for (auto [flag, step] : cases) {
        const Read r = read(std::string("<command type=\"10\" id=\"4\" flag=\"") + flag + "\" color=\"#000000,1\"/>",
                            AnnoDialect::Live);
        ASSERT_EQ(r.result.annotations.size(), 1u);
        EXPECT_EQ(r.result.annotations[0].stepType, step) << flag;
    }
}

TEST(AnnotationReader, StrokeStepsOfOneIdInOneTextBecomeOneStroke)
{
    for (auto dialect : {AnnoDialect::Live, AnnoDialect::Recorded}) {
        // The three steps of id 7 mix types 10 and 2, since a flagged type 2 is a stroke step too.
        // Their points are appended in reading order, and the merged record ends with the step of
        // the last one, 3 for "end". Id 8 has no earlier stroke to join, so its "add" starts a
        // record of its own with step 2.
        const Read r = read("<command type=\"10\" id=\"7\" flag=\"begin\" color=\"#ff0000,1\"><p>1,1</p><p>2,2</p></command>"
                            "<command type=\"2\" id=\"7\" flag=\"add\" color=\"#ff0000,1\"><p>3,3</p></command>"
                            "<command type=\"10\" id=\"7\" flag=\"end\" color=\"#ff0000,1\"><p>4,4</p></command>"
                            "<command type=\"10\" id=\"8\" flag=\"add\" color=\"#ff0000,1\"><p>9,9</p></command>",
                            dialect);
        ASSERT_EQ(r.result.annotations.size(), 2u);
        const AnnoRecord& stroke = r.result.annotations[0];
        EXPECT_EQ(stroke.stepType, 3);
        EXPECT_EQ(stroke.points, (std::vector<AnnoPoint>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
        EXPECT_EQ(r.result.annotations[1].annoID, 8);
        EXPECT_EQ(r.result.annotations[1].stepType, 2);
    }
}

TEST(AnnotationReader, PlainFreePensOfOneIdStayApart)
{
    // Without a flag these are kAnnoFreePen in Live, and sharing an id does not join them. The
    // test stays with Live because Recorded reads the same commands as kAnnoFreePenEx.
    const Read r = read("<command type=\"2\" id=\"7\" color=\"#ff0000,1\"><p>1,1</p></command>"
                        "<command type=\"2\" id=\"7\" color=\"#ff0000,1\"><p>2,2</p></command>",
                        AnnoDialect::Live);
    ASSERT_EQ(r.result.annotations.size(), 2u);
}

// A stroke step names a stroke: an earlier annotation of another kind with
// the same id keeps what it was, and the step's points are not lost.
TEST(AnnotationReader, StrokeStepMergesOnlyIntoAStrokeOfItsId)
{
    for (auto dialect : {AnnoDialect::Live, AnnoDialect::Recorded}) {
        const Read r = read("<command type=\"9\" id=\"5\"><p>1,1</p></command>"
                            "<command type=\"2\" id=\"5\" color=\"#ff0000,1\"><p>0,0</p></command>"
                            "<command type=\"10\" id=\"5\" flag=\"add\" color=\"#ff0000,1\"><p>3,3</p></command>"
                            "<command type=\"10\" id=\"5\" flag=\"end\" color=\"#ff0000,1\"><p>4,4</p></command>",
                            dialect);
        const auto& annos = r.result.annotations;
        // In Live the unflagged type 2 is a plain free pen, so "add" opens a third record and
        // "end" joins that one. In Recorded the type 2 is already a stroke, and both steps go into
        // it, leaving two records.
        const size_t expected = dialect == AnnoDialect::Live ? 3u : 2u;
        ASSERT_EQ(annos.size(), expected);
        EXPECT_EQ(annos[0].type, kAnnoPointEx);
        // A pointer keeps its position in point, so an entry in points here would mean that a step
        // had been merged into the wrong kind.
        EXPECT_TRUE(annos[0].points.empty());
        EXPECT_EQ(annos.back().type, kAnnoFreePenEx);
        // Follows from the merge above: 0,0 belongs to the stroke in Recorded but stays with the
        // separate free pen in Live.
        const std::vector<AnnoPoint> strokePoints = dialect == AnnoDialect::Live
            ? std::vector<AnnoPoint>{{3, 3}, {4, 4}} : std::vector<AnnoPoint>{{0, 0}, {3, 3}, {4, 4}};
        EXPECT_EQ(annos.back().points, strokePoints);
        EXPECT_EQ(annos.back().stepType, 3);
    }
}

TEST(AnnotationReader, ColoursByKindAndFlag)
{
    // An empty colour means the record has none; noted says whether the reader also reports the
    // colour as wrong.
    struct Case {
        const char* command;
        std::optional<Rgba> colour;
        bool noted;
    };
    // The part after the comma changes the opacity of free pens, types 2 and 10; the box, circle,
    // line and text rows stay opaque with 0. The value must have exactly two parts, otherwise
    // there is no colour and a note. "#zz,1" has two parts, so it passes that check and its
    // unreadable hex turns into opaque black without a note. Types 9 and 3 take no colour, so even
    // "bad" goes unreported.
    const Case cases[] = {
        {"<command type=\"2\" id=\"1\" color=\"#ff0000,0\"/>", kHalfRed, false},
        {"<command type=\"2\" id=\"1\" color=\"#ff0000,1\"/>", kRed, false},
        {"<command type=\"10\" id=\"1\" flag=\"end\" color=\"#FF0000,0\"/>", kHalfRed, false},
        {"<command type=\"6\" id=\"1\" color=\"#ff0000,0\"/>", kRed, false},
        {"<command type=\"5\" id=\"1\" color=\"#ff0000,0\"/>", kRed, false},
        {"<command type=\"8\" id=\"1\" color=\"#ff0000,0\"/>", kRed, false},
        {"<command type=\"4\" id=\"1\" color=\"#ff0000,0\"/>", kRed, false},
        {"<command type=\"6\" id=\"1\" color=\"#ff0000\"/>", std::nullopt, true},
        {"<command type=\"6\" id=\"1\" color=\"#ff0000,1,1\"/>", std::nullopt, true},
        {"<command type=\"6\" id=\"1\"/>", std::nullopt, true},
        {"<command type=\"6\" id=\"1\" color=\"#zz,1\"/>", Rgba{0, 0, 0, 1}, false},
        {"<command type=\"9\" id=\"1\" color=\"bad\"/>", std::nullopt, false},
        {"<command type=\"3\" id=\"1\"/>", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const Read r = read(c.command, AnnoDialect::Live);
        ASSERT_EQ(r.result.annotations.size(), 1u) << c.command;
        EXPECT_EQ(r.result.annotations[0].color, c.colour) << c.command;
        EXPECT_EQ(r.notes, c.noted ? std::vector<std::string>{"颜色取值错误"} : std::vector<std::string>{}) << c.command;
    }
    // Hex pairs are divided by 255: 80 is 128, giving 128/255. The second argument picks the
    // opacity, 1 for true and 0.5 for false.
    EXPECT_EQ(colorFromHex("#00ff80", true), (Rgba{0, 1, 128 / 255.0, 1}));
    EXPECT_EQ(colorFromHex("", false), (Rgba{0, 0, 0, 0.5}));
}

TEST(AnnotationReader, BoxesLinesPointersAndErasures)
{
    for (auto dialect : {AnnoDialect::Live, AnnoDialect::Recorded}) {
        const Read r = read("<command type=\"6\" id=\"1\" linesize=\"258\" color=\"#ff0000,1\"><p>10,20</p><ep>5,30</ep></command>"
                            "<command type=\"5\" id=\"2\" color=\"#ff0000,1\"><p>1,1</p><ep> 3 , 4 </ep></command>"
                            "<command type=\"8\" id=\"3\" style=\"2\" color=\"#ff0000,1\"><p>1.5,2.5</p><ep>7,8</ep></command>"
                            "<command type=\"9\" id=\"4\" style=\"1\"><p>6,6</p></command>"
                            "<command type=\"3\" id=\"5\" removed=\"9007199254740993\"/>"
                            "<command type=\"3\" id=\"6\"/>"
                            "<command type=\"6\" id=\"-7\" color=\"#ff0000,1\"><ep>bad</ep></command>",
                            dialect);
        const auto& a = r.result.annotations;
        ASSERT_EQ(a.size(), 7u);
        // A box is stored as its start and the signed distance to its end: 5 - 10 = -5 and 30 - 20
        // = 10. A negative width is kept, not turned round, so code using the rect must expect
        // one.
        EXPECT_EQ(a[0].rect, (AnnoRect{10, 20, -5, 10}));
        // 258 comes back as 2, which is 258 modulo 256: what is left when a value is held in one
        // byte.
        EXPECT_EQ(a[0].lineSize, 2);
        // Spaces around the numbers of a point do not matter: " 3 , 4 " is read as 3,4, giving 3 -
        // 1 = 2 and 4 - 1 = 3.
        EXPECT_EQ(a[1].rect, (AnnoRect{1, 1, 2, 3}));
        EXPECT_EQ(a[2].startPoint, (AnnoPoint{1.5, 2.5}));
        EXPECT_EQ(a[2].endPoint, (AnnoPoint{7, 8}));
        EXPECT_EQ(a[2].lineType, 2);
        EXPECT_EQ(a[3].point, (AnnoPoint{6, 6}));
        EXPECT_EQ(a[3].pointType, 1);
        // This is 2^53 + 1, which a double cannot hold, so the id has to be read as an integer to
        // come back exact.
        EXPECT_EQ(a[4].removedAnnoID, 9007199254740993LL);
        // An erasure without a removed attribute is still recorded, with 0 as the id.
        EXPECT_EQ(a[5].removedAnnoID, 0);
        // No p and a malformed ep: the corners left by the earlier commands.
        EXPECT_EQ(a[6].annoID, -7);
        // The start 6,6 was left by the pointer with id 4 and the end 7,8 by the line with id 3,
        // so the size is 7 - 6 = 1 by 8 - 6 = 2. The two erasures between carry no points and
        // leave the corners alone.
        EXPECT_EQ(a[6].rect, (AnnoRect{6, 6, 1, 2}));
        // One note, for the malformed ep; a missing p is not reported.
        EXPECT_EQ(r.notes, std::vector<std::string>{"解析坐标点出错"});
    }
}

TEST(AnnotationReader, TextTakesWhatFollowsItsPoint)
{
    struct Case {
        const char* command;
        std::optional<std::string> text;
    };
    // Text counts only once a p has been closed. Before it, text is dropped and the result is an
    // empty string; with no p at all there is no text value. What follows is trimmed at both ends
    // and its entities are decoded.
    const Case cases[] = {
        {"<command type=\"4\" id=\"1\" color=\"#000000,1\">before<p>1,2</p></command>", ""},
        {"<command type=\"4\" id=\"1\" color=\"#000000,1\"><p>1,2</p>\n  a &amp; b \n</command>", "a & b"},
        {"<command type=\"4\" id=\"1\" color=\"#000000,1\">only text</command>", std::nullopt},
    };
    for (const Case& c : cases) {
        const Read r = read(c.command, AnnoDialect::Recorded);
        ASSERT_EQ(r.result.annotations.size(), 1u);
        EXPECT_EQ(r.result.annotations[0].text, c.text) << c.command;
    }
}

TEST(AnnotationReader, PointsNeedExactlyTwoParts)
{
    // "1,2,3" and "1" have the wrong number of parts and account for the two notes. "x,y" has two
    // parts, so it is accepted and its unreadable numbers become 0 without a note. Line breaks
    // around "4,5" are ignored.
    const Read r = read("<command type=\"9\" id=\"1\"><p>4,5</p></command>"
                        "<command type=\"9\" id=\"2\"><p>1,2,3</p></command>"
                        "<command type=\"9\" id=\"3\"><p>x,y</p></command>"
                        "<command type=\"2\" id=\"4\" color=\"#000000,1\"><p>1</p><p>2,3</p> <p>\n4,5\n</p></command>",
                        AnnoDialect::Live);
    const auto& a = r.result.annotations;
    ASSERT_EQ(a.size(), 4u);
    // A pointer whose p is refused gets 0,0, not the 4,5 of the pointer before it, unlike a box,
    // which falls back on earlier corners.
    EXPECT_EQ(a[1].point, (AnnoPoint{0, 0}));
    EXPECT_EQ(a[2].point, (AnnoPoint{0, 0}));
    // The malformed point is left out of the pen's list rather than stored as 0,0.
    EXPECT_EQ(a[3].points, (std::vector<AnnoPoint>{{2, 3}, {4, 5}}));
    EXPECT_EQ(r.notes, (std::vector<std::string>{"解析坐标点出错", "解析坐标点出错"}));
}

// The children of a command that makes nothing are ignored: they do not run
// into the first point of the next command.
TEST(AnnotationReader, IgnoredCommandLeavesNothingForTheNext)
{
    // Type 7 serves here because Live makes nothing of it, though its p is well formed.
    const Read r = read("<command type=\"7\" id=\"1\"><p>1,2</p></command>\n"
                        "<command type=\"9\" id=\"2\"><p>3,4</p></command>",
                        AnnoDialect::Live);
    ASSERT_EQ(r.result.annotations.size(), 1u);
    EXPECT_EQ(r.result.annotations[0].point, (AnnoPoint{3, 4}));
    EXPECT_TRUE(r.notes.empty());
}

TEST(AnnotationReader, CutTextKeepsTheCompletedCommands)
{
    const std::string whole = "<module><command type=\"9\" id=\"1\"><p>1,1</p></command>"
                              "<command type=\"9\" id=\"2\"><p>2,2</p></command></module>";
    // Twenty characters into the second command is just after the name id, so the text breaks off
    // inside an opening tag.
    const size_t cut = whole.find("<command type=\"9\" id=\"2\"") + 20;
    const AnnoParseResult r = readAnnotations(whole.substr(0, cut), AnnoDialect::Recorded);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->kind, XmlError::Kind::Syntax);
    // Records completed before the error are returned along with it, so a caller must look at both
    // and not discard the list when error is set.
    ASSERT_EQ(r.annotations.size(), 1u);
    EXPECT_EQ(r.annotations[0].annoID, 1);
}

}  // namespace
