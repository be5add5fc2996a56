/*
 * Checks the rules by which answers become form entries and are later judged and shown as text. A
 * form maps keys such as data[12][0] to values, and the building of keys, the change and clear
 * messages and the lookup by question all rely on that one key shape, so a change to it touches
 * all of those tests. Judging and display work on plain lists of strings, where a choice is the
 * row's position counted from zero. The tests need no shared state except the one on the school's
 * host, which sets the shared configuration and resets it at the end.
 */
#include "Controllers/Exam/TLAnswerForm.h"
#include "Helpers/TLConfig.h"
#include "Models/TLSiteData.h"
#include "tests/support/QtText.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

namespace {

using namespace TLAnswerForm;
using tltest::str;

// The codes run from 0 to 6. An unknown or empty key gives -1 and an empty title instead of
// failing.
TEST(AnswerFormKinds, TheSevenKindsHaveTheirCodesAndTitles) {
    const struct {
        const char* key;
        int code;
        const char* title;
    } cases[] = {
        {"single_choice", 0, "单选题"}, {"choice", 1, "多选题"}, {"uncertain_choice", 2, "不定项选择题"},
        {"fill", 3, "填空题"},          {"determine", 4, "判断题"}, {"essay", 5, "问答题"},
        {"material", 6, "材料题"},      {"matching", -1, ""},       {"", -1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kindCode(QString::fromUtf8(c.key)), c.code) << c.key;
        EXPECT_EQ(str(kindTitle(QString::fromUtf8(c.key))), c.title) << c.key;
        // The way back is checked only for real kinds, because -1 stands for every unknown key and
        // has no single key to return to.
        if (c.code >= 0) {
            EXPECT_EQ(str(kindKey(c.code)), c.key);
        }
    }
    // The values just outside both ends of the range must give an empty key.
    EXPECT_TRUE(kindKey(7).isEmpty());
    EXPECT_TRUE(kindKey(-1).isEmpty());
}

// The exercise style adds [answer] after the question id. The index counts only for the two
// multiple choice kinds and for blanks; the single choice row with index 3 and the determine row
// with index 5 still end in empty brackets. Material has no entry of its own, so it gets an empty
// key, as does the unknown code 9.
TEST(AnswerFormKeys, EachKindKeysByStyleAndIndex) {
    const struct {
        int code;
        KeyStyle style;
        int index;
        const char* key;
    } cases[] = {
        {SingleChoice, KeyStyle::Testpaper, 0, "data[12][]"},
        {SingleChoice, KeyStyle::Exercise, 3, "data[12][answer][]"},
        {Choice, KeyStyle::Testpaper, 0, "data[12][0]"},
        {Choice, KeyStyle::Testpaper, 2, "data[12][2]"},
        {Choice, KeyStyle::Exercise, 1, "data[12][answer][1]"},
        {UncertainChoice, KeyStyle::Testpaper, 1, "data[12][1]"},
        {UncertainChoice, KeyStyle::Exercise, 0, "data[12][answer][0]"},
        {Fill, KeyStyle::Testpaper, 1, "data[12][1]"},
        {Fill, KeyStyle::Exercise, 0, "data[12][answer][0]"},
        {Determine, KeyStyle::Testpaper, 5, "data[12][]"},
        {Determine, KeyStyle::Exercise, 0, "data[12][answer][]"},
        {Essay, KeyStyle::Testpaper, 0, "data[12][]"},
        {Essay, KeyStyle::Exercise, 0, "data[12][answer][]"},
        {Material, KeyStyle::Testpaper, 0, ""},
        {Material, KeyStyle::Exercise, 0, ""},
        {9, KeyStyle::Testpaper, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(formKey(c.code, QStringLiteral("12"), c.style, c.index)), c.key)
            << c.code << " " << int(c.style) << " " << c.index;
}

// Empty brackets are passed over, so data[][3] belongs to question 3, and digits after the first
// run are ignored, so data[7][answer][1] belongs to 7.
TEST(AnswerFormKeys, AKeysQuestionIsItsFirstWholeRunOfDigits) {
    const struct {
        const char* key;
        const char* id;
    } cases[] = {
        {"data[123][0]", "123"}, {"data[12][]", "12"},   {"data[7][answer][1]", "7"},
        {"data[][3]", "3"},      {"nodigits", ""},       {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(questionIdOfKey(QString::fromUtf8(c.key))), c.id) << c.key;
    // Ids are compared whole: 12 is neither the start of 123 nor the end of 112.
    EXPECT_FALSE(keyBelongsTo(QStringLiteral("data[123][0]"), QStringLiteral("12")));
    EXPECT_FALSE(keyBelongsTo(QStringLiteral("data[112][0]"), QStringLiteral("12")));
    EXPECT_TRUE(keyBelongsTo(QStringLiteral("data[12][answer][0]"), QStringLiteral("12")));
    // A key without digits has an empty id, which would equal the empty question id in a plain
    // comparison. It must still belong to no question.
    EXPECT_FALSE(keyBelongsTo(QStringLiteral("nodigits"), QString()));
}

// applyChange() returns whether the message was applied. Setting an existing key replaces its
// value, and removing it leaves other questions alone. The value x<y is stored as typed, since
// escaping belongs to the display texts.
TEST(AnswerFormChanges, ASetAndANillChangeOneEntry) {
    Form form;
    EXPECT_TRUE(applyChange(form, setMessage(QStringLiteral("data[12][]"), QStringLiteral("3"))));
    EXPECT_TRUE(applyChange(form, setMessage(QStringLiteral("data[13][]"), QStringLiteral("x<y"))));
    EXPECT_EQ(form, (Form{{"data[12][]", "3"}, {"data[13][]", "x<y"}}));
    EXPECT_TRUE(applyChange(form, setMessage(QStringLiteral("data[12][]"), QStringLiteral("1"))));
    EXPECT_EQ(str(form.value(QStringLiteral("data[12][]"))), "1");
    EXPECT_TRUE(applyChange(form, removeMessage(QStringLiteral("data[12][]"))));
    EXPECT_EQ(form, (Form{{"data[13][]", "x<y"}}));
    // A message of any other size changes nothing.
    EXPECT_FALSE(applyChange(form, Form{}));
    // A message with two entries is refused as a whole; neither entry may reach the form.
    EXPECT_FALSE(applyChange(form, Form{{"data[1][]", "0"}, {"data[2][]", "1"}}));
    EXPECT_EQ(form, (Form{{"data[13][]", "x<y"}}));
}

// A clear drops the entries of the key's question and puts the remaining ones in. Here question 12
// had 1, 3 and 4 chosen and 1 was taken back, so 3 and 4 move up to indexes 0 and 1 and the old
// index 2 must vanish. Matching "12" as a mere part of the key would also drop questions 112 and
// 123.
TEST(AnswerFormChanges, AClearOfTwelveKeepsOtherQuestionsThatShareItsDigits) {
    Form form{{"data[12][0]", "1"},   {"data[12][1]", "3"},  {"data[12][2]", "4"}, {"data[112][0]", "1"},
              {"data[123][0]", "2"}, {"data[21][]", "0"}};
    applyClear(form, QStringLiteral("data[12][0]"), Form{{"data[12][0]", "3"}, {"data[12][1]", "4"}});
    EXPECT_EQ(form, (Form{{"data[12][0]", "3"},
                          {"data[12][1]", "4"},
                          {"data[112][0]", "1"},
                          {"data[123][0]", "2"},
                          {"data[21][]", "0"}}));
}

// The number in the key is the place in the sorted selection, and the value is the chosen
// position. Rows picked in the order 3, 1 therefore give index 0 the value 1 and index 1 the value
// 3.
TEST(AnswerFormChanges, ChoiceEntriesAreNumberedInOrderOfPosition) {
    EXPECT_EQ(choiceEntries(Choice, QStringLiteral("12"), KeyStyle::Testpaper, {3, 1}),
              (Form{{"data[12][0]", "1"}, {"data[12][1]", "3"}}));
    EXPECT_EQ(choiceEntries(UncertainChoice, QStringLiteral("7"), KeyStyle::Exercise, {2}),
              (Form{{"data[7][answer][0]", "2"}}));
    // With nothing chosen there are no entries at all, so the question does not count as answered.
    EXPECT_TRUE(choiceEntries(Choice, QStringLiteral("12"), KeyStyle::Testpaper, {}).isEmpty());
}

// The key's style makes no difference: a testpaper key and an exercise key both mark their
// question as answered.
TEST(AnswerFormChanges, AQuestionIsAnsweredByItsWholeId) {
    const Form form{{"data[123][0]", "1"}, {"data[7][answer][]", "0"}};
    EXPECT_TRUE(isAnswered(form, QStringLiteral("123")));
    EXPECT_TRUE(isAnswered(form, QStringLiteral("7")));
    EXPECT_FALSE(isAnswered(form, QStringLiteral("12")));
    EXPECT_FALSE(isAnswered(Form{}, QStringLiteral("12")));
}

// The rows fit a comparison of the judgedText() strings: equal is right, and a user's text
// contained in the right one is partial. Choices 0 and 2 give "02", so "0" alone is partial, while
// the order 2, 0 gives "20" and is wrong.
TEST(AnswerFormJudging, TheSheetsJudgedLook) {
    const struct {
        const char* kind;
        QStringList user;
        QStringList right;
        Verdict verdict;
        const char* image;
    } cases[] = {
        {"choice", {"0", "2"}, {"0", "2"}, Verdict::Right, "Circle_select"},
        {"choice", {"0"}, {"0", "2"}, Verdict::Partial, "PartialCell"},
        {"choice", {"2", "0"}, {"0", "2"}, Verdict::Wrong, "WrongCell"},
        {"fill", {"北京"}, {"北京", "上海"}, Verdict::Partial, "PartialCell"},
        {"fill", {"北京", "上海"}, {"北京", "上海"}, Verdict::Right, "Circle_select"},
        {"single_choice", {}, {"1"}, Verdict::Wrong, "WrongCell"},
        {"determine", {"0"}, {"1"}, Verdict::Wrong, "WrongCell"},
        {"determine", {"1"}, {"1"}, Verdict::Right, "Circle_select"},
        {"essay", {"abc"}, {"abc def"}, Verdict::Partial, "PartialCell"},
        {"unknown", {"a"}, {"a"}, Verdict::Right, "Circle_select"},
        {"single_choice", {}, {}, Verdict::Right, "Circle_select"},
    };
    // An empty answer is wrong when a right one exists, although an empty text is contained in any
    // text. Two empty lists are equal, and that must win over the rule for empty answers.
    for (const auto& c : cases) {
        const Verdict verdict = judge(QString::fromUtf8(c.kind), c.user, c.right);
        // Verdicts are compared as numbers so that a failure prints readable values.
        EXPECT_EQ(int(verdict), int(c.verdict)) << c.kind << " " << str(c.user.join(','));
        EXPECT_EQ(str(verdictCellImage(verdict)), c.image);
    }
    // Blanks each end in a line break tag, choices run together without a separator, and a
    // determine value is followed by a space. Changing these separators changes what counts as
    // contained, and so the partial verdicts.
    EXPECT_EQ(str(judgedText(QStringLiteral("fill"), {"a", "b"})), "a<br/>b<br/>");
    EXPECT_EQ(str(judgedText(QStringLiteral("choice"), {"0", "2"})), "02");
    EXPECT_EQ(str(judgedText(QStringLiteral("determine"), {"1"})), "1 ");
}

// Choice values 0 to 9 become the letters A to J, so 2 shows as C and 9 as J. Typed text from
// blanks and essays is escaped because the result is used as HTML; the line breaks between blanks
// are added after that and stay as tags.
TEST(AnswerFormTexts, AnswersInTheCellsWords) {
    const struct {
        const char* kind;
        QStringList answer;
        const char* text;
    } cases[] = {
        {"single_choice", {"2"}, "C "},
        {"choice", {"0", "9"}, "A J "},
        // Outside the letters and the two words the value shows itself.
        {"choice", {"10", "-1"}, "10 -1 "},
        {"determine", {"1"}, "正确 "},
        {"determine", {"0"}, "错误 "},
        {"determine", {"2"}, "2 "},
        {"fill", {"x<y", "b"}, "x&lt;y<br/>b<br/>"},
        {"essay", {"<b>hi</b>"}, "&lt;b&gt;hi&lt;/b&gt; "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(answerText(QString::fromUtf8(c.kind), c.answer)), c.text) << c.kind;
    // Right choices are sorted by number first, and text without a number counts as 0: 3, 1, x
    // becomes 0, 1, 3 and shows as A B D. Blanks keep their order, since each answer belongs to
    // its own blank.
    EXPECT_EQ(str(rightAnswerText(QStringLiteral("choice"), {"3", "1", "x"})), "A B D ");
    EXPECT_EQ(str(rightAnswerText(QStringLiteral("fill"), {"b", "a"})), "b<br/>a<br/>");
    // Leading spaces are skipped and reading stops at the first character that is not a digit.
    // With no digits at all the result is 0, which is why x sorts first above.
    EXPECT_EQ(leadingNumber(QStringLiteral(" 12ab")), 12);
    EXPECT_EQ(leadingNumber(QStringLiteral("ab")), 0);
}

// The arguments are the kind, the user's answer, the status, the right answer and the teacher's
// remark.
TEST(AnswerFormTexts, TheAnswerCellOfEachLook) {
    const AnswerCellContent wrong =
        answerCellContent(QStringLiteral("single_choice"), {"2"}, QStringLiteral("wrong"), {"1"}, QString());
    EXPECT_FALSE(wrong.subjective);
    EXPECT_EQ(str(wrong.verdictImage), "Wrong");
    // The whole text is compared here, so this check fixes the order: the right answer first, a
    // rule, then the user's answer. Rows 1 and 2 show as B and C.
    EXPECT_EQ(str(wrong.html), "<font color='rgba(0,0,0,0.87)'>正确答案：</font><font color='#03c777'>B </font>"
                               "<hr/><font color='rgba(0,0,0,0.87)'>你的回答：C </font>");
    EXPECT_EQ(str(answerCellContent(QStringLiteral("fill"), {"a"}, QStringLiteral("partRight"), {"a", "b"}, {})
                      .verdictImage),
              "Partial");
    EXPECT_EQ(str(answerCellContent(QStringLiteral("fill"), {"a"}, QStringLiteral("right"), {"a"}, {}).verdictImage),
              "Right");
    const AnswerCellContent none =
        answerCellContent(QStringLiteral("determine"), {}, QStringLiteral("noAnswer"), {"1"}, QString());
    // An unanswered question still gets its line, with words for "not answered" in place of a
    // value.
    EXPECT_TRUE(str(none.html).find("你的回答：未作答") != std::string::npos);
    const AnswerCellContent essay =
        answerCellContent(QStringLiteral("essay"), {"x<y"}, QStringLiteral("none"), {"model"}, QString());
    // An essay with a model answer is left to the teacher, so it has no verdict picture and gets a
    // section for the remark.
    EXPECT_TRUE(essay.subjective);
    EXPECT_TRUE(essay.verdictImage.isEmpty());
    // An empty remark is replaced by words for "no comment", so the section is not left blank. The
    // user's x<y must arrive escaped.
    EXPECT_TRUE(str(essay.html).find("你的回答：x&lt;y </font><hr/><font color='rgba(0,0,0,0.87)'>老师评价：</font>"
                                     "<font color='#03c777'>没有评价</font>") != std::string::npos)
        << str(essay.html);
    EXPECT_TRUE(str(answerCellContent(QStringLiteral("essay"), {"x"}, {}, {"m"}, QStringLiteral("很好")).html)
                    .find("很好") != std::string::npos);
    // An essay without a model answer counts as objective.
    EXPECT_FALSE(answerCellContent(QStringLiteral("essay"), {"x"}, {}, {}, {}).subjective);
}

// The marker and its contents are replaced by the number with a space on each side, so
// neighbouring blanks have two spaces between them. Single brackets and a pair with nothing inside
// are not blanks and stay as they are.
TEST(AnswerFormText, BlanksAreNumberedFromTheFirst) {
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"A[[x]]B[[yy]]C", "A (1) B (2) C"},
        {"[x]", "[x]"},
        {"a[[]]b", "a[[]]b"},
        {"[[a]][[b]][[c]]", " (1)  (2)  (3) "},
        {"no blanks", "no blanks"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(numberBlanks(QString::fromUtf8(c.html))), c.text) << c.html;
}

TEST(AnswerFormText, PictureAddressesBecomeAbsolute) {
    const AddressCompleter school = [](const std::optional<QUrl>& url) -> std::optional<QUrl> {
        // The missing address has to be tested first, because reading the host of an empty
        // optional is undefined.
        if (!url || !url->host().isEmpty())
            return url;
        return QUrl(QStringLiteral("http://school.example/")).resolved(*url);
    };
    // Backslashes count as slashes, and a path that is already percent-encoded must not be encoded
    // again. The row with a full address also holds a blank, which shows that prepareText()
    // completes pictures and numbers blanks in one call.
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<img src=\"/files/a.png\">", "<img src=\"http://school.example/files/a.png\">"},
        {"<img src=\"\\files\\b.png\">", "<img src=\"http://school.example/files/b.png\">"},
        {"<img src=\"/files/%E5%9B%BE.png\">", "<img src=\"http://school.example/files/%E5%9B%BE.png\">"},
        {"<img src=\"http://cdn.example/c.png\"> and [[x]]", "<img src=\"http://cdn.example/c.png\"> and  (1) "},
        {"<p>no picture</p>", "<p>no picture</p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(prepareText(QString::fromUtf8(c.html), school)), c.text) << c.html;
    // The address is listed once but appears twice in the text, and both places must change. Its
    // space is encoded in the result.
    EXPECT_EQ(str(absolutePictureAddresses(QStringLiteral("x /a b.png y /a b.png"), {"/a b.png"}, school)),
              "x http://school.example/a%20b.png y http://school.example/a%20b.png");
}

// Runs on a temporary data root, because the test writes to the shared configuration.
class AnswerFormSchoolHost : public tltest::DataRootTest {};

// Called without a completer, prepareText() takes the host from the configured site data.
TEST_F(AnswerFormSchoolHost, TheAppsOwnCompletionUsesTheSchoolsHost) {
    auto site = std::make_shared<TLSiteData>();
    // The host ends in a slash and the picture path begins with one, yet the completed address
    // must have just one between them.
    site->host = QStringLiteral("http://127.0.0.1:9/");
    TLConfig::sharedConfig()->setSiteData(site);
    EXPECT_EQ(str(prepareText(QStringLiteral("<img src=\"\\pic\\p.png\">"))), "<img src=\"http://127.0.0.1:9/pic/p.png\">");
    // The configuration is shared by the whole process, so the site data is dropped before other
    // tests can see it.
    TLConfig::resetSharedConfig();
}

// The question number goes in front, the paragraph tags go, and blanks count from 1 whatever the
// question's number is.
TEST(AnswerFormText, TheStemIsNumberedWithoutParagraphs) {
    // Returns addresses untouched, so only the numbering and the removal of tags are under test.
    const AddressCompleter none = [](const std::optional<QUrl>& url) { return url; };
    EXPECT_EQ(str(numberedStem(3, QStringLiteral("<p>A[[x]]B</p>"), none)), "3. A (1) B");
}

}  // namespace
