/*
 * Feeds small XML texts to readVotes and examines the records it returns. A vote comes from a
 * command inside a module; its questions hold the options, and an error is reported beside the
 * votes completed before it. Tests about a single vote build their text with one(), while those
 * about several modules or broken documents call readVotes directly. Exact attribute values,
 * trimmed texts and content in unexpected places are the main cases.
 */
#include "halvic/sdk/kit/xml/VoteReader.h"

#include <gtest/gtest.h>

#include <string>

using namespace hvkit::xml;

namespace {

// Wraps the command in a module whose attributes are fixed, so a test writes only the part it is
// about. If no vote comes back the expectation fails and an empty record is returned, which avoids
// reading past the end of the list.
VoteRecord one(const std::string& commandAttributes, const std::string& body)
{
    const VoteParseResult r = readVotes("<module siteid=\"s\" confid=\"c\" userid=\"u\" live=\"1\" ver=\"2\"><command "
                                        + commandAttributes + ">" + body + "</command></module>");
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.votes.size(), 1u);
    return r.votes.empty() ? VoteRecord{} : r.votes[0];
}

TEST(VoteReader, AttributeValuesAreComparedExactly)
{
    struct Case {
        const char* command;
        bool force;
        bool published;
    };
    // Case matters: "false" forces the vote but "FALSE" does not, and a missing skip does not
    // force it either.
    const Case cases[] = {
        {"id=\"v\" skip=\"false\" type=\"publish\"", true, true},
        {"id=\"v\" skip=\"FALSE\" type=\"Publish\"", false, false},
        {"id=\"v\" skip=\"true\" type=\"vote\"", false, false},
        {"id=\"v\"", false, false},
    };
    for (const Case& c : cases) {
        const VoteRecord v = one(c.command, "");
        EXPECT_EQ(v.isForce, c.force) << c.command;
        EXPECT_EQ(v.isResultPublished, c.published) << c.command;
        EXPECT_EQ(v.ID, "v");
    }
    // The module's attributes are copied to its vote. Without a subject the theme is unset, which
    // differs from an empty theme.
    const VoteRecord v = one("id=\"v\"", "");
    EXPECT_EQ(v.siteID, "s");
    EXPECT_EQ(v.configID, "c");
    EXPECT_EQ(v.userID, "u");
    EXPECT_EQ(v.live, "1");
    EXPECT_EQ(v.ver, "2");
    EXPECT_FALSE(v.theme);
}

TEST(VoteReader, QuestionTypesCountsAndCorrectItems)
{
    struct Case {
        const char* question;
        uint64_t type;
        uint64_t total;
        uint64_t score;
    };
    // Types other than exactly "single" or "multi" become essay, among them "Single", an empty
    // type and a missing one. Totals that are no plain number, "x" or "-3", give 0, so a negative
    // one does not wrap to a huge unsigned value.
    const Case cases[] = {
        {"type=\"single\" total=\"12\" score=\"5\"", kVoteSingle, 12, 5},
        {"type=\"multi\" total=\"x\"", kVoteMulti, 0, 0},
        {"type=\"Single\" total=\"-3\"", kVoteEssay, 0, 0},
        {"type=\"\"", kVoteEssay, 0, 0},
        {"", kVoteEssay, 0, 0},
    };
    for (const Case& c : cases) {
        const VoteRecord v = one("id=\"v\"", std::string("<question id=\"q\" ") + c.question + "/>");
        ASSERT_EQ(v.questions.size(), 1u);
        EXPECT_EQ(v.questions[0].questionType, c.type) << c.question;
        EXPECT_EQ(v.questions[0].totalSumOfUsers, c.total) << c.question;
        EXPECT_EQ(v.questions[0].score, c.score) << c.question;
        EXPECT_TRUE(v.questions[0].options.empty());
    }
}

