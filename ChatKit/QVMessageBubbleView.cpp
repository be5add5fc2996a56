/*
 * Measures chat messages and shows one of them as a bubble. The static functions turn a message
 * into the area its cell needs, without needing a view; configureCellWithMessage then installs
 * handlers on the message, shows the views its kind uses and fills them, and layoutSubviews places
 * them from the same sizes. Measuring and placing thus share their paddings and must change
 * together. The content views are made once and hidden or shown as the bubble is reused, except
 * the voice animation, which is made anew for each voice configured. The message's loading and
 * fail states come back through StateHandler.
 */
#include "ChatKit/QVMessageBubbleView.h"

#include "ChatKit/QVBubbleMultiMediaView.h"
#include "ChatKit/QVBubbleNoticeView.h"
#include "ChatKit/QVBubblePhotoImageView.h"
#include "ChatKit/QVBubbleQuestionView.h"
#include "ChatKit/QVConfigurationHelper.h"
#include "ChatKit/QVMessageBubbleFactory.h"
#include "ChatKit/QVMessageBubbleHelper.h"
#include "ChatKit/QVMessageMemo.h"
#include "ChatKit/QVMessageVoiceFactory.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"

#include <QFile>
#include <QPointer>

#include <cmath>
#include <limits>

namespace {

// Room the bubble's tail and its rounded sides take around a text.
constexpr double kTextSideInset = 13;
constexpr double kTextTailRoom = 5.2;
// 13 + 13 + 5.2 = 31.2 points: a text 100 wide gets a bubble 131.2 wide, and layoutText takes the
// same 31.2 off again to size the label.
constexpr double kTextHorizontalRoom = kTextSideInset + kTextSideInset + kTextTailRoom;
constexpr double kTextTopRoom = 16;
// With the top room, 42 points are added to the text's height. bubbleFrame takes 16 of them as
// margins and layoutText 24 inside the bubble, so the label ends up 2 points taller than its text.
constexpr double kTextBottomRoom = 26;
constexpr double kTextLineSpacing = 3;
constexpr double kSignSide = 30;
constexpr double kVoiceHeight = 42;

std::optional<QFont>& appearanceFontSlot() {
    static std::optional<QFont> font;
    return font;
}

// A range test, so a new kind has to be numbered between these two; one outside the range is never
// laid out.
bool isKnownKind(QVMessageMediaType kind) { return kind >= QVMessageMediaTypeText && kind <= QVMessageMediaTypeQuestion; }

// The vertical margin of the visible bubble inside its area, by kind.
double verticalMargin(QVMessageMediaType kind) {
    // For photos, positions, voices and emotions, twice the margin is just the height
    // measureBubbleFrameWithMessage adds to the content (13, 27 or 16), so bubbleFrame comes back
    // to the content's own height. A margin changed here has to change there as well.
    switch (kind) {
    case QVMessageMediaTypePhoto:
    case QVMessageMediaTypeLocalPosition: return 6.5;
    case QVMessageMediaTypeVoice:
    case QVMessageMediaTypeNotice: return 13.5;
    default: return 8;
    }
}

double maximumTextWidth() {
    const os::Screen& screen = os::Screen::main();
    const os::Size size = screen.bounds().size;
    switch (screen.idiom()) {
    case os::UserInterfaceIdiom::Pad: return size.width * 0.8;
    case os::UserInterfaceIdiom::Phone:
        // Heights are matched exactly: 375 by 667 wraps texts at 225 points, 414 by 736 at 256.68,
        // and other phone sizes, these two turned on their side included, at 0.55 of the width.
        if (size.height == 667)
            return size.width * 0.6;
        if (size.height == 736)
            return size.width * 0.62;
        return size.width * 0.55;
    default: return size.width * 0.55;
    }
}

// The text as a bubble shows it, its findings marked.
os::AttributedString bubbleText(const QString& text) {
    return QVMessageBubbleHelper::sharedMessageBubbleHelper().bubbleAttributtedStringWithText(text);
}

// A length computed from sums of fractions, back on the 1/1000 point it
// stands for (a text 128 points wide must not come back 127.99999...).
double snapped(double length) { return std::round(length * 1000) / 1000; }

// Showing a widget again costs even when it already shows.
void setShown(os::View* view, bool shown) {
    // A null view is let through because showOnly lists the voice animation, which does not exist
    // before the first voice.
    if (view && view->hidden() == shown)
        view->setHidden(!shown);
}

double questionTitleHeight(const QString& title) {
    return QVMessageBubbleHelper::sharedMessageBubbleHelper()
        .measuredSize(title, os::systemFont(15), QVMessageBubbleView::widthForMulti() - 90)
        .height;
}

// The tallest title still on one line: 20 points, or one line of the title
// font where that font's lines are taller (the fonts here are).
double questionOneLineLimit() {
    static const double limit =
        std::max(20.0, os::boundingRectOfText(QStringLiteral("A"), {0, 0}, os::systemFont(15)).height());
    return limit;
}

}  // namespace

