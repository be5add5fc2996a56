/*
 * Checks the step from XML text to the model objects used by the live and recorded sides. Some
 * tests send a parse operation through a background queue and inspect it in the completion on the
 * main thread; others call main() directly and read the result, the error or the log lines as soon
 * as it returns. The element tree parser is covered too: it hands over its root through a
 * callback. Throughout, the tests keep null apart from empty, since the models use null for a
 * value that was not there.
 */
#include "halvic/sdk/kit/BackgroundParse.h"
#include "halvic/sdk/live/doc/HVPDocPage.h"
#include "halvic/sdk/live/vote/HVPInvestigation.h"
#include "halvic/sdk/vod/XmlPharse.h"
#include "halvic/sdk/vod/doc/HVVodDocPage.h"

#include "os/foundation/Dispatch.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Runs the operation on a serial queue and blocks until its completion has been called. The
// lambdas capture locals by reference, which holds only because the wait comes before the return.
template <class Op>
void runAndWait(const std::shared_ptr<Op>& op, std::function<void(const Op&)> completion)
{
    auto queue = os::makeSerialQueue(QStringLiteral("hvkit.test"));
    bool done = false;
    hvkit::runInBackground<Op>(*queue, op, [&](const Op& finished) {
        EXPECT_TRUE(os::isMainThread());
        completion(finished);
        done = true;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return done; }));
}

// Pages wider or taller than 32767 units keep their size.
TEST(SdkModels, PageSizesKeepThirtyTwoBits)
{
    HVPDocPage live;
    // In a signed 16-bit field, 40000 would turn into -25536 and 70000 into 4464.
    live.pageWidth = 40000;
    live.pageHeight = 70000;
    EXPECT_EQ(live.pageWidth, 40000);
    EXPECT_EQ(live.pageHeight, 70000);
    HVVodDocPage recorded;
    recorded.pageWidth = 40000;
    EXPECT_EQ(recorded.pageWidth, 40000);
    EXPECT_TRUE(live.annos.isEmpty());
    EXPECT_EQ(live.pageID, 0u);
}

TEST(SdkModels, LiveAnnotationsArriveOnMainAsTheirClasses)
{
    // One command for each class to be told apart, in the order of the checks below. Type and
    // style together pick the class, so several types occur here with the attributes that matter
    // to them.
    auto op = std::make_shared<AnnoXMLParseOperation>(QByteArray(
        "<module><command type=\"2\" id=\"1\" linesize=\"3\" color=\"#ff0000,0\"><p>1,2</p><p>3,4</p></command>"
        "<command type=\"6\" id=\"2\" color=\"#00ff00,0\"><p>10,20</p><ep>5,30</ep></command>"
        "<command type=\"4\" id=\"3\" fontsize=\"20\" color=\"#0000ff,1\"><p>1,1</p> 你好 </command>"
        "<command type=\"4\" id=\"4\" color=\"#0000ff,1\">x</command>"
        "<command type=\"8\" id=\"5\" style=\"1\" color=\"#000000,1\"><p>0,0</p><ep>9,9</ep></command>"
        "<command type=\"9\" id=\"6\" style=\"1\"><p>7,7</p></command>"
        "<command type=\"3\" id=\"7\" removed=\"1\"/>"
        "<command type=\"10\" id=\"8\" flag=\"end\" color=\"#000000,1\"/></module>"));
    runAndWait<AnnoXMLParseOperation>(op, [](const AnnoXMLParseOperation& done) {
        ASSERT_TRUE(done.resultAnnoArray());
        const hvkit::AnnoList& a = *done.resultAnnoArray();
        ASSERT_EQ(a.size(), 8);
        auto pen = std::dynamic_pointer_cast<HVPAnnoFreePen>(a[0]);
        ASSERT_TRUE(pen);
        // The Ex class must be ruled out separately, since the cast above would also succeed for a
        // class derived from HVPAnnoFreePen.
        EXPECT_FALSE(std::dynamic_pointer_cast<HVPAnnoFreePenEx>(a[0]));
        EXPECT_EQ(pen->type, 2);
        EXPECT_EQ(pen->lineSize, 3);
        EXPECT_EQ(pen->points, (QList<QPointF>{{1, 2}, {3, 4}}));
        // The ",0" after the colour makes the pen half transparent. The rectangle below has the
        // same suffix and stays opaque.
        EXPECT_EQ(*pen->lineColor, QColor::fromRgbF(1, 0, 0, 0.5));
        auto rect = std::dynamic_pointer_cast<HVPAnnoRect>(a[1]);
        ASSERT_TRUE(rect);
        // Width and height are end minus start, 5 - 10 = -5 and 30 - 20 = 10; the rectangle is not
        // normalised, so code using it must expect negative sizes.
        EXPECT_EQ(rect->rect, QRectF(10, 20, -5, 10));
        EXPECT_EQ(*rect->lineColor, QColor::fromRgbF(0, 1, 0, 1));
        auto text = std::dynamic_pointer_cast<HVPAnnoText>(a[2]);
        ASSERT_TRUE(text);
        // The text follows the point in the command and is trimmed of the spaces around it.
        EXPECT_EQ(text->text, QStringLiteral("你好"));
        EXPECT_EQ(text->fontSize, 20);
        auto bare = std::dynamic_pointer_cast<HVPAnnoText>(a[3]);
        ASSERT_TRUE(bare);
        // This command has the text "x" but no point, and its text stays null.
        EXPECT_TRUE(bare->text.isNull());
        auto line = std::dynamic_pointer_cast<HVPAnnoLineEx>(a[4]);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->endPoint, QPointF(9, 9));
        EXPECT_EQ(line->lineType, 1);
        auto pointer = std::dynamic_pointer_cast<HVPAnnoPointEx>(a[5]);
        ASSERT_TRUE(pointer);
        EXPECT_EQ(pointer->point, QPointF(7, 7));
        auto cleaner = std::dynamic_pointer_cast<HVPAnnoCleaner>(a[6]);
        ASSERT_TRUE(cleaner);
        EXPECT_EQ(cleaner->removedAnnoID, 1);
        auto steps = std::dynamic_pointer_cast<HVPAnnoFreePenEx>(a[7]);
        ASSERT_TRUE(steps);
        // The flag "end" becomes step type 3.
        EXPECT_EQ(steps->stepType, 3);
        EXPECT_EQ(steps->annoID, 8);
    });
}

