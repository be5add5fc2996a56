#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <QFont>

#include <memory>
#include <optional>

class QVBubbleMultiMediaView;
class QVBubbleNoticeView;
class QVBubblePhotoImageView;
class QVBubbleQuestionView;

using QVMessageModelPtr = std::shared_ptr<QVMessageModel>;

// The content of a chat cell: one view that shows any kind of message and
// switches its subviews by kind (text with highlighted links, photo, video
// cover, voice with its length and unread dot, emotion, location, link,
// notice and question cards), over the stretchable bubble background, with
// the sending indicator and the send-failed sign beside it.
//
// The sizes every kind needs are class operations, so row heights need no
// view. The subviews are made once per bubble and only shown or hidden
// afterwards. The bubble installs a loading and a fail handler on the
// message it shows; given another message it takes its handlers back from
// the old one, and a handler whose bubble shows another message (or is
// gone) does nothing. Main thread only.
class QVMessageBubbleView : public os::View {
    Q_OBJECT
public:
    // Sizes, width x height in points, on the main screen.
    static os::Size neededSizeForText(const QString& text);
    static os::Size neededSizeForPhoto(const os::Image& photo);
    static os::Size neededSizeForVoicePath(const QString& voicePath, const QString& voiceDuration);
    static os::Size neededSizeForEmotion();
    static os::Size neededSizeForLocalPostion();
    static os::Size neededSizeForMultiMedia();
    static double widthForMulti();
    // The whole bubble area of a message, margins included; zero for kinds
    // outside 0-9. A text-sized area is kept per message until its text, the
    // font or the screen changes.
    static os::Size getBubbleFrameWithMessage(const QVMessageModel& message);
    static double calculateCellHeightWithMessage(const QVMessageModel& message);
    // The text whose layout sizes a message's bubble (its text, a notice's
    // content, a question's title); empty for kinds sized without text.
    static QString measuredText(const QVMessageModel& message);
    // A text's width on one line in the appearance font, rounded up.
    static double neededWidthForText(const QString& text);

    // The font of bubbles that set none (system font 16 while unset).
    static QFont appearanceFont();
    static void setAppearanceFont(std::optional<QFont> font);

    // Makes every subview once, for a first message.
    QVMessageBubbleView(const os::Rect& frame, QVMessageModelPtr message);
    ~QVMessageBubbleView() override;

    // Stores the message, turns touches on, then the background and the content.
    void configureCellWithMessage(QVMessageModelPtr message);
    void configureBubbleImageView(const QVMessageModelPtr& message);
    void configureMessageDisplayMediaWithMessage(const QVMessageModelPtr& message);

    // The visible bubble inside the view (the menu's target).
    os::Rect bubbleFrame() const;

    // The signs placed for a bubble frame.
    void configureFailImageWithFrame(const os::Rect& bubbleFrame);
    void configureVoiceDurationLabelFrameWithBubbleFrame(const os::Rect& bubbleFrame);
    void configureVoiceUnreadDotImageViewFrameWithBubbleFrame(const os::Rect& bubbleFrame);

    QFont font() const;
    void setFont(const QFont& font);

    QVMessageModelPtr message() const { return m_message; }
    os::Label* displayTextView() const { return m_displayTextView; }
    os::ImageView* bubbleImageView() const { return m_bubbleImageView; }
    os::ImageView* emotionImageView() const { return m_emotionImageView; }
    os::ImageView* animationVoiceImageView() const { return m_animationVoiceImageView; }
    os::ImageView* voiceUnreadDotImageView() const { return m_voiceUnreadDotImageView; }
    os::Label* voiceDurationLabel() const { return m_voiceDurationLabel; }
    QVBubblePhotoImageView* bubblePhotoImageView() const { return m_bubblePhotoImageView; }
    os::ImageView* videoPlayImageView() const { return m_videoPlayImageView; }
    os::Label* geolocationsLabel() const { return m_geolocationsLabel; }
    QVBubbleMultiMediaView* bubbleMultiMediaView() const { return m_bubbleMultiMediaView; }
    QVBubbleNoticeView* bubbleNoticeView() const { return m_bubbleNoticeView; }
    os::ActivityIndicator* indicatorView() const { return m_indicatorView; }
    os::ImageView* failImageView() const { return m_failImageView; }
    QVBubbleQuestionView* bubbleQuestionView() const { return m_bubbleQuestionView; }

    void layoutSubviews() override;

private:
    struct StateHandler;
    // The area measured afresh.
    static os::Size measureBubbleFrameWithMessage(const QVMessageModel& message);
    void showLoading(bool show);
    void showFail(bool failed);
    // Takes this bubble's handlers back from the message it showed.
    void detachHandlers();
    void layoutText(const os::Rect& bubble);
    void layoutVoice(const os::Rect& bubble);
    void layoutPhoto();
    void setTextColorBySide(QVBubbleMessageType side);

    QVMessageModelPtr m_message;
    os::Label* m_displayTextView = nullptr;
    os::ImageView* m_bubbleImageView = nullptr;
    os::ImageView* m_emotionImageView = nullptr;
    os::ImageView* m_animationVoiceImageView = nullptr;
    os::ImageView* m_voiceUnreadDotImageView = nullptr;
    os::Label* m_voiceDurationLabel = nullptr;
    QVBubblePhotoImageView* m_bubblePhotoImageView = nullptr;
    os::ImageView* m_videoPlayImageView = nullptr;
    os::Label* m_geolocationsLabel = nullptr;
    QVBubbleMultiMediaView* m_bubbleMultiMediaView = nullptr;
    QVBubbleNoticeView* m_bubbleNoticeView = nullptr;
    std::optional<QFont> m_font;
    os::ActivityIndicator* m_indicatorView = nullptr;
    os::ImageView* m_failImageView = nullptr;
    QVBubbleQuestionView* m_bubbleQuestionView = nullptr;
};
