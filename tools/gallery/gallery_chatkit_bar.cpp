/*
 * Renders the chat's input bar, emotion panel and share panel with sample content and no chat
 * screen behind them. barColumn() stacks four looks of the bar, while emotionPanel() and
 * shareMenu() each fill one panel with pictures painted here, so no image files are needed for
 * them. The delegate and the data source are handed over as plain pointers and the views are
 * rendered after their builder has returned, which is why both objects are function-local statics.
 */
#include "tools/gallery/Gallery.h"

#include "ChatKit/QVEmotionManagerView.h"
#include "ChatKit/QVMessageInputView.h"
#include "ChatKit/QVShareMenuView.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Label.h"

#include <QPainter>
#include <QPainterPath>

// Named: the gallery compiles its entries in batches.
namespace gallerychatkitbar {

constexpr double kWidth = 375;
constexpr double kPanelHeight = 216;

// The bars report to this delegate, which drops any text they send.
class BarOwner : public QVMessageInputViewDelegate {
public:
    void didSendTextAction(const QString&) override {}
};

// A caption over each sample.
void caption(os::View* canvas, double y, const QString& text) {
    auto* label = new os::Label(os::Rect(10, y, kWidth - 20, 22));
    label->setText(text);
    label->setTextColor(gallery::kText);
    canvas->addSubview(label);
}

// The bar in its looks: empty, typed, voice mode, without buttons.
os::View* barColumn() {
    // One delegate serves the four bars and has to outlive them, since rendering happens after
    // this function returns.
    static BarOwner owner;
    // The switch to voice mode shows at once.
    os::AnimationsEnabledScope noAnimations(false);
    // Each look takes 82 points, with the caption at y and the bar at y + 26, so the looks start
    // at 6, 88, 170 and 252 and the canvas is 334 high. A new look needs the 4 raised too.
    os::View* canvas = gallery::canvas(kWidth, 4 * 82 + 6);
    canvas->setBackgroundColor(os::rgb(235, 235, 235));
    const struct {
        const char* title;
        bool buttons;
        QString typed;
        bool voice;
    } looks[] = {
        {"empty: the placeholder", true, {}, false},
        {"typed", true, QStringLiteral("明天的课几点开始?"), false},
        {"voice mode: hold to talk", true, QStringLiteral("kept while talking"), true},
        {"no buttons (the thread page's reply bar)", false, {}, false},
    };
    double y = 6;
    for (const auto& look : looks) {
        caption(canvas, y, QString::fromUtf8(look.title));
        auto* bar = new QVMessageInputView(os::Rect(0, y + 26, kWidth, QVMessageInputView::kHeight));
        // One flag drives the voice, face and media buttons together, so a look has either the
        // three of them or none.
        bar->setAllowsSendVoice(look.buttons);
        bar->setAllowsSendFace(look.buttons);
        bar->setAllowsSendMultiMedia(look.buttons);
        bar->setDelegate(&owner);
        canvas->addSubview(bar);
        if (!look.typed.isEmpty())
            bar->inputTextView()->setText(look.typed);
        // Comes after the text is set, so the third look enters voice mode with a draft already in
        // the bar. The button is passed in as if it had been tapped.
        if (look.voice)
            bar->messageStyleButtonClicked(bar->voiceChangeButton());
        y += 82;
    }
    return canvas;
}

// A round sticker face in `color`.
os::Image sticker(const QColor& color, int mouth) {
    QImage pixels(120, 120, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the area around the face has to be cleared first.
    pixels.fill(Qt::transparent);
    QPainter p(&pixels);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(10, 10, 100, 100));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(36, 40, 14, 18));
    p.drawEllipse(QRectF(70, 40, 14, 18));
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath smile;
    smile.moveTo(38, 76);
    // `mouth` moves the curve's control point, and the middle of the curve follows by half: 24
    // puts it at y = 88 for a smile, 0 draws a flat line and -16 lifts it to y = 68 for a frown.
    smile.quadTo(60, 76 + mouth, 82, 76);
    p.drawPath(smile);
    return os::Image(pixels, 2.0);
}

