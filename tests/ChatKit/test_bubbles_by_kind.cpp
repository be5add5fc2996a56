/*
 * Builds real bubbles for messages of each kind and checks which views show, where they lie and
 * how they react when the message changes. A bubble is created, configured with a message and laid
 * out, and its frames are then compared with numbers that follow from the computed area.
 * Configuring also installs handlers on the message, so later changes to its loading or failure
 * state reach the bubble directly; reuse and destruction have to detach them again. The fixture
 * turns animations off and clears the shared table style around each test.
 */
#include "ChatKit/QVBubbleMultiMediaView.h"
#include "ChatKit/QVBubbleNoticeView.h"
#include "ChatKit/QVBubblePhotoImageView.h"
#include "ChatKit/QVBubbleQuestionView.h"
#include "ChatKit/QVConfigurationHelper.h"
#include "ChatKit/QVMessageBubbleFactory.h"
#include "ChatKit/QVMessageBubbleView.h"
#include "os/ui/Animation.h"
#include "tests/ChatKit/bubble_test_support.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using bubbletest::received;

// The appearance object and the animation switch are global, so both are put back after each test.
// The clock and data root are members and therefore exist before SetUp and outlast TearDown.
class BubblesByKind : public ::testing::Test {
protected:
    void SetUp() override {
        os::setAnimationsEnabled(false);
        // A style left by another test would replace the computed bubble image names that the
        // tests expect.
        QVConfigurationHelper::appearance()->setupMessageTableStyle(std::nullopt);
    }
    void TearDown() override {
        QVConfigurationHelper::appearance()->setupMessageTableStyle(std::nullopt);
        os::setAnimationsEnabled(true);
    }

    // A bubble as wide as the phone's cell content, laid out for `message`.
    std::unique_ptr<QVMessageBubbleView> bubbleFor(const QVMessagePtr& message) {
        // The width of 300 is the reference for the expected frames: a sent bubble ends at x =
        // 300, and a received one starts at 0.
        auto bubble = std::make_unique<QVMessageBubbleView>(os::Rect(0, 0, 300, 200), message);
        bubble->configureCellWithMessage(message);
        // Frames are read straight after this call, so layout has to run now instead of waiting
        // for a later pass.
        bubble->layoutIfNeeded();
        return bubble;
    }

    tltest::ManualClockScope clock_;
    tltest::TempDataRoot root_;
};

// The content views a kind shows; every other one is hidden.
struct KindCase {
    const char* name;
    // A function rather than a finished message, so that each side starts from a fresh record
    // without the side, read state or handlers of the one before.
    std::function<QVMessagePtr()> make;
    // Holds keys of contentViews(). A misspelt key would match no view, and the view it was meant
    // for would then be reported as unexpectedly visible.
    std::vector<const char*> shown;
    const char* bubbleImage;  // the factory's name for the side, or empty when the background is hidden
    friend void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }
};

// A view added to the bubble needs an entry here, or the tests that go through this map will not
// notice it being shown for the wrong kind.
std::map<std::string, os::View*> contentViews(const QVMessageBubbleView& b) {
    return {{"text", b.displayTextView()},         {"bubble", b.bubbleImageView()},
            {"photo", b.bubblePhotoImageView()},   {"play", b.videoPlayImageView()},
            {"location", b.geolocationsLabel()},   {"emotion", b.emotionImageView()},
            {"voice", b.animationVoiceImageView()}, {"length", b.voiceDurationLabel()},
            {"dot", b.voiceUnreadDotImageView()},  {"link", b.bubbleMultiMediaView()},
            {"notice", b.bubbleNoticeView()},      {"question", b.bubbleQuestionView()},
            {"failed", b.failImageView()},         {"indicator", b.indicatorView()}};
}

