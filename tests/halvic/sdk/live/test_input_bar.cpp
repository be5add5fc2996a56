// The chat and question bars over their panels, with the fake core behind the
// manager: limits, trimming, recipients, growth, keyboard following, and the
// emoticon keyboard's keys.
#include "PanelTestSupport.h"
#include "halvic/sdk/live/chat/HVPChatInputToolView.h"
#include "halvic/sdk/live/chat/QRWEmojiCollectionView.h"
#include "halvic/sdk/live/chat/VoteThemesListView.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/InputViewHost.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"

#include <QImage>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Drives a chat bar and a question bar through their text views and checks what reaches the fake
// core. The fixture joins a class, gives both panels to the manager and then builds each bar on
// its own panel, so a sent line travels from the bar through the panel's side of the SDK to a
// recorded core call. The tests share that setup and read results back from three places: the
// alert, the recorded calls and the bar's own views. Frames and pixels are compared in points, at
// two pixels a point for the snapshot.
class InputBars : public hvlivetest::JoinedClassTest {
protected:
    void SetUp() override
    {
        JoinedClassTest::SetUp();
        joinClass();
        chat = new HVPChatView(os::Rect(0, 0, 375, 300));
        qa = new HVPQaView(os::Rect(0, 0, 375, 300));
        manager().setChatView(chat);
        manager().setQaView(qa);
        show(chat);
        show(qa);
        chatBar = new HVPChatInputToolView(window.rootViewController(), chat, nullptr, true);
        qaBar = new HVPChatInputToolView(window.rootViewController(), nullptr, qa, false);
        show(chatBar);
        show(qaBar);
    }
    void TearDown() override
    {
        // The focus is dropped while the bars still exist, before the base fixture takes its own
        // parts down.
        os::Keyboard::endEditing(nullptr);
        JoinedClassTest::TearDown();
    }
    // Types `text` and presses the return key.
    static void typeAndReturn(HVPChatInputToolView* bar, const QString& text)
    {
        // Setting the text does not stand in for typing: the return key is imitated by asking the
        // delegate about a newline inserted at the end (length 0, nothing replaced). The answer is
        // ignored; the tests look only at the effects of the question.
        bar->inputTextView()->setText(text);
        bar->inputTextView()->delegate().shouldChangeText({int(text.size()), 0}, "\n");
    }
    // A line goes out as ChatToAll or, with a private target, as Chat. Counting both lets a test
    // say "one more was sent" without caring which.
    int chatsSent() const { return int(core.CallsTo("live", "ChatToAll").size() + core.CallsTo("live", "Chat").size()); }

    HVPChatView* chat = nullptr;
    HVPQaView* qa = nullptr;
    HVPChatInputToolView* chatBar = nullptr;
    HVPChatInputToolView* qaBar = nullptr;
};

}  // namespace

