// What the rows answer: time lines, taps on photos, links, notices and
// cards per generation, double taps, avatars, forwarding, and the picture
// menu's library and camera.
#include "ChatKit/QVDisplayTextViewController.h"
#include "chat_test_support.h"
#include "os/camera/CameraShotsController.h"
#include "os/camera/FakeCameraCapture.h"
#include "os/foundation/Paths.h"
#include "os/ui/AlertController.h"
#include "os/ui/ImagePicker.h"
#include "tests/Controllers/Common/page_routes_support.h"

#include <QImage>

namespace chattest {
namespace {

// Rows are stored under this number and the page is opened on a conversation with the same number.
// That match is what makes stored rows appear in the page, so a test must use one value for both,
// and must store before it opens.
const QString kTapConv = QStringLiteral("conv-3-7");

TEST_F(ChatTest, ARowShowsItsTimeFromFourMinutesAfterTheRowAbove) {
    const double base = 1500000000;
    // Each entry builds on the one before, so the offsets from base are 0, 239, 479, 720 and 715,
    // and the gaps between neighbours are 239, 240, 241 and -5 seconds. The limit itself counts as
    // enough: 240 shows a time and 239 does not. A row stamped earlier than its neighbour gives a
    // negative gap and shows none.
    const double times[] = {base, base + 239, base + 239 + 240, base + 239 + 240 + 241, base + 239 + 240 + 241 - 5};
    for (int i = 0; i < 5; ++i)
        storeText(kTapConv, i, "7", TLMessage::Received, times[i]);
    auto* page = open(new TLChatViewController(conversation("teacher", kTapConv)));
    QList<bool> shown;
    // Row 0 has nothing above it and shows its time. The loop runs to row 5 although five rows are
    // stored, because the page has to answer for an index one past the end without reading a
    // message there.
    for (int row = 0; row < 6; ++row)
        shown.append(page->shouldDisplayTimestampForRowAtIndexPath(os::IndexPath::forRow(row, 0)));
    // 239 s: no; 240 s: yes; 241 s: yes; 5 s earlier: no; past the rows: yes.
    EXPECT_EQ(shown, (QList<bool>{true, false, true, true, false, true}));
}

// One tapped address with the route expected from each page class: first for TLChatViewController,
// second for V9TLChatViewController. An empty string means that the tap must open nothing.
struct LinkCase {
    QString address;
    QString first;
    QString second;
};

// Both page classes get the same cards. A course link such as base + "course/34" must give
// "course:34:1" from the first and "course:34:2" from the second. A course_set link has a page of
// its own in the first and falls back to the web page in the second. Other https addresses go to
// the web page in both, and the objc and javascript schemes go nowhere.
TEST_F(ChatTest, LinkCardsOpenTheirGenerationsPagesAndOnlyWebAddresses) {
    const QString base = QStringLiteral("http://127.0.0.1/mobile/main#/");
    const LinkCase cases[] = {
        {base + "course_set/12", "course_set:12", "web:" + base + "course_set/12"},
        {base + "course/34", "course:34:1", "course:34:2"},
        {base + "classroom/5", "classroom:5:1", "classroom:5:2"},
        {"https://127.0.0.1/about", "web:https://127.0.0.1/about", "web:https://127.0.0.1/about"},
        {"objc://openCourse/1", "", ""},
        {"javascript:alert(1)", "", ""},
    };
    for (bool second : {false, true}) {
        auto conv = conversation("teacher", kTapConv);
        TLChatViewController* page = open(second ? new V9TLChatViewController(conv) : new TLChatViewController(conv));
        for (const LinkCase& c : cases) {
            SCOPED_TRACE(str(c.address + (second ? " second" : " first")));
            // The record of opened routes keeps growing, so it is emptied for each card. Otherwise
            // the exact comparison below would also see the routes of earlier cards.
            routes_.opened.clear();
            auto card = QVMessage::initWithTitle("课", "", "", c.address, "林老师", QDateTime::currentDateTime());
            // The card is handed straight to the tap handler and is not among the page's messages,
            // so row 0 is a filler and the cell may be null on this path.
            page->multiMediaMessageDidSelectedOnMessage(card, os::IndexPath::forRow(0, 0), nullptr);
            toolstest::drainEvents();
            const QString expected = second ? c.second : c.first;
            // Comparing the whole list also catches a link that opens twice. An empty expectation
            // becomes an empty list, not a list holding one empty string, which would not compare
            // equal.
            EXPECT_EQ(routes_.opened, expected.isEmpty() ? QStringList() : QStringList{expected});
            // The opened page is taken off again so that the next card is tapped from the chat
            // page, as the first one was.
            navigation_->popToViewController(page, false);
        }
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(ChatTest, ALiveStartNoticeOpensItsGenerationsLivePage) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second);
        routes_.opened.clear();
        auto conv = conversation("notice", "notice");
        TLChatViewController* page = open(second ? new V9TLChatViewController(conv) : new TLChatViewController(conv));
        // The route is built from the notice's own fields: courseId 3 and lessonId 9 give
        // "live:3:9", and the page class adds 1 or 2 at the end.
        auto live = QVMessage::initWithNoticeTitle("第一课", "开始了", {{"type", "live_start"}, {"courseId", "3"}, {"lessonId", "9"}},
                                                   "", QDateTime::currentDateTime());
        auto other = QVMessage::initWithNoticeTitle("x", "y", {{"type", "other"}, {"courseId", "3"}}, "",
                                                    QDateTime::currentDateTime());
        // The unrelated notice is tapped first and the record is not cleared in between, so the
        // single comparison below proves two things: a notice of another type opens nothing, and
        // the live one opens exactly one page.
        page->multiMediaMessageDidSelectedOnMessage(other, os::IndexPath::forRow(0, 0), nullptr);
        page->multiMediaMessageDidSelectedOnMessage(live, os::IndexPath::forRow(0, 0), nullptr);
        toolstest::drainEvents();
        EXPECT_EQ(routes_.opened, QStringList{second ? "live:3:9:2" : "live:3:9:1"});
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(ChatTest, AThreadCardOpensItsThreadPageOnceItsSendCompleted) {
    QStringList asked;
    // Starting from a copy of the installed routes replaces the thread page request alone and
    // leaves the other routes as they were.
    tltest::PageRoutes routes = tltest::PageRoutes::installed();
    // The callback is answered at once with a bare controller, so the page under test has
    // something to push. The lambda holds a reference to asked, so these routes must be
    // uninstalled before that list goes out of scope.
    routes.requestThreadPage = [&](const QString& type, const QString& room, const QString& thread, bool first,
                                   tltest::PageRoutes::ThreadPageCallback callback) {
        asked.append(type + ":" + room + ":" + thread + (first ? ":1" : ":2"));
        callback(new os::ViewController);
    };
    // install() hands back the set that was active before. It is kept so that the last line can
    // restore it for later tests.
    const tltest::PageRoutes before = tltest::PageRoutes::install(routes);
    auto group = conversation("course", "course-1", "1");
    const QString card = QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "question"}, {"fromType", "course"},
                                                                      {"threadId", "12"}, {"title", "问"}})
                                               .toJson(QJsonDocument::Compact));
    ASSERT_TRUE(TLIMDBManager::sharedManager()->insertMessage(*stored("course-1", "1", "7", "multi", card, TLMessage::Received)));
    auto* page = open(new V9TLChatViewController(group));
    ASSERT_EQ(page->messages().size(), 1);
    page->multiMediaMessageDidSelectedOnMessage(page->messages().at(0), os::IndexPath::forRow(0, 0), nullptr);
    toolstest::drainEvents();
    // The parts are the card's fromType, the room, the card's threadId and the page generation.
    // The card's JSON has no room id, so the 1 has to come from outside it.
    EXPECT_EQ(asked, QStringList{"course:1:12:2"});
    // The stack holds the root, the chat page and the thread page that the callback delivered.
    EXPECT_EQ(navigation_->viewControllers().size(), 3);
    // An own card still sending has no message: nothing opens.
    navigation_->popToViewController(page, false);
    manager_->connectToIMServer({});
    ASSERT_TRUE(tltest::waitUntil([&] { return manager_->serverConnected(); }, 10000));
    // The socket is connected, but setConfirmsSends(true) is not called here, so the card stays in
    // the sending state that the tap below needs. Without a connection the send would fail
    // instead.
    page->sendQuestionWithParmars({{"threadId", "13"}, {"title", "t"}, {"content", "c"}}, 0, "小周",
                                  QDateTime::currentDateTime());
    page->multiMediaMessageDidSelectedOnMessage(page->messages().at(1), os::IndexPath::forRow(1, 0), nullptr);
    toolstest::settle();
    // The one entry is left from the first tap, so the count shows that the second tap asked for
    // no page.
    EXPECT_EQ(asked.size(), 1);
    tltest::PageRoutes::install(before);
}