TEST(SdkModels, EmptyTextStaysEmptyNotNone)
{
    // The text stands before the point and is dropped, which leaves an empty string. Null is kept
    // for a command without any point, as in the live test above.
    VodAnnoXMLParseOperation op(QByteArray("<command type=\"4\" id=\"1\" color=\"#000000,1\">before<p>1,2</p></command>"));
    op.main();
    ASSERT_TRUE(op.resultAnnoArray());
    ASSERT_EQ(op.resultAnnoArray()->size(), 1);
    auto text = std::dynamic_pointer_cast<HVVodAnnoText>(op.resultAnnoArray()->at(0));
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->text.isNull());
    EXPECT_TRUE(text->text.isEmpty());
}

TEST(SdkModels, NotesAreLoggedInEachSidesForm)
{
    tltest::LogCapture capture;
    // Two faults in one command: the colour lacks its ",0" or ",1" part, which is noted when the
    // element starts, and the point has three numbers, noted when it ends. The recorded command
    // has only the colour fault.
    AnnoXMLParseOperation live(QByteArray("<command type=\"6\" id=\"1\" color=\"#ff0000\"><p>1,2,3</p></command>"));
    live.main();
    VodAnnoXMLParseOperation recorded(QByteArray("<command type=\"6\" id=\"1\" color=\"#ff0000\"/>"));
    recorded.main();
    const QStringList lines = capture.captured();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("HalvicKit: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("HalvicKit: -[AnnoXMLParseOperation parser:didStartElement:] [Line ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("HalvicKit: -[AnnoXMLParseOperation parser:didEndElement:] [Line ")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] 颜色取值错误"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] 解析坐标点出错"))) << lines[1].toStdString();
    // The recorded side logs the bare message, without the prefix, method and line that the live
    // side adds.
    EXPECT_EQ(lines[2], QStringLiteral("颜色取值错误"));
}