TEST_F(InputBars, TheLimitsCountAnEmoticonAsOneCharacter)
{
    // Repeated 20 times this is 120 UTF-16 units, yet it counts as 20 characters. That leaves room
    // for 492 more before the limit of 512, and the 493rd is refused.
    const QString six = "【值得思考】";  // six UTF-16 units
    struct Case {
        const char* name;
        QString text;
        QString alert;  // empty: sent
    };
    const QString tooLong = "您输入了太多内容，请保持在512个字符以内!";
    const QString tooMany = "您输了太多表情，请保持在20个以内!";
    // Each limit is tried on its last accepted value and on the first refused one. The bracketed
    // blank tells the two counts apart: "【微 笑】" is 5 units, so 103 of them make 515 and break the
    // length limit. Were they taken for emoticons, 103 would bring the other alert.
    const std::vector<Case> cases = {
        {"512 plain", QString(512, 'a'), {}},
        {"513 plain", QString(513, 'a'), tooLong},
        {"20 emoticons", six.repeated(20), {}},
        {"21 emoticons", QString("【微笑】").repeated(21), tooMany},
        {"20 six-unit emoticons and 492", six.repeated(20) + QString(492, 'b'), {}},
        {"20 six-unit emoticons and 493", six.repeated(20) + QString(493, 'b'), tooLong},
        {"a blank in brackets is text", QString("【微 笑】").repeated(103), tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier rows have already sent lines, so each row is measured against the count just
        // before it.
        const int before = chatsSent();
        typeAndReturn(chatBar, c.text);
        EXPECT_EQ(alertShown(), c.alert);
        EXPECT_EQ(chatsSent(), before + (c.alert.isEmpty() ? 1 : 0));
        // The field is emptied only by a successful send, so a user who went over a limit can
        // shorten the text instead of typing it again.
        EXPECT_EQ(chatBar->inputTextView()->text().isEmpty(), c.alert.isEmpty());  // refused text stays
    }
}

TEST_F(InputBars, TextIsSentTrimmedAndBlankTextIsRefused)
{
    // Blanks and newlines are both trimmed, so this text is empty by the time it is checked and
    // nothing goes to the core.
    typeAndReturn(chatBar, " \n  ");
    EXPECT_EQ(alertShown(), "发送内容不能为空！");
    EXPECT_EQ(chatsSent(), 0);
    typeAndReturn(chatBar, "  hello \n");
    EXPECT_EQ(core.CallsTo("live", "ChatToAll").at(0).args.at(0), "hello");
    typeAndReturn(qaBar, "  why? ");
    // The question text is the second argument of Question, while ChatToAll carries its text
    // first.
    EXPECT_EQ(core.CallsTo("live", "Question").at(0).args.at(1), "why?");
    EXPECT_TRUE(qaBar->inputTextView()->text().isEmpty());
}

TEST_F(InputBars, TheQuestionBarsReturnKeyAppliesTheLimitsAsItsSendButtonDoes)
{
    typeAndReturn(qaBar, QString(600, 'q'));
    EXPECT_EQ(alertShown(), "您输入了太多内容，请保持在512个字符以内!");
    // The refused text is still in the field, so the button meets the same 600 characters and must
    // refuse them in the same way.
    qaBar->sendBtnClicked();
    EXPECT_EQ(alertShown(), "您输入了太多内容，请保持在512个字符以内!");
    EXPECT_TRUE(core.CallsTo("live", "Question").empty());
    EXPECT_EQ(qaBar->inputTextView()->text().size(), 600);
}

TEST_F(InputBars, RecipientsAndThePrivateTarget)
{
    // The entry for everyone is there before anybody has spoken and keeps index 0; senders are
    // added behind it in the order they first spoke.
    ASSERT_EQ(chatBar->userlistView()->dataArray(), QStringList{"所有人"});
    atNextBeat([](IRtmpPlayerSink& sink) {
        sink.OnPublicChat(7, "Li", 1, "hi", "", 70);
        sink.OnPublicChat(8, "Wang", 1, "yo", "", 80);
    });
    EXPECT_EQ(chatBar->userlistView()->dataArray(), (QStringList{"所有人", "Li", "Wang"}));
    EXPECT_TRUE(chatBar->userlistView()->isHidden());
    chatBar->showUserList();
    EXPECT_FALSE(chatBar->userlistView()->isHidden());
    // Index 2 is Wang, behind "所有人" and Li. Choosing also closes the list and puts the name on the
    // button.
    chatBar->chooseRecipient(2);
    EXPECT_TRUE(chatBar->userlistView()->isHidden());
    EXPECT_EQ(chatBar->userlistBtn()->currentTitle(), "Wang");
    typeAndReturn(chatBar, "private");
    ASSERT_EQ(core.CallsTo("live", "Chat").size(), 1u);
    // The private message is addressed by the sender's chat ID, the last argument of OnPublicChat
    // (80), and not by the user ID (8).
    EXPECT_EQ(core.CallsTo("live", "Chat")[0].args.at(2), "80");
    // A new sender keeps the choice; one tap opens the list again.
    atNextBeat([](IRtmpPlayerSink& sink) { sink.OnPublicChat(9, "Zhao", 1, "x", "", 90); });
    EXPECT_EQ(chat->chatTargetUser()->chatID, 80u);
    chatBar->showUserList();
    EXPECT_FALSE(chatBar->isUserListViewHidden());
    // Index 0 clears the target instead of setting one, which is what sends the next line through
    // ChatToAll.
    chatBar->chooseRecipient(0);
    typeAndReturn(chatBar, "public");
    EXPECT_EQ(core.CallsTo("live", "ChatToAll").size(), 1u);
    EXPECT_FALSE(chat->chatTargetUser().has_value());
}

TEST_F(InputBars, TheEmoticonKeysArePitchedByWidthAndFillColumns)
{
    for (auto [width, pitch] : std::vector<std::pair<double, double>>{{320, 34}, {360, 39}, {375, 39}, {414, 40}})
        EXPECT_EQ(QRWEmojiCollectionView::keyPitch(width), pitch) << width;
    QRWEmojiCollectionView keyboard(os::Rect(0, 0, 375, 216), "text2file");
    QList<QPair<QString, QString>> fifty;
    for (int i = 0; i < 50; ++i)
        fifty.append({QStringLiteral("【表%1】").arg(i), "emo_weixiao@2x.png"});
    keyboard.displayEmojis(fifty);
    // Fifty keys in four rows need 13 columns, 13 × 39 = 507 points. A page is 355 wide, 20 less
    // than the keyboard, so two pages are needed. The height is 4 × 39 = 156.
    EXPECT_EQ(keyboard.scrollView()->contentSize(), os::Size(355 * 2, 156));
    const QList<QRWEmojiView*> keys = keyboard.keys();
    ASSERT_EQ(keys.size(), 50);
    EXPECT_EQ(keys[0]->frame(), os::Rect(0, 0, 24, 24));
    EXPECT_EQ(keys[3]->frame().origin, os::Point(0, 117));      // four rows
    EXPECT_EQ(keys[4]->frame().origin, os::Point(39, 0));       // then the next column
    // Key 49 is 12 × 4 + 1, so it stands in column 12, row 1. The columns keep their even pitch
    // across the page boundary at 355.
    EXPECT_EQ(keys[49]->frame().origin, os::Point(39 * 12, 39));  // thirteen columns, over two pages

    // A key types its code into the chat bar.
    ASSERT_FALSE(chatBar->emojiCollectionView()->keys().isEmpty());
    QRWEmojiView* key = chatBar->emojiCollectionView()->keys().first();
    key->tap();
    // A second tap appends to the text and does not replace it.
    key->tap();
    EXPECT_EQ(chatBar->inputTextView()->text(), key->emojiText() + key->emojiText());
}

TEST_F(InputBars, TheEmoticonKeyboardTakesTheKeyboardsPlace)
{
    chatBar->switchInputView();
    EXPECT_TRUE(chatBar->showsEmojiKeyboard());
    EXPECT_TRUE(chatBar->inputTextView()->isFirstResponder());
    EXPECT_EQ(os::InputViewHost::owner(), chatBar->inputTextView());
    // Going back gives up the focus at once and takes it again after a short delay, so the field
    // is briefly without it. The clock must be moved on before the focus returns.
    chatBar->switchInputView();  // back to the system keyboard, sliding in again
    EXPECT_FALSE(chatBar->showsEmojiKeyboard());
    EXPECT_FALSE(chatBar->inputTextView()->isFirstResponder());
    clock.advance(50ms);
    EXPECT_TRUE(chatBar->inputTextView()->isFirstResponder());
    EXPECT_EQ(os::InputViewHost::owner(), nullptr);
}

TEST_F(InputBars, TheBarGrowsTo150AndBackWithItsBottomFixed)
{
    const double bottom = qaBar->frame().maxY();
    QString lines;
    double last = qaBar->frame().height();
    for (int i = 0; i < 12; ++i) {
        lines += "line\n";
        qaBar->inputTextView()->setText(lines);
        // The bar measures itself in didChange, so the test has to call it after each change of
        // the text.
        qaBar->inputTextView()->delegate().didChange();
        EXPECT_EQ(qaBar->frame().maxY(), bottom);
        EXPECT_LE(qaBar->frame().height(), 150);
        // The height may stay the same from one line to the next but must not shrink while text is
        // added, and the bottom edge stays where it was.
        EXPECT_GE(qaBar->frame().height(), last);
        last = qaBar->frame().height();
    }
    EXPECT_GT(last, 120);  // stopped near the limit, the text scrolls
    qaBar->inputTextView()->setText("one");
    qaBar->inputTextView()->delegate().didChange();
    EXPECT_LT(qaBar->frame().height(), 60);
    EXPECT_EQ(qaBar->frame().maxY(), bottom);
}

TEST_F(InputBars, TheBarsFollowTheKeyboard)
{
    ASSERT_TRUE(chatBar->inputTextView()->becomeFirstResponder());
    const double keyboardTop = os::Keyboard::frame().y();
    EXPECT_EQ(chatBar->frame().maxY(), keyboardTop);
    // The question bar moves as well, although only the chat bar's field has the focus.
    EXPECT_EQ(qaBar->frame().maxY(), keyboardTop);
    // The recipient list rides on the bar: its bottom edge stays on the bar's top edge.
    EXPECT_EQ(chatBar->userlistView()->frame().maxY(), chatBar->frame().y());
    // Sending gives up the focus, which takes the bar back to the bottom of the screen at its
    // one-line height.
    typeAndReturn(chatBar, "sent");
    EXPECT_FALSE(chatBar->inputTextView()->isFirstResponder());
    EXPECT_EQ(chatBar->frame().maxY(), os::Screen::main().bounds().height());
    EXPECT_EQ(chatBar->frame().height(), 52);
}

TEST_F(InputBars, UnderANavigationBarTheBarFollowsTheKeyboardInItsScreensPoints)
{
    // A class screen pushed under the navigation bar begins 64 points down.
    auto* screen = new os::ViewController(window.rootViewController());
    screen->view()->setFrame(os::Rect(0, 64, 375, 603));
    show(screen->view());
    auto* bar = new HVPChatInputToolView(screen, chat, nullptr, true);
    screen->view()->addSubview(bar);
    // The bar's frame is in its parent's points, which start 64 below the window's. Converting to
    // the window (nullptr) makes it comparable with the keyboard's frame; at rest the bottom is 64
    // + 603 = 667.
    const auto bottomInWindow = [bar] { return bar->convertRectToView(bar->bounds(), nullptr).maxY(); };
    EXPECT_EQ(bottomInWindow(), 667);

    ASSERT_TRUE(bar->inputTextView()->becomeFirstResponder());
    EXPECT_EQ(bottomInWindow(), os::Keyboard::frame().y()) << "the bar on the keyboard's top";
    EXPECT_EQ(bar->userlistView()->frame().maxY(), bar->frame().y());
    typeAndReturn(bar, "sent");
    EXPECT_FALSE(bar->inputTextView()->isFirstResponder());
    EXPECT_EQ(bottomInWindow(), 667) << "back at the window's bottom";
}

namespace {

// The bar's colours: the kit's dark grey (the arrow) and plain white.
bool isKitDark(const QColor& c)
{
    // The tolerance alone would let a neutral grey through: (90, 90, 90) is within 24 of every
    // channel. Requiring blue to exceed red by more than 12 leaves only the bluish dark.
    return std::abs(c.red() - 0x51) < 24 && std::abs(c.green() - 0x5a) < 24 && std::abs(c.blue() - 0x6e) < 24 &&
           c.blue() - c.red() > 12;
}
bool isWhite(const QColor& c) { return c.red() > 245 && c.green() > 245 && c.blue() > 245; }

// Pixels of `area` (points of `view`) on the view's picture at 2x that pass `test`.
int countIn(const QImage& picture, const os::Rect& area, bool (*test)(const QColor&))
{
    int n = 0;
    // Points are doubled to reach pixels, so an area of w × h points covers about 4wh pixels. The
    // thresholds below multiply by 4 for the same reason.
    for (int y = int(area.minY() * 2); y < int(area.maxY() * 2); ++y)
        for (int x = int(area.minX() * 2); x < int(area.maxX() * 2); ++x)
            n += test(picture.pixelColor(x, y)) ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(InputBars, TheFieldIsAWhiteBoxAndTheRecipientChooserAWhiteBoxWithASmallArrow)
{
    // Layout must be settled before the snapshot, or the frames read afterwards might not match
    // the picture.
    chatBar->layoutIfNeeded();
    const QImage picture = chatBar->snapshot(2);
    os::View* field = chatBar->textViewBackgroundImageView();
    os::View* chooser = chatBar->userlistBtn();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(chooser, nullptr);
    const os::Rect fieldArea = field->frame();
    ASSERT_GT(fieldArea.width(), 100);
    // Inside its border the field is white, wall to wall.
    const os::Rect inside(fieldArea.minX() + 3, fieldArea.minY() + 3, fieldArea.width() - 6, fieldArea.height() - 6);
    EXPECT_GT(countIn(picture, inside, isWhite), int(inside.width() * inside.height() * 4 * 0.97));
    // The chooser: a white box with "所有人" on it, its arrow small at the right.
    const os::Rect box = chooser->frame();
    EXPECT_GT(countIn(picture, box, isWhite), int(box.width() * box.height() * 4 * 0.6));
    const int arrow = countIn(picture, box, isKitDark);
    // Between 20 and 200 pixels is 5 to 50 square points: an arrow is there, but it is not
    // stretched over the button.
    EXPECT_GT(arrow, 20);
    EXPECT_LT(arrow, 200);
    // The arrow belongs in the last 20 points of the box, so the rest is searched for stray dark
    // pixels.
    const os::Rect leftOfArrow(box.minX(), box.minY(), box.width() - 20, box.height());
    EXPECT_LT(countIn(picture, leftOfArrow, isKitDark), 5) << "nothing dark under the title";
}