// Shown for the eye: the view and every superview up to the bubble.
bool visibleIn(const os::View* view, const os::View* bubble) {
    // A child of a hidden view counts as hidden although its own flag is clear. The bubble's own
    // flag is not looked at, and a null view counts as not visible.
    for (const os::View* v = view; v && v != bubble; v = v->superview()) {
        if (v->hidden())
            return false;
    }
    return view != nullptr;
}

// Joins the fixture with the parameter interface, so the parameterized test gets the same set-up
// and bubbleFor() as the plain ones.
class KindsOnBothSides : public BubblesByKind, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindsOnBothSides, ShowTheirOwnViewsOnly) {
    for (QVBubbleMessageType side : {QVBubbleMessageTypeSending, QVBubbleMessageTypeReceiving}) {
        QVMessagePtr message = GetParam().make();
        message->setBubbleMessageType(side);
        // An unread received voice would show its dot, which the expected list for voices leaves
        // out.
        message->setIsRead(true);
        auto bubble = bubbleFor(message);
        for (const auto& [name, view] : contentViews(*bubble)) {
            // The failure sign and the indicator are in no list, so they have to stay hidden for a
            // message that is neither loading nor failed.
            const bool expected = std::find_if(GetParam().shown.begin(), GetParam().shown.end(), [&](const char* n) {
                                      return name == n;
                                  }) != GetParam().shown.end();
            EXPECT_EQ(visibleIn(view, bubble.get()), expected) << name << " on side " << side;
        }
        if (*GetParam().bubbleImage) {
            const QString suffix = side == QVBubbleMessageTypeSending ? "_Sending" : "_Receiving";
            // The name is put together from three parts, for example "weChatBubble" + "_Sending" +
            // "_Solid" for a sent text.
            EXPECT_EQ(bubble->bubbleImageView()->image().name(),
                      QString("weChatBubble") + suffix + GetParam().bubbleImage);
            EXPECT_TRUE(bubble->bubbleImageView()->image().isResizable());
            EXPECT_EQ(bubble->bubbleImageView()->frame(), bubble->bubbleFrame());
        }
    }
}

// Tag lines are left out because they have no area to fill; they are covered by a test of their
// own below.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, KindsOnBothSides,
    testing::Values(
        KindCase{"Text", [] { return QVMessage::initWithText("hello", "Ann", bubbletest::kSentAt); }, {"text", "bubble"}, "_Solid"},
        KindCase{"Photo",
                 [] { return QVMessage::initWithPhoto(bubbletest::solid(Qt::red, 40, 20), "", "", "", bubbletest::kSentAt); },
                 {"photo"},
                 ""},
        KindCase{"Video",
                 [] {
                     return QVMessage::initWithVideoConverPhoto(bubbletest::solid(Qt::red, 40, 20), "/v.mp4", "", "",
                                                                bubbletest::kSentAt);
                 },
                 {"photo", "play"},
                 ""},
        KindCase{"Voice", [] { return QVMessage::initWithVoicePath("/a.mp3", "", "7", "", bubbletest::kSentAt); },
                 {"bubble", "voice", "length"}, "_Solid"},
        KindCase{"Emotion", [] { return QVMessage::initWithEmotionPath("/missing.gif", "", bubbletest::kSentAt); }, {"emotion"}, ""},
        KindCase{"Location",
                 [] { return QVMessage::initWithLocalPositionPhoto({}, "Main Street 1", std::nullopt, "", bubbletest::kSentAt); },
                 {"photo", "location"},
                 ""},
        KindCase{"LinkCard", [] { return QVMessage::initWithTitle("Title", "Summary", "", "http://s/", "", bubbletest::kSentAt); },
                 {"bubble", "link"}, "_AppNode"},
        KindCase{"Notice",
                 [] { return QVMessage::initWithNoticeTitle("Notice", "Come to class", {}, "", bubbletest::kSentAt); },
                 {"notice"},
                 ""},
        KindCase{"Question", [] { return QVMessage::initWithQuestionTitle("Why?", "Because", 0, "", bubbletest::kSentAt); },
                 {"bubble", "question"}, "_AppNode"}));