TEST(VoteReader, TextsAreTrimmedAndDecoded)
{
    // Subjects stand at two levels here: directly in the command they set the theme, inside a
    // question they set its content.
    const VoteRecord v = one("id=\"v\"",
                             "<subject>\n  First &amp; title </subject>"
                             "<question id=\"q1\" type=\"single\" total=\"10\" answer=\"a &lt; b\">"
                             "<subject> Which? </subject>"
                             "<item id=\"i1\" correct=\"true\" total=\"7\">\n Yes &#x4E2D; </item>"
                             "<item id=\"i2\" correct=\"True\">No</item>"
                             "</question>"
                             "<question id=\"q2\" answer=\"essay text\"><subject>Why</subject></question>"
                             "<subject>Last title</subject>");
    // The command has two subjects, and the later one replaces "First & title".
    EXPECT_EQ(v.theme, "Last title");
    ASSERT_EQ(v.questions.size(), 2u);
    const VoteQuestionRecord& q = v.questions[0];
    EXPECT_EQ(q.content, "Which?");
    EXPECT_EQ(q.essayAnswer, "a < b");
    ASSERT_EQ(q.options.size(), 2u);
    // The line break and outer spaces are cut, and the reference &#x4E2D; becomes the character
    // itself.
    EXPECT_EQ(q.options[0].content, "Yes 中");
    EXPECT_TRUE(q.options[0].isCorrectItem);
    EXPECT_EQ(q.options[0].totalSumOfUsers, 7u);
    EXPECT_FALSE(q.options[1].isCorrectItem);
    // The answer attribute fills essayAnswer whatever the type; the single-choice question above
    // has one too.
    EXPECT_EQ(v.questions[1].essayAnswer, "essay text");
    EXPECT_EQ(v.questions[1].questionType, kVoteEssay);
    EXPECT_TRUE(v.questions[1].options.empty());
}

TEST(VoteReader, ModulesWrappedAndAtTheTop)
{
    // The first module holds two commands, yet two votes come back and not three: the command "x"
    // adds none and does not replace the id "1".
    const VoteParseResult wrapped = readVotes("<votes><module siteid=\"a\"><command id=\"1\"/><command id=\"x\"/></module>"
                                              "<module siteid=\"b\"><command id=\"2\"/></module></votes>");
    EXPECT_FALSE(wrapped.error);
    ASSERT_EQ(wrapped.votes.size(), 2u);
    EXPECT_EQ(wrapped.votes[0].ID, "1");
    EXPECT_EQ(wrapped.votes[1].ID, "2");
    EXPECT_EQ(wrapped.votes[1].siteID, "b");

    // Two modules without a common root are not well-formed XML. The error comes at the second
    // one, and the vote finished before it is kept.
    const VoteParseResult top = readVotes("<module><command id=\"1\"/></module><module><command id=\"2\"/></module>");
    ASSERT_TRUE(top.error);
    ASSERT_EQ(top.votes.size(), 1u);
    EXPECT_EQ(top.votes[0].ID, "1");

    // The document breaks inside the second command, so that half-read vote is left out and the
    // first remains.
    const VoteParseResult broken = readVotes("<w><module><command id=\"1\"/></module><module><command id=\"2\"><</w>");
    ASSERT_TRUE(broken.error);
    ASSERT_EQ(broken.votes.size(), 1u);

    // Neither a module without a command nor a command without a module makes a vote; this
    // document has no module at all, the next one lacks it around the command.
    EXPECT_TRUE(readVotes("<w><other/></w>").votes.empty());
    EXPECT_TRUE(readVotes("<command id=\"1\"/>").votes.empty());
}

TEST(VoteReader, NestedQuestionsLoseNothingAndCrashNothing)
{
    // The inner question takes the place of the outer one that is still open, so one question
    // remains, with the id "inner".
    const VoteRecord v = one("id=\"v\"", "<question id=\"outer\"><question id=\"inner\"/></question>");
    ASSERT_EQ(v.questions.size(), 1u);
    EXPECT_EQ(v.questions[0].ID, "inner");
}

}  // namespace

namespace {

// What stands outside a vote's command belongs to no vote: it does not run
// into the next vote's title or questions.
TEST(VoteReader, StrayContentStaysOutOfTheNextVote)
{
    // The first module has no command and so gives no vote. Its question and the subject before it
    // must be dropped, or they would turn up in vote "1".
    const VoteParseResult r = readVotes("<w><subject>stray</subject><module><question id=\"q\"/></module>"
                                        "<module><command id=\"1\"><subject>Title</subject></command></module></w>");
    ASSERT_EQ(r.votes.size(), 1u);
    EXPECT_EQ(r.votes[0].theme, "Title");
    EXPECT_TRUE(r.votes[0].questions.empty());
}

}  // namespace