TEST(SdkModels, ErrorsReachTheHandlerAndCancelledRunsLeaveNoResult)
{
    std::optional<os::Error> seen;
    // The input breaks off inside the second command, so the handler gets an error while the first
    // command remains in the result.
    VodAnnoXMLParseOperation cut(QByteArray("<module><command type=\"9\" id=\"1\"><p>1,1</p></command><command"));
    cut.setErrorHandler([&](const os::Error& e) { seen = e; });
    cut.main();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->domain(), hvkit::kXmlErrorDomain);
    ASSERT_TRUE(cut.resultAnnoArray());
    EXPECT_EQ(cut.resultAnnoArray()->size(), 1);

    AnnoXMLParseOperation cancelled(QByteArray("<command type=\"9\" id=\"1\"/>"));
    // Cancelling before main() leaves no result at all, which is different from an empty list.
    cancelled.cancel();
    cancelled.main();
    EXPECT_FALSE(cancelled.resultAnnoArray());
    EXPECT_EQ(AnnoXMLParseOperation::elementsToParse(), (QStringList{"p", "ep"}));
    // Passing false gives the same half transparency as ",0" on a live pen.
    EXPECT_EQ(AnnoXMLParseOperation::colorFromHexString("#ff0000", false), QColor::fromRgbF(1, 0, 0, 0.5));
}

TEST(SdkModels, VotesArriveOnMain)
{
    auto op = std::make_shared<VoteXMLParseOperation>(QByteArray(
        "<module siteid=\"s\" confid=\"c\" live=\"1\" ver=\"3\"><command id=\"v1\" skip=\"false\" type=\"publish\">"
        "<subject>Title</subject><question id=\"q\" type=\"multi\" total=\"4\"><subject>Q</subject>"
        "<item id=\"a\" correct=\"true\" total=\"3\">A</item><item id=\"b\">B</item></question></command></module>"));
    int errors = 0;
    op->setErrorHandler([&](const os::Error&) { ++errors; });
    runAndWait<VoteXMLParseOperation>(op, [](const VoteXMLParseOperation& done) {
        ASSERT_TRUE(done.resultInvestigations());
        ASSERT_EQ(done.resultInvestigations()->size(), 1);
        const HVPInvestigation& v = *done.resultInvestigations()->at(0);
        EXPECT_EQ(v.siteID, QStringLiteral("s"));
        EXPECT_TRUE(v.userID.isNull());
        EXPECT_EQ(v.ID, QStringLiteral("v1"));
        EXPECT_EQ(v.theme, QStringLiteral("Title"));
        // The attribute is skip="false": a vote that may not be skipped is a forced one.
        EXPECT_TRUE(v.isForce);
        // The type "publish" refers to the results, so isPublished stays false.
        EXPECT_TRUE(v.isResultPublished);
        EXPECT_FALSE(v.isPublished);
        ASSERT_EQ(v.questions.size(), 1);
        EXPECT_EQ(v.questions[0]->questionType, 1u);
        EXPECT_TRUE(v.questions[0]->essayAnswer.isNull());
        ASSERT_EQ(v.questions[0]->options.size(), 2);
        EXPECT_EQ(v.questions[0]->options[0]->content, QStringLiteral("A"));
        EXPECT_TRUE(v.questions[0]->options[0]->isCorrectItem);
        EXPECT_FALSE(v.questions[0]->options[0]->isSelected);
        // Item b has no total attribute, and its count falls back to 0.
        EXPECT_EQ(v.questions[0]->options[1]->totalSumOfUsers, 0u);
    });
    EXPECT_EQ(errors, 0);
}

TEST(SdkModels, ElementTreeCallsBackWithTheRoot)
{
    XmlPharse parser;
    std::shared_ptr<XMLElement> root;
    // A false return means there was no error. The callback has already run by the time the call
    // returns, so root can be checked at once.
    EXPECT_FALSE(parser.pharseXml(QStringLiteral("<a x=\"1\"><b>fish &amp; chips</b><b/></a>"),
                                  [&](std::shared_ptr<XMLElement> r) { root = std::move(r); }));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, QStringLiteral("a"));
    EXPECT_EQ(root->attributes.value(QStringLiteral("x")), QStringLiteral("1"));
    ASSERT_EQ(root->subElements.size(), 2);
    EXPECT_EQ(root->subElements[0]->text, QStringLiteral("fish & chips"));
    EXPECT_TRUE(root->subElements[1]->text.isNull());
    // The link to the parent is weak; a strong one would form a cycle with subElements and keep
    // the tree from being freed.
    EXPECT_EQ(root->subElements[1]->parent.lock(), root);
    EXPECT_TRUE(root->parent.expired());

    bool called = false;
    XmlPharse rejected;
    // The closing tag does not match the open b, so the call returns an error, skips the callback
    // and keeps no root.
    EXPECT_TRUE(rejected.pharseXml(QStringLiteral("<a><b></a>"), [&](std::shared_ptr<XMLElement>) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(rejected.rootElement());
}

}  // namespace