TEST_F(BubblesByKind, TheTableStyleNamesReplaceTheComputedBubbleForEveryKind) {
    QVConfigurationHelper::appearance()->setupMessageTableStyle(QVariantMap{
        {QVConfigurationHelper::kMessageTableSendingSolidImageNameKey, "weChatBubble_Sending_AppNode"},
        {QVConfigurationHelper::kMessageTableReceivingSolidImageNameKey, "weChatBubble_Receiving"}});
    // A question would otherwise use an "_AppNode" image and the other two a "_Solid" one, so
    // these three cover both computed endings.
    for (QVMessageMediaType kind : {QVMessageMediaTypeText, QVMessageMediaTypeVoice, QVMessageMediaTypeQuestion}) {
        EXPECT_EQ(QVMessageBubbleFactory::bubbleImageNameForType(QVBubbleMessageTypeSending, 0, kind),
                  "weChatBubble_Sending_AppNode");
        EXPECT_EQ(QVMessageBubbleFactory::bubbleImageViewForType(QVBubbleMessageTypeReceiving, 0, kind).name(),
                  "weChatBubble_Receiving");
    }
    QVConfigurationHelper::appearance()->setupMessageTableStyle(std::nullopt);
    // With the style cleared the names are computed again. An emotion gets the plain name without
    // an ending, even though its background is hidden in the bubble.
    EXPECT_EQ(QVMessageBubbleFactory::bubbleImageNameForType(QVBubbleMessageTypeSending, 0, QVMessageMediaTypeEmotion),
              "weChatBubble_Sending");
    // For a text, a second argument of 1 gives an empty name, while 0 gives a usable one.
    EXPECT_EQ(QVMessageBubbleFactory::bubbleImageNameForType(QVBubbleMessageTypeSending, 1, QVMessageMediaTypeText), "");
    const os::Image image =
        QVMessageBubbleFactory::bubbleImageViewForType(QVBubbleMessageTypeSending, 0, QVMessageMediaTypeText);
    EXPECT_EQ(image.capInsets(), (os::EdgeInsets{30, 28, 85, 28}));
    EXPECT_EQ(image.resizingMode(), os::Image::ResizingMode::Stretch);
}

TEST_F(BubblesByKind, ASentTextIsCentredAwayFromTheTailAndFailsOnTheLeft) {
    const auto message = QVMessage::initWithText("hello there", "", bubbletest::kSentAt);
    message->setIsFail(true);
    auto bubble = bubbleFor(message);
    const os::Rect b = bubble->bubbleFrame();
    const os::Size area = QVMessageBubbleView::getBubbleFrameWithMessage(*message);
    // The area's spare 16 points of height are split evenly, 8 above the bubble and 8 below.
    EXPECT_EQ(b, os::Rect(300 - area.width, 8, area.width, area.height - 16));
    const os::Rect text = bubble->displayTextView()->frame();
    EXPECT_DOUBLE_EQ(text.width(), b.width() - 31.2);
    EXPECT_DOUBLE_EQ(text.height(), b.height() - 24);
    // The text is 31.2 narrower than the bubble and shifted by 2.6, so a sent text has 15.6 - 2.6
    // = 13 points free on the left and 18.2 on the right, where the tail is. A received text
    // mirrors this.
    EXPECT_NEAR(text.midX(), b.midX() - 2.6, 1e-9);
    EXPECT_NEAR(text.midY(), b.midY(), 1e-9);
    EXPECT_EQ(bubble->displayTextView()->textColor(), os::white());
    EXPECT_FALSE(bubble->failImageView()->hidden());
    // The 30-point sign touches the bubble's left edge; adding the bubble's own offset of 8
    // centres it vertically on the bubble.
    EXPECT_EQ(bubble->failImageView()->frame(), os::Rect(b.x() - 30, (b.height() - 30) / 2 + 8, 30, 30));
    // Both signs can share one place because loading hides the failure sign and a failure stops
    // the indicator.
    EXPECT_EQ(bubble->indicatorView()->frame(), bubble->failImageView()->frame());

    const auto other = received(QVMessage::initWithText("hello there", "", bubbletest::kSentAt));
    other->setIsFail(true);
    auto left = bubbleFor(other);
    const os::Rect lb = left->bubbleFrame();
    EXPECT_EQ(lb.x(), 0);
    EXPECT_NEAR(left->displayTextView()->frame().midX(), lb.midX() + 2.6, 1e-9);
    EXPECT_EQ(left->displayTextView()->textColor(), os::black());
    // A received bubble starts at 0, so its width is also its right edge, and the sign moves to
    // that side.
    EXPECT_EQ(left->failImageView()->frame().x(), lb.width());
}