// A loading or fail handler installed on a message: it acts on its bubble
// only while that bubble still shows the message it was installed on.
struct QVMessageBubbleView::StateHandler {
    // QPointer becomes null when the bubble is destroyed, so a block called after that does
    // nothing.
    QPointer<QVMessageBubbleView> bubble;
    // Compared by address and never read through. The message stores this handler, so an owning
    // pointer here would make it keep itself alive.
    const QVMessageModel* message = nullptr;
    bool fail = false;

    void operator()(bool flag) const {
        if (!bubble || bubble->m_message.get() != message)
            return;
        if (fail)
            bubble->showFail(flag);
        else
            bubble->showLoading(flag);
    }
    // Whether `block` is a handler of `owner`.
    static bool isOf(const QVMessageStateBlock& block, const QVMessageBubbleView* owner) {
        // target gives null when the block is empty or holds some other callable, so only blocks
        // installed by configureBubbleImageView count.
        const StateHandler* handler = block.target<StateHandler>();
        return handler && handler->bubble == owner;
    }
};

// Sizes.

os::Size QVMessageBubbleView::neededSizeForText(const QString& text) {
    // As the bubble's own label lays the text out, measured once per text and width.
    return QVMessageBubbleHelper::sharedMessageBubbleHelper().measuredSize(text, appearanceFont(), maximumTextWidth(),
                                                                           kTextLineSpacing);
}

// The longer side becomes 160 and the other follows in proportion, but not below 50: 800 by 400
// gives 160 by 80, while 1600 by 400 would give 40 and gets 50. A missing, empty or square picture
// takes 140 by 140, so the divisions never meet a zero.
os::Size QVMessageBubbleView::neededSizeForPhoto(const os::Image& photo) {
    const os::Size size = photo.isNull() ? os::Size{} : photo.size();
    const double w = size.width, h = size.height;
    if (w <= 0 || h <= 0 || w == h)
        return {140, 140};
    if (w > h)
        return {160, std::max(h * 160 / w, 50.0)};
    return {std::max(w * 160 / h, 50.0), 160};
}

os::Size QVMessageBubbleView::neededSizeForVoicePath(const QString&, const QString& voiceDuration) {
    const double d = voiceDuration.trimmed().toDouble() - 1;
    const double width = d > 0 ? 100 + d * 120 / 59 : 100;
    return {width, kVoiceHeight};
}

os::Size QVMessageBubbleView::neededSizeForEmotion() { return {100, 100}; }

os::Size QVMessageBubbleView::neededSizeForLocalPostion() { return {140, 140}; }

os::Size QVMessageBubbleView::neededSizeForMultiMedia() { return {widthForMulti(), 116}; }

double QVMessageBubbleView::widthForMulti() {
    return std::min(os::Screen::main().bounds().size.width, 414.0) - 120;
}

