/*
 * Tests the photo, notice, question and link cards shown inside chat bubbles, with pictures
 * fetched from a local server. A held reply keeps a request open until releaseHeld(), which lets a
 * test look at the placeholder before the picture can arrive. Loading goes on in background blocks
 * and ends in the event loop, so tests wait for a condition instead of a fixed time. The server is
 * shared by the suite, while replies, request records and the picture cache are reset for each
 * test.
 */
#include "ChatKit/QVBubbleMultiMediaView.h"
#include "ChatKit/QVBubbleNoticeView.h"
#include "ChatKit/QVBubblePhotoImageView.h"
#include "ChatKit/QVBubbleQuestionView.h"
#include "ChatKit/QVCacheManager.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/Animation.h"
#include "os/ui/Font.h"
#include "tests/ChatKit/bubble_test_support.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDataRoot.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The picture is 30 by 20 in a single colour, so a test can tell which reply was shown from one
// pixel, even after scaling and cropping.
demo::Reply thumbnailReply(const QColor& color, bool held) {
    demo::Reply reply;
    reply.body = tltest::pngOf(30, 20, color).toStdString();
    reply.contentType = "image/png";
    return held ? demo::Reply::held(reply) : reply;
}

class BubbleCards : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new tltest::DemoServer;
        ASSERT_GT(server->start(), 0);
    }
    static void TearDownTestSuite() {
        // Requests still held are let go before the server that holds them is deleted.
        server->releaseHeld();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        os::setAnimationsEnabled(false);
        // A picture left in the cache by an earlier test could be shown without a request, and the
        // waits on held replies would then fail.
        QVCacheManager::resetManager();
        server->clearReplies();
        // Request counts start from zero in each test, which the checks for no request at all
        // depend on.
        server->clearRequests();
    }
    void TearDown() override {
        // The order matters: a held reply would keep its background block running, so it is
        // released first, then the blocks finish, then their results are delivered, and only then
        // is the cache reset. Otherwise a late answer could reach the next test.
        server->releaseHeld();
        tltest::waitUntil([] { return os::backgroundBlocksInFlight() == 0; });
        tltest::settle();
        QVCacheManager::resetManager();
        // The switch is global, so it is turned back on for whatever runs after this test.
        os::setAnimationsEnabled(true);
    }

    static QString address(const char* path) { return server->urlString(QString::fromLatin1(path)); }
    // Goes by the picture's name, not its pixels, so it turns false as soon as any other picture
    // is set.
    static bool isPlaceholder(const QVBubblePhotoImageView& view) {
        return view.messagePhoto().name() == "placeholderImage";
    }
    // The colour in the middle of the shown thumbnail.
    static QColor shownColour(const QVBubblePhotoImageView& view) {
        const QImage& pixels = view.messagePhoto().pixels();
        return pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
    }

    // Static, so the lambdas passed to waitUntil can use it without capturing anything.
    static inline tltest::DemoServer* server = nullptr;
    // Lives from before SetUp until after TearDown, so it covers both cache resets.
    tltest::TempDataRoot root_;
};