TEST_F(BubblesByKind, VoiceSignsSitBesideTheBubbleAndTheUnreadDotOnlyUntilRead) {
    const auto unread = received(QVMessage::initWithVoicePath("/a.mp3", "", "12", "", bubbletest::kSentAt, false));
    auto bubble = bubbleFor(unread);
    const os::Rect b = bubble->bubbleFrame();
    // Twelve seconds are eleven steps above the minimum: 100 + 11 * 120 / 59, about 122.4. The
    // area is 69 high and the bubble 42, so half of the remaining 27 gives y = 13.5.
    EXPECT_EQ(b, os::Rect(0, 13.5, 100 + 11 * 120.0 / 59, 42));
    EXPECT_FALSE(bubble->voiceUnreadDotImageView()->hidden());
    EXPECT_EQ(bubble->voiceUnreadDotImageView()->frame(), os::Rect(b.maxX() + 20, 10, 10, 10));
    EXPECT_EQ(bubble->voiceUnreadDotImageView()->image().name(), "msg_chat_voice_unread");
    EXPECT_EQ(bubble->voiceDurationLabel()->text(), "12''");
    // The label is centred on the bubble at y = 6 + 13.5 = 19.5 and begins where the bubble ends.
    EXPECT_EQ(bubble->voiceDurationLabel()->frame(), os::Rect(b.maxX(), (42 - 30) / 2 + 13.5, 30, 30));
    const os::Rect voice = bubble->animationVoiceImageView()->frame();
    EXPECT_EQ(voice.x(), 20);
    EXPECT_NEAR(voice.midY(), b.midY(), 1e-9);

    unread->setIsRead(true);
    // The dot is checked after configuring again, the way a cell picks up the new read state.
    bubble->configureCellWithMessage(unread);
    EXPECT_TRUE(bubble->voiceUnreadDotImageView()->hidden());

    const auto sent = QVMessage::initWithVoicePath("/b.mp3", "", "3.9", "", bubbletest::kSentAt);
    sent->setIsFail(true);
    auto right = bubbleFor(sent);
    const os::Rect rb = right->bubbleFrame();
    // The fraction of a second is cut off, not rounded: "3.9" shows as 3.
    EXPECT_EQ(right->voiceDurationLabel()->text(), "3''");
    EXPECT_EQ(right->voiceDurationLabel()->frame().x(), rb.x() - 30);
    // On the sent side the sign takes the same place as the length label, left of the bubble.
    EXPECT_EQ(right->failImageView()->frame(), right->voiceDurationLabel()->frame());
    EXPECT_FALSE(right->failImageView()->hidden());
    EXPECT_EQ(right->animationVoiceImageView()->frame().maxX(), rb.maxX() - 20);
}