TEST_F(ChatTest, TheThirdOfFivePicturesOpensTheBrowserOnItsThirdPage) {
    QDir().mkpath(QDir(os::paths::cachesDir()).filePath("Image"));
    // Each round stores a text and then a picture, so the ten rows alternate: pictures 0 to 4 sit
    // in rows 1, 3, 5, 7 and 9. The texts are numbered from 100 to stay clear of the pictures'
    // numbers.
    for (int i = 0; i < 5; ++i) {
        const QString address = server_.urlString(QStringLiteral("files/im/p%1.jpg").arg(i));
        QImage image(10 + i, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The file goes into the cache folder under the name that ends its address, where the page
        // can find it locally. Its width of 10 + i tells the pictures apart later.
        image.save(QDir(os::paths::cachesDir()).filePath(QStringLiteral("Image/p%1.jpg").arg(i)), "JPEG");
        storeText(kTapConv, 100 + i);
        ASSERT_TRUE(TLIMDBManager::sharedManager()->insertMessage(
            *stored(kTapConv, QString::number(i), "7", "image", address, TLMessage::Received)));
    }
    auto* page = open(new TLChatViewController(conversation("teacher", kTapConv)));
    ASSERT_EQ(page->messages().size(), 10);
    // Row 5 holds picture 2, the third one. The browser must count pictures and skip the texts
    // between them, so it opens at index 2 and not 5, and the picture there is 10 + 2 = 12 wide.
    page->multiMediaMessageDidSelectedOnMessage(page->messages().at(5), os::IndexPath::forRow(5, 0), nullptr);
    ASSERT_EQ(photos_.shown().size(), 1);
    const auto shown = photos_.shown().at(0);
    EXPECT_EQ(shown.index, 2);
    ASSERT_EQ(shown.photos.size(), 5);
    EXPECT_EQ(shown.photos.at(2).image.pixels().width(), 12);
    EXPECT_FALSE(shown.animated);
}

TEST_F(ChatTest, DoubleTapAvatarAndForwardReachTheirPages) {
    auto mine = storeText(kTapConv, 1, "7");
    auto* page = open(new TLChatViewController(conversation("teacher", kTapConv)));
    page->didDoubleSelectedOnTextMessage(page->messages().at(0), os::IndexPath::forRow(0, 0));
    toolstest::drainEvents();
    EXPECT_TRUE(qobject_cast<QVDisplayTextViewController*>(navigation_->topViewController()));
    // The chat page is brought back to the top after each step, so the next action starts from the
    // same place.
    navigation_->popToViewController(page, false);

    page->didSelectedAvatarOnMessage(page->messages().at(0), os::IndexPath::forRow(0, 0));
    toolstest::drainEvents();
    // The double tap has already opened its text page but left no entry here, so the avatar tap's
    // entry is the one expected.
    ASSERT_EQ(routes_.opened.size(), 1);
    // The 7 at the end is the sender given to storeText, so the address follows the tapped message
    // and not the conversation.
    EXPECT_EQ(routes_.opened.at(0), "web:" + schoolAPIBase() + "/mobile/main#/userinfo/7");
    EXPECT_EQ(statistics_.events().last().name, "chatWindow_topRightCourseDetailsButton");
    navigation_->popToViewController(page, false);

    page->menuDidSelectedOnMessage(page->messages().at(0), os::IndexPath::forRow(0, 0),
                                   QVBubbleMessageMenuSelecteTypeTextTranspond);
    toolstest::drainEvents();
    // lastTranspond() is an optional. It has to be checked with an ASSERT, because the next lines
    // dereference it.
    ASSERT_TRUE(manager_->lastTranspond().has_value());
    EXPECT_EQ(str(manager_->lastTranspond()->content), "m1");
    EXPECT_EQ(str(manager_->lastTranspond()->type), "text");
    Q_UNUSED(mine);
}

TEST_F(ChatTest, ThePictureMenuSendsEveryChosenPictureInOrder) {
    os::FakeImagePickerSource source;
    // The override refers to source, so source is declared first. Locals are destroyed in reverse
    // order, which removes the override before the object it points to.
    os::ImagePickerSourceOverride useSource{source};
    auto* page = open(new TLChatViewController(conversation("teacher", kTapConv)));
    page->didSelecteShareMenuItem(page->shareMenuItems().at(0), 0);
    toolstest::drainEvents();
    auto* sheet = qobject_cast<os::AlertController*>(presentedOver(page));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(statistics_.events().last().name, "chatWindow_PlusButton_picture");
    // The sheet's actions are addressed by index: 1 is the camera, used in the next test, and 2 is
    // the library. Reordering the sheet would break both tests.
    sheet->tapAction(2);  // "从相册选择"
    toolstest::drainEvents();
    ASSERT_TRUE(tltest::waitUntil([&] { return source.isPicking(); }, 10000));
    EXPECT_EQ(source.maximum(), 9);
    QList<os::PickedMedia> chosen;
    // The widths run from 20 to 23 and act as order marks: row i must end up showing a picture 20
    // + i wide.
    for (int i = 0; i < 4; ++i) {
        QImage image(20 + i, 20, QImage::Format_RGB32);
        image.fill(Qt::blue);
        os::PickedMedia media;
        media.originalImage = os::Image(image);
        chosen.append(media);
    }
    ASSERT_TRUE(source.pickMany(chosen));
    // All four rows must exist before the order is checked, since the pictures do not have to
    // appear in one go.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->messages().size() == 4; }, 10000));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page->messages().at(i)->photo().pixels().width(), 20 + i);
    tltest::settle();
}

TEST_F(ChatTest, TheCameraSendsItsShotsOldestFirst) {
    os::FakeCameraDevices devices;
    // The two frames differ in width, 30 and 31, so each row can be traced back to its shot.
    QImage a(30, 20, QImage::Format_RGB32), b(31, 20, QImage::Format_RGB32);
    a.fill(Qt::red);
    b.fill(Qt::green);
    devices.setFrames({a, b});
    os::CameraDevicesOverride useDevices{devices};
    auto* page = open(new TLChatViewController(conversation("teacher", kTapConv)));
    page->didSelecteShareMenuItem(page->shareMenuItems().at(0), 0);
    toolstest::drainEvents();
    auto* sheet = qobject_cast<os::AlertController*>(presentedOver(page));
    ASSERT_TRUE(sheet);
    sheet->tapAction(1);  // "拍摄"
    toolstest::drainEvents();
    auto* shots = qobject_cast<os::CameraShotsController*>(presentedOver(page));
    ASSERT_TRUE(shots);
    EXPECT_EQ(shots->maximumShots(), 6);
    for (int i = 0; i < 2; ++i) {
        // The poll itself drives the camera: the fake capture is told to play a frame on each pass
        // until the shutter is enabled. lastCapture() can still be null on early passes, hence the
        // check. The second round waits in the same way before taking its shot.
        ASSERT_TRUE(tltest::waitUntil([&] {
            if (devices.lastCapture())
                devices.lastCapture()->playNextFrame();
            toolstest::drainEvents();
            return shots->shutterButton()->enabled();
        }, 10000));
        shots->takeShot();
    }
    ASSERT_EQ(shots->shots().size(), 2);
    // The shots are counted while the camera is still open, and done() then hands them to the chat
    // page, which turns them into rows. The first shot must be the upper row.
    shots->done();
    ASSERT_TRUE(tltest::waitUntil([&] { return page->messages().size() == 2; }, 10000));
    EXPECT_EQ(page->messages().at(0)->photo().pixels().width(), 30);
    EXPECT_EQ(page->messages().at(1)->photo().pixels().width(), 31);
    tltest::settle();
}

}  // namespace
}  // namespace chattest