// The measurement behind getBubbleFrameWithMessage, made afresh on each call. The result is the
// whole cell area, margins included: a text 100 by 20 gives 131.2 by 62.
os::Size QVMessageBubbleView::measureBubbleFrameWithMessage(const QVMessageModel& message) {
    switch (message.messageMediaType()) {
    case QVMessageMediaTypeText: {
        const os::Size text = neededSizeForText(message.text());
        return {text.width + kTextHorizontalRoom, text.height + kTextTopRoom + kTextBottomRoom};
    }
    case QVMessageMediaTypePhoto: {
        const os::Size photo = neededSizeForPhoto(message.photo());
        return {photo.width, photo.height + 13};
    }
    // No margin is added for a video: layoutPhoto puts it at the very top of the area.
    case QVMessageMediaTypeVideo: return neededSizeForPhoto(message.videoConverPhoto());
    case QVMessageMediaTypeVoice:
        return {neededSizeForVoicePath(message.voicePath(), message.voiceDuration()).width, kVoiceHeight + 27};
    case QVMessageMediaTypeEmotion: return {100, 100 + 16};
    case QVMessageMediaTypeLocalPosition: return {140, 140 + 13};
    case QVMessageMediaTypeMultiMedia: return {widthForMulti(), 116 + 13};
    case QVMessageMediaTypeTag: return {0, 0};
    case QVMessageMediaTypeNotice:
        return QVBubbleNoticeView::calculateViewSizeWithContent(
            message.noticeContent(), qint64(os::Screen::main().bounds().size.width));
    case QVMessageMediaTypeQuestion: {
        const double title = questionTitleHeight(message.multimediaTitle());
        // A one-line title 18 points high gives 18 + 45 + 16 + 8 + 6 = 93; once it wraps, the
        // height is fixed at 113, however many lines follow.
        return {widthForMulti(), title > questionOneLineLimit() ? 113 : title + 45 + 16 + 8 + 6};
    }
    }
    return {0, 0};
}

os::Size QVMessageBubbleView::getBubbleFrameWithMessage(const QVMessageModel& message) {
    // Only kinds sized by their text go through the memo; the others, and empty texts, are
    // measured on each call.
    const QString text = measuredText(message);
    if (text.isEmpty())
        return measureBubbleFrameWithMessage(message);
    const os::Screen& screen = os::Screen::main();
    const os::Size screenSize = screen.bounds().size;
    const QFont font = appearanceFont();
    const quint64 generation = QVMessageBubbleHelper::sharedMessageBubbleHelper().measureGeneration();
    QVMessageMemo::Area& kept = QVMessageMemo::of(message).area;
    // The inputs of the area are compared one by one: a purge, another kind, an edited text, a
    // turned screen or a new appearance font each fail the test and lead to a fresh measurement.
    // An input added to measureBubbleFrameWithMessage for these kinds has to be added here too, or
    // an old area would be returned.
    if (kept.valid && kept.generation == generation && kept.kind == message.messageMediaType() &&
        kept.screen == screenSize && kept.idiom == screen.idiom() && kept.font == font && kept.text == text)
        return kept.area;
    const os::Size area = measureBubbleFrameWithMessage(message);
    kept =
        QVMessageMemo::Area{true, generation, message.messageMediaType(), text, screenSize, screen.idiom(), font, area};
    return area;
}

double QVMessageBubbleView::calculateCellHeightWithMessage(const QVMessageModel& message) {
    return getBubbleFrameWithMessage(message).height;
}

QString QVMessageBubbleView::measuredText(const QVMessageModel& message) {
    switch (message.messageMediaType()) {
    case QVMessageMediaTypeText: return message.text();
    case QVMessageMediaTypeNotice: return message.noticeContent();
    case QVMessageMediaTypeQuestion: return message.multimediaTitle();
    default: return {};
    }
}

double QVMessageBubbleView::neededWidthForText(const QString& text) {
    const os::Rect used = os::boundingRectOfText(
        text, {std::numeric_limits<float>::max(), 20}, appearanceFont());
    return std::ceil(used.width());
}

QFont QVMessageBubbleView::appearanceFont() {
    static const QFont unset = os::systemFont(16);
    return appearanceFontSlot().value_or(unset);
}

// An empty optional brings back the 16-point system font. Areas follow the change at once, since
// both the memo and the size cache compare the font, whereas a label takes its font when its
// bubble is constructed.
void QVMessageBubbleView::setAppearanceFont(std::optional<QFont> font) { appearanceFontSlot() = std::move(font); }

// Creation.