TEST_F(BubblesByKind, EachVoiceConfigurationMakesAFreshAnimationView) {
    const auto voice = QVMessage::initWithVoicePath("/a.mp3", "", "2", "", bubbletest::kSentAt);
    auto bubble = bubbleFor(voice);
    // QPointer turns null when its object is destroyed, so it tells a deleted view from one that
    // is merely detached and would still be referenced.
    QPointer<os::ImageView> first = bubble->animationVoiceImageView();
    ASSERT_TRUE(first);
    bubble->configureCellWithMessage(voice);
    // The old view has to be gone as soon as configuring returns; otherwise a reused cell would
    // collect one more voice view each time.
    EXPECT_FALSE(first);
    EXPECT_EQ(bubble->animationVoiceImageView()->superview(), bubble.get());
    // Being the last subview puts the new view in front of the bubble image, which would otherwise
    // cover it.
    EXPECT_EQ(bubble->subviews().back(), bubble->animationVoiceImageView());
}

TEST_F(BubblesByKind, PhotosLieInTheirOwnFrameWithSignsBesideAndLocationsCarryTheirAddress) {
    const auto photo = QVMessage::initWithPhoto(bubbletest::solid(Qt::red, 400, 200), "", "", "", bubbletest::kSentAt);
    photo->setIsFail(true);
    auto bubble = bubbleFor(photo);
    // The 400x200 photo becomes 160x80, so x = 300 - 160 = 140, and the 13 spare points of the
    // area put it at y = 6.5.
    EXPECT_EQ(bubble->bubblePhotoImageView()->frame(), os::Rect(140, 6.5, 160, 80));
    // The sign's offset is 8, not the photo's 6.5: y = 25 + 8 = 33.
    EXPECT_EQ(bubble->failImageView()->frame(), os::Rect(110, (80 - 30) / 2.0 + 8, 30, 30));

    const auto video = received(
        QVMessage::initWithVideoConverPhoto(bubbletest::solid(Qt::red, 100, 400), "/v.mp4", "", "", bubbletest::kSentAt));
    auto left = bubbleFor(video);
    // A video area has no spare height, so the cover starts at y = 0.
    EXPECT_EQ(left->bubblePhotoImageView()->frame(), os::Rect(0, 0, 50, 160));
    // The play sign sits in the middle of the 50x160 cover.
    EXPECT_EQ(left->videoPlayImageView()->center(), (os::Point{25, 80}));

    const auto place = QVMessage::initWithLocalPositionPhoto({}, "Main Street 1", std::nullopt, "", bubbletest::kSentAt);
    auto located = bubbleFor(place);
    EXPECT_EQ(located->geolocationsLabel()->text(), "Main Street 1");
    // The label starts at 140 - 47 = 93 and is 40 high, which leaves 7 points below it on the
    // 140-point picture.
    EXPECT_EQ(located->geolocationsLabel()->frame(), os::Rect(11, 140 - 47, 120, 40));
}

TEST_F(BubblesByKind, AnEmotionPlaysItsGifWithoutABubbleBackground) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wave.gif");
    // Three frames of a test pattern, made by ffmpeg, 10 frames a second.
    const auto made = tltest::runProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=16x16:rate=10",
                                                    "-frames:v", "3", "-y", path});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const auto emotion = QVMessage::initWithEmotionPath(path, "", bubbletest::kSentAt);
    auto bubble = bubbleFor(emotion);
    EXPECT_TRUE(bubble->bubbleImageView()->hidden());
    EXPECT_FALSE(bubble->emotionImageView()->hidden());
    EXPECT_EQ(bubble->emotionImageView()->animationImages().size(), 3);
    EXPECT_TRUE(bubble->emotionImageView()->isAnimating());
    // The area is 100x116, so the 100-point picture starts at x = 300 - 100 = 200 and y = 16 / 2 =
    // 8.
    EXPECT_EQ(bubble->emotionImageView()->frame(), os::Rect(200, 8, 100, 100));

    // The same bubble is configured again on purpose: a file that cannot be loaded must clear the
    // earlier picture and stop its animation, or a reused cell would go on showing the old
    // emotion.
    const auto missing = QVMessage::initWithEmotionPath(dir.filePath("none.gif"), "", bubbletest::kSentAt);
    bubble->configureCellWithMessage(missing);
    EXPECT_TRUE(bubble->emotionImageView()->image().isNull());
    EXPECT_FALSE(bubble->emotionImageView()->isAnimating());
}