TEST_F(BubbleCards, APhotoShowsThePlaceholderAndSpinsUntilItsThumbnailComes) {
    server->setReply("GET", "/thumbs/a.png", thumbnailReply(Qt::red, true));
    QVBubblePhotoImageView view(os::Rect(0, 0, 160, 80));
    view.configureMessagePhoto({}, address("thumbs/a.png"), address("origin/a.png"), QVBubbleMessageTypeReceiving);
    EXPECT_TRUE(isPlaceholder(view));
    ASSERT_TRUE(view.activityIndicatorView()->isAnimating());
    // Half of the 160 by 80 frame in each direction.
    EXPECT_EQ(view.activityIndicatorView()->center(), (os::Point{80, 40}));
    // Once the server holds the request, the load is known to have started; draining events
    // afterwards shows that nothing replaces the placeholder early.
    ASSERT_TRUE(tltest::waitUntil([] { return server->heldCount() == 1; }));
    tltest::drainEvents();
    EXPECT_TRUE(isPlaceholder(view));
    EXPECT_TRUE(view.activityIndicatorView()->isAnimating());

    server->releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return !isPlaceholder(view); }));
    // A square thumbnail of twice the view's width, cut from the middle.
    EXPECT_EQ(view.messagePhoto().pixels().size(), QSize(320, 320));
    EXPECT_EQ(shownColour(view), QColor(Qt::red));
    EXPECT_FALSE(view.activityIndicatorView()->isAnimating());
    EXPECT_TRUE(view.activityIndicatorView()->hidden());
    // The view was given the full picture's address as well, but showing the thumbnail must not
    // fetch it.
    EXPECT_EQ(server->requestsTo("GET", "/origin/a.png").size(), 0u);
}

// The view is pointed at a second address while the first is still loading, as happens when a cell
// is reused. The old reply is sent at once and the new one held, so the stale answer is sure to
// come first.
TEST_F(BubbleCards, AnAnswerForAnotherAddressChangesNothing) {
    server->setReply("GET", "/thumbs/old.png", thumbnailReply(Qt::red, false));
    server->setReply("GET", "/thumbs/new.png", thumbnailReply(Qt::blue, true));
    QVBubblePhotoImageView view(os::Rect(0, 0, 100, 100));
    view.configureMessagePhoto({}, address("thumbs/old.png"), {}, QVBubbleMessageTypeSending);
    view.configureMessagePhoto({}, address("thumbs/new.png"), {}, QVBubbleMessageTypeSending);
    ASSERT_TRUE(tltest::waitUntil([] {
        return server->requestsTo("GET", "/thumbs/old.png").size() == 1 && server->heldCount() == 1;
    }));
    // The old answer has been filed in the cache and handed to the view.
    ASSERT_TRUE(tltest::waitUntil([] {
        return QVCacheManager::manager()->existsDataForURL(QUrl(address("thumbs/old.png"))) &&
               os::backgroundBlocksInFlight() == 0;
    }));
    // Runs anything the old load queued for the view; without this the checks below could pass
    // before the stale answer was handled.
    tltest::drainEvents();
    EXPECT_TRUE(isPlaceholder(view));
    EXPECT_TRUE(view.activityIndicatorView()->isAnimating());

    server->releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return !isPlaceholder(view); }));
    // Red here would mean that the old picture had been taken after all.
    EXPECT_EQ(shownColour(view), QColor(Qt::blue));
}

// The thumbnail's size is derived from the view's width, so with no frame there is nothing to
// scale to. The loaded picture is kept, and the spinner goes on, until a frame is set.
TEST_F(BubbleCards, APictureForAViewWithoutASizeWaitsForItsFirstFrame) {
    server->setReply("GET", "/thumbs/late.png", thumbnailReply(Qt::green, false));
    QVBubblePhotoImageView view;
    view.configureMessagePhoto({}, address("thumbs/late.png"), {}, QVBubbleMessageTypeSending);
    ASSERT_TRUE(tltest::waitUntil([&] { return view.hasWaitingPicture(); }));
    EXPECT_TRUE(isPlaceholder(view));
    EXPECT_TRUE(view.activityIndicatorView()->isAnimating());

    view.setFrame(os::Rect(0, 0, 50, 160));
    // Setting the frame takes the waiting picture at once, but the finished thumbnail arrives
    // later, hence the wait that follows.
    EXPECT_FALSE(view.hasWaitingPicture());
    EXPECT_EQ(view.activityIndicatorView()->center(), (os::Point{25, 80}));
    ASSERT_TRUE(tltest::waitUntil([&] { return !isPlaceholder(view); }));
    // Twice the width of 50, as a square; the height of 160 plays no part.
    EXPECT_EQ(view.messagePhoto().pixels().size(), QSize(100, 100));
    EXPECT_EQ(shownColour(view), QColor(Qt::green));
}