QVMessageBubbleView::QVMessageBubbleView(const os::Rect& frame, QVMessageModelPtr message)
    : os::View(frame), m_message(std::move(message)) {
    // Without a message the sending side's colour is used. A message given here decides only that
    // colour in the constructor; picture, contents and handlers come with
    // configureCellWithMessage.
    const QVBubbleMessageType side = m_message ? m_message->bubbleMessageType() : QVBubbleMessageTypeSending;

    m_bubbleImageView = new os::ImageView(bounds());
    m_bubbleImageView->setUserInteractionEnabled(true);
    addSubview(m_bubbleImageView);

    m_displayTextView = new os::Label();
    m_displayTextView->setBackgroundColor(os::clearColor());
    m_displayTextView->setFont(font());
    m_displayTextView->setNumberOfLines(0);
    m_displayTextView->setLineSpacing(kTextLineSpacing);
    addSubview(m_displayTextView);
    setTextColorBySide(side);

    m_bubblePhotoImageView = new QVBubblePhotoImageView();
    addSubview(m_bubblePhotoImageView);
    m_videoPlayImageView = new os::ImageView(os::Image::named(QStringLiteral("MessageVideoPlay")));
    m_videoPlayImageView->sizeToFit();
    // A child of the photo view, like the location label below, so layoutPhoto places both in the
    // photo's own coordinates, and they disappear with it.
    m_bubblePhotoImageView->addSubview(m_videoPlayImageView);
    m_geolocationsLabel = new os::Label();
    m_geolocationsLabel->setFont(os::systemFont(12));
    m_geolocationsLabel->setTextColor(os::white());
    m_geolocationsLabel->setBackgroundColor(os::clearColor());
    m_geolocationsLabel->setNumberOfLines(0);
    m_geolocationsLabel->setLineBreakMode(os::LineBreakMode::TruncateTail);
    m_bubblePhotoImageView->addSubview(m_geolocationsLabel);

    // The size given here stays: the layout functions read it back from the frame and change only
    // the position. The same holds for the unread dot and the fail sign.
    m_voiceDurationLabel = new os::Label(os::Rect(0, 30, kSignSide, kSignSide));
    m_voiceDurationLabel->setFont(os::systemFont(13));
    m_voiceDurationLabel->setTextAlignment(os::TextAlignment::Center);
    m_voiceDurationLabel->setTextColor(os::rgbF(0.579, 0.579, 0.579));
    m_voiceDurationLabel->setBackgroundColor(os::clearColor());
    m_voiceDurationLabel->setHidden(true);
    addSubview(m_voiceDurationLabel);

    m_emotionImageView = new os::ImageView();
    addSubview(m_emotionImageView);

    m_voiceUnreadDotImageView = new os::ImageView(os::Rect(0, 0, 10, 10));
    m_voiceUnreadDotImageView->setImage(os::Image::named(
        QVConfigurationHelper::appearance()
            ->messageTableStyleValue(QVConfigurationHelper::kMessageTableVoiceUnreadImageNameKey)
            .toString()));
    m_voiceUnreadDotImageView->setHidden(true);
    addSubview(m_voiceUnreadDotImageView);

    m_bubbleMultiMediaView = new QVBubbleMultiMediaView();
    addSubview(m_bubbleMultiMediaView);
    m_bubbleNoticeView = new QVBubbleNoticeView();
    addSubview(m_bubbleNoticeView);
    m_bubbleQuestionView = QVBubbleQuestionView::createQVBubbleQuestionView();
    addSubview(m_bubbleQuestionView);

    m_failImageView = new os::ImageView(os::Rect(0, 30, kSignSide, kSignSide));
    m_failImageView->setImage(os::Image::named(QStringLiteral("SendFail")));
    m_failImageView->setHidden(true);
    addSubview(m_failImageView);

    m_indicatorView = new os::ActivityIndicator(os::ActivityIndicatorStyle::Gray);
    m_indicatorView->setFrame(os::Rect(0, 30, kSignSide, kSignSide));
    m_indicatorView->setHidden(true);
    addSubview(m_indicatorView);
}

QVMessageBubbleView::~QVMessageBubbleView() { detachHandlers(); }

// Configuration.

void QVMessageBubbleView::configureCellWithMessage(QVMessageModelPtr message) {
    if (message != m_message) {
        // Has to come before m_message is replaced, as detachHandlers works on the message still
        // held.
        detachHandlers();
        // What the old message was doing is not the new one's.
        m_indicatorView->stopAnimating();
        m_indicatorView->setHidden(true);
    }
    m_message = std::move(message);
    // showLoading may have turned touches off for the earlier message.
    setUserInteractionEnabled(true);
    if (!m_message)
        return;
    configureBubbleImageView(m_message);
    configureMessageDisplayMediaWithMessage(m_message);
}