TEST_F(BubblesByKind, CardsGetTheirFrames) {
    const auto link = received(QVMessage::initWithTitle("Title", "Summary", "", "http://s/", "", bubbletest::kSentAt));
    auto bubble = bubbleFor(link);
    EXPECT_EQ(bubble->bubbleMultiMediaView()->frame(), os::Rect(0, 0, 255, 116));
    // The card itself is 116 high, while the background is the area less 16, 129 - 16 = 113, and
    // starts 8 lower.
    EXPECT_EQ(bubble->bubbleImageView()->frame(), os::Rect(0, 8, 255, 113));

    const auto notice = QVMessage::initWithNoticeTitle("Notice", "Come", {}, "", bubbletest::kSentAt);
    auto card = bubbleFor(notice);
    EXPECT_EQ(card->bubbleNoticeView()->frame(), card->bubbleFrame());
    // A notice starts at 13.5 as a voice does, not at 8 as a text does.
    EXPECT_EQ(card->bubbleFrame().y(), 13.5);
    EXPECT_EQ(card->bubbleNoticeView()->messageTitle()->text(), "Notice");

    const auto question = QVMessage::initWithQuestionTitle("Why?", "Because", 1, "", bubbletest::kSentAt);
    auto asked = bubbleFor(question);
    EXPECT_EQ(asked->bubbleQuestionView()->frame(), asked->bubbleFrame());
    EXPECT_EQ(asked->bubbleQuestionView()->titleLabel()->text(), "Why?");
    // The question type passed to the message, 1 here, decides this image.
    EXPECT_EQ(asked->bubbleQuestionView()->typeImageView()->image().name(), "ChatViewTopic");
}

TEST_F(BubblesByKind, TagLinesAndUnknownKindsLayNothingOut) {
    const auto tag = QVMessage::initWithTagMessage("Ann joined", bubbletest::kSentAt);
    auto bubble = bubbleFor(tag);
    EXPECT_EQ(bubble->bubbleFrame().width(), 0);
    // Layout leaves the background at the full bounds of the bubble, 300x200, instead of giving it
    // a frame of zero width.
    EXPECT_EQ(bubble->bubbleImageView()->frame(), os::Rect(0, 0, 300, 200));

    auto unknown = std::make_shared<bubbletest::UnknownKindMessage>(12);
    auto other = bubbleFor(unknown);
    for (const auto& [name, view] : contentViews(*other))
        EXPECT_FALSE(visibleIn(view, other.get())) << name;
    EXPECT_EQ(other->bubbleImageView()->frame(), os::Rect(0, 0, 300, 200));
}

// Covers the received side, where loading blocks touches. The calls on the message alone change
// the views: the bubble is not configured again in between, so this also proves that its handlers
// are attached.
TEST_F(BubblesByKind, AReceivedPhotoLoadingIgnoresTapsUntilItIsDismissed) {
    const auto photo = received(QVMessage::initWithPhoto(bubbletest::solid(Qt::red, 40, 40), "", "", "", bubbletest::kSentAt));
    // Set before the bubble is made, so configuring has to pick up a failure that is already
    // there.
    photo->setIsFail(true);
    auto bubble = bubbleFor(photo);
    const os::Point inside = bubble->bubblePhotoImageView()->frame().center();
    EXPECT_EQ(bubble->hitTest(inside), bubble->bubblePhotoImageView());
    EXPECT_FALSE(bubble->failImageView()->hidden());

    photo->showLoading();
    EXPECT_TRUE(bubble->failImageView()->hidden());
    EXPECT_FALSE(bubble->indicatorView()->hidden());
    EXPECT_TRUE(bubble->indicatorView()->isAnimating());
    // Without touches the bubble returns no view at all for the point, not even itself, so taps
    // pass it by.
    EXPECT_EQ(bubble->hitTest(inside), nullptr);

    photo->dismissLoading();
    EXPECT_TRUE(bubble->indicatorView()->hidden());
    EXPECT_FALSE(bubble->indicatorView()->isAnimating());
    EXPECT_EQ(bubble->hitTest(inside), bubble->bubblePhotoImageView());
}