// Covers two moments of destruction: one view has its request still open, the other already holds
// a loaded picture but has no size. Neither may be touched when results come in later.
TEST_F(BubbleCards, AViewDestroyedFirstDropsItsPictureAndOtherLoadsGoOn) {
    server->setReply("GET", "/thumbs/gone.png", thumbnailReply(Qt::red, true));
    server->setReply("GET", "/thumbs/waiting.png", thumbnailReply(Qt::red, false));
    server->setReply("GET", "/thumbs/next.png", thumbnailReply(Qt::blue, false));
    auto* gone = new QVBubblePhotoImageView(os::Rect(0, 0, 100, 100));
    gone->configureMessagePhoto({}, address("thumbs/gone.png"), {}, QVBubbleMessageTypeSending);
    auto* waiting = new QVBubblePhotoImageView();
    waiting->configureMessagePhoto({}, address("thumbs/waiting.png"), {}, QVBubbleMessageTypeSending);
    ASSERT_TRUE(tltest::waitUntil([&] { return server->heldCount() == 1 && waiting->hasWaitingPicture(); }));
    delete gone;
    delete waiting;
    // The answer for the first view comes only now, after that view is gone.
    server->releaseHeld();

    QVBubblePhotoImageView next(os::Rect(0, 0, 60, 60));
    next.configureMessagePhoto({}, address("thumbs/next.png"), {}, QVBubbleMessageTypeReceiving);
    ASSERT_TRUE(tltest::waitUntil([&] { return !isPlaceholder(next); }));
    EXPECT_EQ(shownColour(next), QColor(Qt::blue));
    // The abandoned load must also run to its end and not stay in flight.
    EXPECT_TRUE(tltest::waitUntil([] { return os::backgroundBlocksInFlight() == 0; }));
}

TEST_F(BubbleCards, ALocalPictureNeedsNoLoad) {
    QVBubblePhotoImageView view(os::Rect(0, 0, 140, 140));
    const os::Image local = bubbletest::solid(Qt::yellow, 10, 10);
    view.configureMessagePhoto(local, {}, {}, QVBubbleMessageTypeSending);
    EXPECT_EQ(view.messagePhoto(), local);
    // Gives a wrongly started load time to reach the server before the requests are counted.
    tltest::settle();
    EXPECT_EQ(server->requestCount(), 0u);
}

// The photo's drawn tail: on the left edge for a received photo, on the
// right for a sent one, between y 22 and 30.
TEST_F(BubbleCards, ThePhotoTailIsDrawnOnTheSidesEdge) {
    const QColor grey = QColor::fromRgbF(246 / 255.0, 246 / 255.0, 246 / 255.0);
    // Each channel may differ by up to 7. Red and the grey background stay far apart under this
    // rule, since their green values are 0 and 246.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
    };
    for (QVBubbleMessageType side : {QVBubbleMessageTypeReceiving, QVBubbleMessageTypeSending}) {
        QVBubblePhotoImageView view(os::Rect(0, 0, 160, 80));
        view.configureMessagePhoto(bubbletest::solid(Qt::red, 4, 4), {}, {}, side);
        const QImage picture = view.snapshot(1);
        // The two columns mirror each other across the 160 pixel wide picture: 5 from the left,
        // and 159 - 5 = 154 from the right.
        const int tailX = side == QVBubbleMessageTypeReceiving ? 5 : 154;
        const int otherX = side == QVBubbleMessageTypeReceiving ? 154 : 5;
        for (int y : {25, 26, 27})
            EXPECT_TRUE(near(picture.pixelColor(tailX, y), Qt::red)) << "side " << side << " y " << y;
        // Rows above and below the tail in the same column must be background, which shows that
        // the photo's body does not reach this far out.
        for (int y : {18, 34, 60})
            EXPECT_TRUE(near(picture.pixelColor(tailX, y), grey)) << "side " << side << " y " << y;
        EXPECT_TRUE(near(picture.pixelColor(otherX, 26), grey)) << "side " << side;
        // Beyond the tip, at the very edge, is the background again.
        EXPECT_TRUE(near(picture.pixelColor(side == QVBubbleMessageTypeReceiving ? 0 : 159, 26), grey));
        EXPECT_TRUE(near(picture.pixelColor(80, 40), Qt::red));
        // Rows 4 and 76 lie near the top and bottom of the 80 high view, where the photo leaves a
        // margin.
        EXPECT_TRUE(near(picture.pixelColor(80, 4), grey));
        EXPECT_TRUE(near(picture.pixelColor(80, 76), grey));
    }
}