void QVMessageBubbleView::detachHandlers() {
    if (!m_message)
        return;
    // By now another bubble may show the same message and have put its own block there; that one
    // must stay.
    if (StateHandler::isOf(m_message->showBlock(), this))
        m_message->setShowBlock({});
    if (StateHandler::isOf(m_message->failBlock(), this))
        m_message->setFailBlock({});
}

void QVMessageBubbleView::setTextColorBySide(QVBubbleMessageType side) {
    m_displayTextView->setTextColor(side == QVBubbleMessageTypeSending ? os::white() : os::black());
}

void QVMessageBubbleView::configureBubbleImageView(const QVMessageModelPtr& message) {
    // The message holds one block of each sort, so the bubble configured last is the one it
    // reports to.
    message->setShowBlock(StateHandler{this, message.get(), false});
    message->setFailBlock(StateHandler{this, message.get(), true});

    m_failImageView->setHidden(!message->isFail());
    // showOnly does not cover the duration label and the unread dot, so they are hidden here and
    // brought back in the voice case below.
    m_voiceDurationLabel->setHidden(true);
    m_voiceUnreadDotImageView->setHidden(true);
    m_bubbleQuestionView->setHidden(true);

    const QVMessageMediaType kind = message->messageMediaType();
    const QVBubbleMessageType side = message->bubbleMessageType();
    auto factoryImage = [&] { m_bubbleImageView->setImage(QVMessageBubbleFactory::bubbleImageViewForType(side, 0, kind)); };
    // Every content view but the ones a kind shows.
    auto showOnly = [&](std::initializer_list<os::View*> shown) {
        // The bubble is reused across kinds, so a content view missing from this list would stay
        // visible under the next message.
        for (os::View* view : {static_cast<os::View*>(m_displayTextView), static_cast<os::View*>(m_bubbleImageView),
                               static_cast<os::View*>(m_bubblePhotoImageView),
                               static_cast<os::View*>(m_videoPlayImageView),
                               static_cast<os::View*>(m_geolocationsLabel), static_cast<os::View*>(m_emotionImageView),
                               static_cast<os::View*>(m_animationVoiceImageView),
                               static_cast<os::View*>(m_bubbleMultiMediaView),
                               static_cast<os::View*>(m_bubbleNoticeView),
                               static_cast<os::View*>(m_bubbleQuestionView)}) {
            setShown(view, std::find(shown.begin(), shown.end(), view) != shown.end());
        }
    };

    switch (kind) {
    case QVMessageMediaTypePhoto:
    case QVMessageMediaTypeVideo:
    case QVMessageMediaTypeLocalPosition:
        // A null entry means that sign is not wanted. It can equal a voice animation not yet made,
        // and setShown then ignores the null.
        showOnly({m_bubblePhotoImageView, kind == QVMessageMediaTypeVideo ? m_videoPlayImageView : nullptr,
                  kind == QVMessageMediaTypeLocalPosition ? m_geolocationsLabel : nullptr});
        break;
    case QVMessageMediaTypeText:
        setTextColorBySide(side);
        factoryImage();
        showOnly({m_bubbleImageView, m_displayTextView});
        break;
    case QVMessageMediaTypeVoice: {
        setTextColorBySide(side);
        factoryImage();
        // Deleted in place: taken out of the bubble first it would become a
        // window of its own for the moment before it goes.
        delete m_animationVoiceImageView;
        // The animation depends on the side, so a new view is made for each voice. The member
        // still holds the deleted pointer until this assignment; nothing that reads it, such as
        // showOnly, may come in between.
        m_animationVoiceImageView = QVMessageVoiceFactory::messageVoiceAnimationImageViewWithBubbleMessageType(side);
        addSubview(m_animationVoiceImageView);
        showOnly({m_bubbleImageView, m_animationVoiceImageView});
        m_voiceDurationLabel->setHidden(false);
        m_voiceUnreadDotImageView->setHidden(message->isRead());
        break;
    }
    case QVMessageMediaTypeEmotion:
        factoryImage();
        showOnly({m_emotionImageView});
        break;
    case QVMessageMediaTypeMultiMedia:
        factoryImage();
        showOnly({m_bubbleImageView, m_bubbleMultiMediaView});
        break;
    case QVMessageMediaTypeNotice: showOnly({m_bubbleNoticeView}); break;
    case QVMessageMediaTypeQuestion:
        factoryImage();
        showOnly({m_bubbleImageView, m_bubbleQuestionView});
        break;
    case QVMessageMediaTypeTag: break;
    default:
        // A kind the kit does not know shows nothing.
        showOnly({});
        break;
    }
}