// Paints three named sets of twelve stickers once, in the constructor, and then hands out shared
// pointers to them. Panels that use the same source therefore see the same set objects.
class StickerSets : public QVEmotionManagerViewDataSource {
public:
    StickerSets() {
        const QColor colors[] = {os::rgb(255, 114, 0), os::rgb(38, 168, 92), os::rgb(74, 144, 217),
                                 os::rgb(214, 69, 101)};
        for (const QString& name : {QStringLiteral("默认"), QStringLiteral("小橙"), QStringLiteral("表情")}) {
            auto set = std::make_shared<QVEmotionManager>();
            set->emotionName = name;
            // sets.size() is the number of sets finished so far and shifts the colours from set to
            // set. For i = 5 in the second set the colour is (5 + 1) % 4 = 2 and the mouth 24 - 8
            // * 5 = -16. Colours repeat after 4 and mouths after 6, so the twelve stickers of a
            // set all differ.
            for (int i = 0; i < 12; ++i)
                set->emotions.append({sticker(colors[(i + sets.size()) % 4], 24 - 8 * (i % 6)),
                                      QStringLiteral("%1/%2.gif").arg(name).arg(i)});
            sets.append(set);
        }
    }
    int numberOfEmotionManagers() override { return int(sets.size()); }
    // value() returns a null pointer for a column out of range.
    std::shared_ptr<QVEmotionManager> emotionManagerForColumn(int column) override { return sets.value(column); }
    QList<std::shared_ptr<QVEmotionManager>> emotionManagersAtManager() override { return sets; }

    QList<std::shared_ptr<QVEmotionManager>> sets;
};

os::View* emotionPanel() {
    // Painted on the first call and kept, so the panel's data source is still there when the panel
    // is rendered.
    static StickerSets sets;
    os::View* canvas = gallery::canvas(kWidth, kPanelHeight);
    auto* panel = new QVEmotionManagerView(os::Rect(0, 0, kWidth, kPanelHeight));
    panel->setDataSource(&sets);
    canvas->addSubview(panel);
    return canvas;
}

// A share item's icon: a simple glyph on white.
os::Image shareIcon(int kind) {
    QImage pixels(120, 120, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::white);
    QPainter p(&pixels);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 126, 132), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The remainder lets a longer list of titles reuse the five glyphs: item 5 gets the picture
    // again, item 8 the question mark.
    switch (kind % 5) {
    case 0:  // picture
        p.drawRoundedRect(QRectF(28, 34, 64, 52), 6, 6);
        p.drawPolyline(QPolygonF({QPointF(34, 80), QPointF(52, 60), QPointF(66, 72), QPointF(76, 62), QPointF(88, 78)}));
        break;
    case 1:  // camera
        p.drawRoundedRect(QRectF(26, 40, 68, 46), 8, 8);
        p.drawEllipse(QRectF(46, 48, 28, 28));
        break;
    case 2:  // location
        p.drawEllipse(QRectF(44, 30, 32, 32));
        p.drawLine(QPointF(60, 62), QPointF(60, 90));
        break;
    case 3:  // question
        p.drawEllipse(QRectF(30, 30, 60, 60));
        p.drawText(QRectF(30, 30, 60, 60), Qt::AlignCenter, QStringLiteral("?"));
        break;
    default:  // topic
        p.drawLine(QPointF(32, 44), QPointF(88, 44));
        p.drawLine(QPointF(32, 60), QPointF(88, 60));
        p.drawLine(QPointF(32, 76), QPointF(70, 76));
        break;
    }
    return os::Image(pixels, 2.0);
}

// Builds the same nine items for both entries; `secondPage` only decides whether the menu is moved
// on by one page afterwards.
os::View* shareMenu(bool secondPage) {
    os::View* canvas = gallery::canvas(kWidth, kPanelHeight);
    auto* menu = new QVShareMenuView(os::Rect(0, 0, kWidth, kPanelHeight));
    menu->setBackgroundColor(os::rgbF(0.961, 0.961, 0.961));
    const QStringList titles{QStringLiteral("照片"), QStringLiteral("拍摄"), QStringLiteral("位置"),
                             QStringLiteral("提问"), QStringLiteral("话题"), QStringLiteral("相册"),
                             QStringLiteral("视频"), QStringLiteral("地图"), QStringLiteral("问答")};
    QList<QVShareMenuItem> items;
    for (int i = 0; i < titles.size(); ++i)
        items.append(QVShareMenuItem(shareIcon(i), titles[i]));
    menu->setShareMenuItems(items);
    canvas->addSubview(menu);
    if (secondPage) {
        // One page is as wide as the menu. No finger swipes here, so the callback for the end of a
        // swipe is called by hand once the offset is set, and the page control is then told to
        // refresh.
        menu->shareMenuScrollView()->setContentOffset({kWidth, 0});
        menu->scrollViewDidEndDecelerating(menu->shareMenuScrollView());
        menu->shareMenuPageControl()->updateCurrentPageDisplay();
    }
    return canvas;
}

// A Factory takes no arguments, so the lambdas fix the page flag and wrap the raw view in a Built.
const bool registered = gallery::add("chatkit/input-bar", [] { return gallery::of(barColumn()); }) &&
                        gallery::add("chatkit/emotion-panel", [] { return gallery::of(emotionPanel()); }) &&
                        gallery::add("chatkit/share-panel", [] { return gallery::of(shareMenu(false)); }) &&
                        gallery::add("chatkit/share-panel-page-2", [] { return gallery::of(shareMenu(true)); });

}  // namespace gallerychatkitbar