TEST_F(BubblesByKind, ASentMessageLoadingKeepsTakingTapsAndItsResultShowsTheSign) {
    const auto text = QVMessage::initWithText("sending", "", bubbletest::kSentAt);
    auto bubble = bubbleFor(text);
    text->showLoading();
    EXPECT_TRUE(bubble->indicatorView()->isAnimating());
    // Unlike a received photo, a sent message stays open to taps while it is loading.
    EXPECT_TRUE(bubble->userInteractionEnabled());
    // A result is enough to end the loading state; dismissLoading() is not called here.
    text->setIsFail(true);
    EXPECT_FALSE(bubble->failImageView()->hidden());
    EXPECT_FALSE(bubble->indicatorView()->isAnimating());
    text->setIsFail(false);
    EXPECT_TRUE(bubble->failImageView()->hidden());
}

// A message holds its handlers, and those act on a bubble. When a cell is reused, the message
// shown before must lose them, or its late result would change a bubble that now shows something
// else.
TEST_F(BubblesByKind, AReusedBubbleNoLongerFollowsTheRecordItShowedBefore) {
    const auto first = QVMessage::initWithText("first, still sending", "", bubbletest::kSentAt);
    const auto second = QVMessage::initWithText("second, sent", "", bubbletest::kSentAt);
    auto bubble = bubbleFor(first);
    first->showLoading();
    ASSERT_TRUE(bubble->indicatorView()->isAnimating());

    // The cell scrolls away and comes back showing another record.
    bubble->configureCellWithMessage(second);
    bubble->layoutIfNeeded();
    // The spinner started by the first record must not stay on for the second, which is not
    // loading.
    EXPECT_FALSE(bubble->indicatorView()->isAnimating());
    EXPECT_FALSE(first->showBlock());
    EXPECT_FALSE(first->failBlock());

    // The first record's send result comes late.
    first->setIsFail(true);
    first->showLoading();
    EXPECT_TRUE(bubble->failImageView()->hidden());
    EXPECT_FALSE(bubble->indicatorView()->isAnimating());
    // The result is still stored in the record, so a bubble configured with it later can show the
    // failure.
    EXPECT_TRUE(first->isFail());

    // The record the bubble shows now still reaches it.
    second->setIsFail(true);
    EXPECT_FALSE(bubble->failImageView()->hidden());
}

// Two bubbles can be configured with one message, but its handlers belong to the one configured
// last. A bubble letting go of a message therefore has to check that the handlers are still its
// own before it clears them.
TEST_F(BubblesByKind, ARecordTakenOverByAnotherBubbleKeepsThatBubblesHandlers) {
    const auto record = QVMessage::initWithText("moved", "", bubbletest::kSentAt);
    const auto other = QVMessage::initWithText("other", "", bubbletest::kSentAt);
    auto a = bubbleFor(record);
    // From here on the record's handlers are those of b.
    auto b = bubbleFor(record);
    // a shows something else now: b's handlers on the record stay.
    a->configureCellWithMessage(other);
    record->setIsFail(true);
    EXPECT_FALSE(b->failImageView()->hidden());
    EXPECT_TRUE(a->failImageView()->hidden());
    // A destroyed bubble takes its handlers with it.
    b.reset();
    EXPECT_FALSE(record->failBlock());
    // With no handler set, changing the state must simply do nothing to a view; a call through an
    // empty handler would fail here.
    record->setIsFail(false);
}

}  // namespace