void QVMessageBubbleView::configureMessageDisplayMediaWithMessage(const QVMessageModelPtr& message) {
    const QVBubbleMessageType side = message->bubbleMessageType();
    switch (message->messageMediaType()) {
    case QVMessageMediaTypeText: {
        QVMessageMemo::Text& kept = QVMessageMemo::of(*message).text;
        const quint64 generation = QVMessageBubbleHelper::sharedMessageBubbleHelper().measureGeneration();
        // The attributed text is remade only after an edit or a cache purge; otherwise a reused
        // cell takes the one kept with the message and skips even the helper's lookup.
        if (const QString text = message->text(); !kept.valid || kept.generation != generation || kept.text != text)
            kept = QVMessageMemo::Text{true, generation, text, bubbleText(text)};
        m_displayTextView->setAttributedText(kept.attributed);
        break;
    }
    case QVMessageMediaTypePhoto:
        m_bubblePhotoImageView->configureMessagePhoto(message->photo(), message->thumbnailUrl(),
                                                      message->originPhotoUrl(), side);
        break;
    case QVMessageMediaTypeVideo:
        m_bubblePhotoImageView->configureMessagePhoto(message->videoConverPhoto(), message->thumbnailUrl(),
                                                      message->originPhotoUrl(), side);
        break;
    case QVMessageMediaTypeVoice:
        // Cut to whole seconds, not rounded: "12.7" shows 12'', and a text that is no number shows
        // 0''.
        m_voiceDurationLabel->setText(
            QStringLiteral("%1''").arg(qint64(message->voiceDuration().trimmed().toDouble())));
        break;
    case QVMessageMediaTypeEmotion: {
        // Cleared before the file is tried, so a missing or unreadable file leaves the view empty
        // instead of showing the last message's picture.
        m_emotionImageView->stopAnimating();
        m_emotionImageView->setAnimationImages({});
        m_emotionImageView->setImage({});
        QFile file(message->emotionPath());
        if (message->emotionPath().isEmpty() || !file.open(QIODevice::ReadOnly))
            break;
        if (const std::optional<os::AnimatedImage> animated = os::Image::animatedFromData(file.readAll())) {
            m_emotionImageView->setImage(animated->frames.value(0));
            if (animated->frames.size() > 1) {
                m_emotionImageView->setAnimatedImage(*animated);
                m_emotionImageView->startAnimating();
            }
        }
        break;
    }
    case QVMessageMediaTypeLocalPosition:
        m_bubblePhotoImageView->configureMessagePhoto(message->localPositionPhoto(), {}, {}, side);
        m_geolocationsLabel->setText(message->geolocations());
        break;
    case QVMessageMediaTypeMultiMedia:
        m_bubbleMultiMediaView->configureMessageTitle(message->multimediaTitle(), message->multimediaSummary(),
                                                      message->multimediaImage(), message->multimediaSourceUrl(),
                                                      side);
        break;
    case QVMessageMediaTypeNotice:
        m_bubbleNoticeView->configureMessageTitle(message->noticeTitle(), message->noticeContent(),
                                                  message->noticeRedirectInfo(), side);
        break;
    case QVMessageMediaTypeQuestion:
        m_bubbleQuestionView->configureMessageTitle(message->multimediaTitle(), message->multimediaSummary(),
                                                    message->questionType(), side);
        break;
    default: break;
    }
    // The new message may have another size or side while the bubble's own frame stays the same,
    // so the placing must be asked for.
    setNeedsLayout();
}

// State handlers.

void QVMessageBubbleView::showLoading(bool show) {
    // When StateHandler calls, m_message is set: the handler has just compared it with its own
    // message, which is never null.
    if (show) {
        m_voiceDurationLabel->setHidden(true);
        m_failImageView->setHidden(true);
        m_indicatorView->startAnimating();
        m_indicatorView->setHidden(false);
        // A received photo or voice waits for its file.
        if (m_message->bubbleMessageType() == QVBubbleMessageTypeReceiving)
            setUserInteractionEnabled(false);
        return;
    }
    // Only a voice has a duration to bring back. The fail sign hidden above stays hidden until
    // showFail or a new configuration decides on it.
    m_voiceDurationLabel->setHidden(m_message->messageMediaType() != QVMessageMediaTypeVoice);
    m_indicatorView->stopAnimating();
    m_indicatorView->setHidden(true);
    setUserInteractionEnabled(true);
}