TEST_F(BubbleCards, ANoticeIsTheScreenLessTwentyEightByItsContentPlusOneHundred) {
    // The width is 375 - 28 = 347. The height is 40.6 + 100 = 140.6 with the fraction dropped,
    // giving 140.
    EXPECT_EQ(QVBubbleNoticeView::sizeForContentHeight(40.6, 375), (os::Size{347, 140}));
    const QString content = QStringLiteral("本周五下午三点在报告厅举行期中考试动员会，请全体同学准时参加，"
                                           "并携带学生证和笔记本，迟到的同学请从后门进入。");
    const QVBubbleNoticeView card;
    // The text wraps at 375 - 44 = 331, narrower than the card itself.
    const double own = bubbletest::measured(content, card.messageContent()->font(), 375 - 44).height;
    const os::Size size = QVBubbleNoticeView::calculateViewSizeWithContent(content, 375);
    EXPECT_EQ(size.width, 347);
    // The measured height is already rounded up, so the true one can be up to a point less, and
    // the card drops its fraction. For a measured 61, heights of 160 and 161 are both accepted.
    EXPECT_GE(size.height, std::floor(own - 1) + 100);
    EXPECT_LE(size.height, own + 100);
}

TEST_F(BubbleCards, OnlyTheAppendedOpenWordsAreOrange) {
    QVBubbleNoticeView card(os::Rect(0, 0, 347, 120));
    card.configureMessageTitle("期中考试", "请点击进入报名页", {{"url", "http://x/"}}, QVBubbleMessageTypeReceiving);
    const os::AttributedString text = card.messageContent()->attributedText();
    EXPECT_EQ(text.string(), QStringLiteral("请点击进入报名页 点击进入"));
    const QColor orange = QColor::fromRgbF(1.0, 114 / 255.0, 0);
    // The content contains the same words itself, starting at index 1, so the search runs from the
    // end. The appended ones start at 9, after eight characters and a space, and the space is not
    // orange.
    const int appended = int(text.string().lastIndexOf(QStringLiteral("点击进入")));
    for (int i = 0; i < text.length(); ++i) {
        const bool isAppended = i >= appended;
        EXPECT_EQ(text.attributesAt(i).foregroundColor == orange, isAppended) << i;
    }
    // Outside the appended words the text must carry the label's own colour and font.
    EXPECT_EQ(text.attributesAt(0).foregroundColor, card.messageContent()->textColor());
    EXPECT_EQ(text.attributesAt(0).font, card.messageContent()->font());
    EXPECT_EQ(card.messageTitle()->text(), "期中考试");
    card.layoutIfNeeded();
    EXPECT_EQ(card.view()->frame(), os::Rect(0, 0, 347, 120));
}