void QVMessageBubbleView::showFail(bool failed) {
    // Success and failure alike end the loading, so the spinner goes and touches come back
    // whatever the flag.
    m_failImageView->setHidden(!failed);
    m_indicatorView->stopAnimating();
    m_indicatorView->setHidden(true);
    setUserInteractionEnabled(true);
}

// Geometry.

os::Rect QVMessageBubbleView::bubbleFrame() const {
    if (!m_message)
        return {};
    const os::Size size = getBubbleFrameWithMessage(*m_message);
    const QVMessageMediaType kind = m_message->messageMediaType();
    const double margin = verticalMargin(kind);
    const double x = m_message->bubbleMessageType() == QVBubbleMessageTypeSending ? bounds().width() - size.width : 0;
    // A text area of 131.2 by 62 gives a bubble 131.2 by 46 at y 8; in a view 320 wide it starts
    // at x 188.8 when sent and at 0 when received.
    return {x, margin, size.width, size.height - 2 * margin};
}

void QVMessageBubbleView::configureFailImageWithFrame(const os::Rect& bubble) {
    const os::Size sign = m_failImageView->frame().size;
    const bool receiving = m_message && m_message->bubbleMessageType() == QVBubbleMessageTypeReceiving;
    const double x = receiving ? bubble.x() + bubble.width() : bubble.x() - sign.width;
    // 8 is the top margin of a text bubble, so the sign is centred on it: a bubble 46 high gives y
    // (46 - 30) / 2 + 8 = 16, and both centres lie at 31.
    const os::Rect frame(x, (bubble.height() - kSignSide) / 2 + 8, sign.width, sign.height);
    m_failImageView->setFrame(frame);
    m_indicatorView->setFrame(frame);
}

void QVMessageBubbleView::configureVoiceDurationLabelFrameWithBubbleFrame(const os::Rect& bubble) {
    const os::Size label = m_voiceDurationLabel->frame().size;
    const bool receiving = m_message && m_message->bubbleMessageType() == QVBubbleMessageTypeReceiving;
    const double x = receiving ? bubble.x() + bubble.width() : bubble.x() - label.width;
    // A voice bubble starts at 13.5, so its 42 points give (42 - 30) / 2 + 13.5 = 19.5. The signs
    // take the same frame, as showLoading hides the label and shows the spinner in its place.
    const os::Rect frame(x, (bubble.height() - kSignSide) / 2 + 13.5, label.width, label.height);
    m_voiceDurationLabel->setFrame(frame);
    m_failImageView->setFrame(frame);
    m_indicatorView->setFrame(frame);
}

void QVMessageBubbleView::configureVoiceUnreadDotImageViewFrameWithBubbleFrame(const os::Rect& bubble) {
    const os::Size dot = m_voiceUnreadDotImageView->frame().size;
    const bool receiving = m_message && m_message->bubbleMessageType() == QVBubbleMessageTypeReceiving;
    const double x = receiving ? bubble.x() + bubble.width() + 20 : bubble.x() - 20;
    m_voiceUnreadDotImageView->setFrame(os::Rect(x, 10, dot.width, dot.height));
}