// The third argument picks the icon: 0 gives the question picture and 1 the topic picture. The
// side sets the left margin, 20 when received and 15 when sent, and the same card is configured
// twice to show that both change on reuse.
TEST_F(BubbleCards, QuestionCardsShowTheirTypeAndStartPastTheTail) {
    std::unique_ptr<QVBubbleQuestionView> card(QVBubbleQuestionView::createQVBubbleQuestionView());
    card->configureMessageTitle("Why is the sky blue?", "Scattering", 0, QVBubbleMessageTypeReceiving);
    EXPECT_EQ(card->typeImageView()->image().name(), "ChatViewQuestion");
    card->setFrame(os::Rect(0, 8, 255, 80));
    EXPECT_EQ(card->leftLayout(), 20);
    EXPECT_EQ(card->typeImageView()->frame().x(), 20);
    EXPECT_EQ(card->titleLabel()->text(), "Why is the sky blue?");
    EXPECT_EQ(card->summaryLabel()->text(), "Scattering");
    EXPECT_EQ(card->titleLabel()->frame().width(), 255 - 90);

    card->configureMessageTitle("A topic", "About it", 1, QVBubbleMessageTypeSending);
    EXPECT_EQ(card->typeImageView()->image().name(), "ChatViewTopic");
    // The frame is set again after the side changed, so the positions below belong to the new
    // configuration.
    card->setFrame(os::Rect(0, 8, 255, 80));
    EXPECT_EQ(card->leftLayout(), 15);
    EXPECT_EQ(card->typeImageView()->frame().x(), 15);
    EXPECT_LT(card->titleLabel()->frame().maxX(), 255);
}

TEST_F(BubbleCards, ALinkCardIsLaidOutPastTheTailOfAReceivedBubble) {
    QVBubbleMultiMediaView card;
    card.configureMessageTitle("Course page", "Everything about the course", {}, "http://s/",
                               QVBubbleMessageTypeReceiving);
    EXPECT_EQ(card.messageImage()->image().name(), "placeholderImage");
    card.setFrame(os::Rect(0, 0, 294, 116));
    // Title and picture start at 23. The summary starts at 23 + 46 + 15 = 84, past the picture and
    // a gap, and ends at 84 + 195 = 279.
    EXPECT_EQ(card.messageTitle()->frame(), os::Rect(23, 15, 259, 46));
    EXPECT_EQ(card.messageImage()->frame(), os::Rect(23, 61, 46, 46));
    EXPECT_EQ(card.messageSummary()->frame(), os::Rect(84, 61, 195, 46));
    EXPECT_EQ(card.messageTitle()->numberOfLines(), 2);
    EXPECT_EQ(card.messageSummary()->numberOfLines(), 4);

    card.configureMessageTitle("Course page", "", {}, "", QVBubbleMessageTypeSending);
    card.setFrame(os::Rect(0, 0, 294, 116));
    // For a sent card the content moves 8 to the left. The title keeps its width of 259, while the
    // summary starts at 76 and widens to 203, so that it still ends at 279.
    EXPECT_EQ(card.messageTitle()->frame(), os::Rect(15, 15, 259, 46));
    EXPECT_EQ(card.messageSummary()->frame(), os::Rect(76, 61, 203, 46));
}

TEST_F(BubbleCards, ALinkCardLoadsItsPictureOverThePlaceholder) {
    server->setReply("GET", "/cards/pic.png", thumbnailReply(Qt::magenta, true));
    QVBubbleMultiMediaView card(os::Rect(0, 0, 255, 116));
    card.configureMessageTitle("t", "s", address("cards/pic.png"), {}, QVBubbleMessageTypeSending);
    EXPECT_EQ(card.messageImage()->image().name(), "placeholderImage");
    ASSERT_TRUE(tltest::waitUntil([] { return server->heldCount() == 1; }));
    server->releaseHeld();
    // A loaded picture has no name, unlike the placeholder, so an empty name marks its arrival.
    ASSERT_TRUE(tltest::waitUntil([&] { return card.messageImage()->image().name().isEmpty(); }));
    EXPECT_EQ(card.messageImage()->image().pixels().pixelColor(1, 1), QColor(Qt::magenta));
}

}  // namespace