void QVMessageBubbleView::layoutSubviews() {
    if (!m_message || !isKnownKind(m_message->messageMediaType()))
        return;
    const os::Rect bubble = bubbleFrame();
    switch (m_message->messageMediaType()) {
    case QVMessageMediaTypeText:
    case QVMessageMediaTypeVoice:
    case QVMessageMediaTypeEmotion:
        configureFailImageWithFrame(bubble);
        // layoutText reads the centre of this view, so it is placed first.
        m_bubbleImageView->setFrame(bubble);
        if (m_message->messageMediaType() == QVMessageMediaTypeText)
            layoutText(bubble);
        else if (m_message->messageMediaType() == QVMessageMediaTypeVoice)
            layoutVoice(bubble);
        else
            m_emotionImageView->setFrame(os::Rect(bubble.x(), bubble.y(), 100, 100));
        break;
    case QVMessageMediaTypePhoto:
    case QVMessageMediaTypeVideo:
    case QVMessageMediaTypeLocalPosition: layoutPhoto(); break;
    case QVMessageMediaTypeMultiMedia: {
        m_bubbleImageView->setFrame(bubble);
        const bool sending = m_message->bubbleMessageType() == QVBubbleMessageTypeSending;
        const os::Size card = neededSizeForMultiMedia();
        m_bubbleMultiMediaView->setFrame(
            os::Rect(sending ? bounds().width() - widthForMulti() : 0, 0, card.width, card.height));
        configureFailImageWithFrame(m_bubbleImageView->frame());
        break;
    }
    case QVMessageMediaTypeNotice: m_bubbleNoticeView->setFrame(bubble); break;
    case QVMessageMediaTypeQuestion:
        m_bubbleImageView->setFrame(bubble);
        m_bubbleQuestionView->setFrame(bubble);
        break;
    default: break;
    }
}

void QVMessageBubbleView::layoutText(const os::Rect& bubble) {
    // Undoes the room added when measuring: 131.2 - 31.2 should be 100, and a result a hair below
    // would make the label break a line the measurement did not.
    const os::Size size{snapped(bubble.width() - kTextHorizontalRoom), snapped(bubble.height() - 24)};
    // Centred on the bubble, moved away from its tail.
    const double shift = m_message->bubbleMessageType() == QVBubbleMessageTypeSending ? -kTextTailRoom / 2
                                                                                       : kTextTailRoom / 2;
    const os::Point centre = m_bubbleImageView->center();
    // The tail takes 5.2 points on one side only, so the label moves by half of that: 2.6 to the
    // left for a sent text, 2.6 to the right for a received one.
    m_displayTextView->setFrame(
        os::Rect(centre.x + shift - size.width / 2, centre.y - size.height / 2, size.width, size.height));
}

void QVMessageBubbleView::layoutVoice(const os::Rect& bubble) {
    if (m_animationVoiceImageView) {
        const os::Size voice = m_animationVoiceImageView->frame().size;
        const bool receiving = m_message->bubbleMessageType() == QVBubbleMessageTypeReceiving;
        // The animation keeps 20 points from the outer edge: the left one in a received bubble,
        // the right one in a sent one.
        const double x = receiving ? bubble.x() + 20 : bubble.x() + bubble.width() - 20 - voice.width;
        m_animationVoiceImageView->setFrame(
            os::Rect(x, bubble.y() + (bubble.height() - voice.height) / 2, voice.width, voice.height));
    }
    // Runs after configureFailImageWithFrame and replaces the sign frames set there; in the other
    // order the signs would sit 5.5 points higher.
    configureVoiceDurationLabelFrameWithBubbleFrame(bubble);
    configureVoiceUnreadDotImageViewFrameWithBubbleFrame(bubble);
}

void QVMessageBubbleView::layoutPhoto() {
    const QVMessageMediaType kind = m_message->messageMediaType();
    const os::Size size =
        neededSizeForPhoto(kind == QVMessageMediaTypeVideo ? m_message->videoConverPhoto() : m_message->photo());
    // Matches the measured area: 13 points were added for a photo or position, half of them above,
    // and none for a video.
    const double y = kind == QVMessageMediaTypeVideo ? 0 : 6.5;
    const double x = m_message->bubbleMessageType() == QVBubbleMessageTypeSending ? bounds().width() - size.width : 0;
    const os::Rect frame(x, y, size.width, size.height);
    configureFailImageWithFrame(frame);
    m_bubblePhotoImageView->setFrame(frame);
    m_videoPlayImageView->setCenter(os::Point{size.width / 2, size.height / 2});
    // In a picture 140 by 140 the label covers x 11 to 131 and y 93 to 133, leaving 7 points below
    // it.
    m_geolocationsLabel->setFrame(os::Rect(11, size.height - 47, size.width - 20, 40));
}

// Font.

QFont QVMessageBubbleView::font() const { return m_font.value_or(appearanceFont()); }

void QVMessageBubbleView::setFont(const QFont& font) {
    // Kept besides the label's own setting so that font() goes on giving this font when the
    // appearance font changes later.
    m_font = font;
    m_displayTextView->setFont(font);
}
