#pragma once

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/RichText.h"
#include "os/ui/TableViewCell.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TLQuestionData;
class TLQuestionPostData;

// What the header and reply cells of the thread page share: a rich-text
// view that draws no pictures itself (each picture gets an image view that
// takes taps), the picture views in the order the text asked for them, and
// the measured height.
class TLThreadContentCell : public os::TableViewCell {
    Q_OBJECT
public:
    using HeightBlock = std::function<void(double height)>;
    using ImagesBlock = std::function<void(const QList<os::ImageView*>& images, int index)>;

    os::ImageView* avatar() const { return m_avatar; }
    os::RichTextView* contentTextView() const { return m_text; }
    const QList<QPointer<os::ImageView>>& imagesArray() const { return m_imagesArray; }
    QList<os::ImageView*> images() const;

    void setHeightUpdated(HeightBlock block) { m_heightUpdated = std::move(block); }
    void setTappedImage(ImagesBlock block) { m_tappedImage = std::move(block); }

    // A picture's view was tapped: the tapped image view's index in imagesArray.
    void imageTapped(os::ImageView* view);
    // The display size of every attachment at `address`: at most the text's
    // width less 10 (kept in proportion); a narrower picture keeps its own
    // size in a reply and is left alone in the header.
    void adjustImageViewSizeWith(os::RichTextView* textView, const QUrl& address, os::Size imageSize);
    // Measures the cell again and reports the height.
    virtual void updateHeight() = 0;

protected:
    TLThreadContentCell(os::TableViewCellStyle style, const QString& reuseIdentifier, bool scalesNarrowPictures);
    // Starts a new, empty imagesArray and shows `text`.
    void showText(const os::AttributedString& text);
    // Where the rich-text view sits for a row `width` wide.
    virtual double textTop() const = 0;
    virtual os::View* pictureView(const std::shared_ptr<os::TextAttachment>& attachment, const os::Rect& frame) = 0;
    void addPictureView(os::ImageView* view);

    QPointer<os::ImageView> m_avatar;
    QPointer<os::RichTextView> m_text;
    QList<QPointer<os::ImageView>> m_imagesArray;
    HeightBlock m_heightUpdated;
    ImagesBlock m_tappedImage;
    double m_contentHeight = 0;

private:
    bool m_scalesNarrowPictures;
};

// The thread page's header row: type tag, title, rich content, author,
// time and the origin link to the thread's course plan or classroom. The
// first generation's cell; V9TLQuestionViewCell is the second's.
class TLQuestionViewCell : public TLThreadContentCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("questionCell");
    static constexpr double kNibHeight = 2000;

    explicit TLQuestionViewCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                const QString& reuseIdentifier = {});

    os::Label* questionType() const { return m_questionType; }
    os::Label* questionTitle() const { return m_questionTitle; }
    os::RichTextView* detailView() const { return m_text; }
    os::Label* nickeName() const { return m_nickeName; }
    os::Label* questionCreatedTime() const { return m_createdTime; }
    os::Button* enterCourseButton() const { return m_enterCourseButton; }
    const std::shared_ptr<TLQuestionData>& questionData() const { return m_questionData; }
    double autoHeight() const { return m_autoHeight; }

    void setEnterCoursePage(std::function<void(const QString& identifier)> block) { m_enterCoursePage = std::move(block); }
    void setQuestionData(std::shared_ptr<TLQuestionData> questionData);
    void enterCourseButtonClicked();
    void updateHeight() override;

    void layoutSubviews() override;

protected:
    TLQuestionViewCell(bool firstGeneration, os::TableViewCellStyle style, const QString& reuseIdentifier);
    double textTop() const override;
    os::View* pictureView(const std::shared_ptr<os::TextAttachment>& attachment, const os::Rect& frame) override;

private:
    bool m_firstGeneration;
    QPointer<os::Label> m_questionType;
    QPointer<os::Label> m_questionTitle;
    QPointer<os::Label> m_nickeName;
    QPointer<os::Label> m_createdTime;
    QPointer<os::Button> m_enterCourseButton;
    std::shared_ptr<TLQuestionData> m_questionData;
    std::function<void(const QString&)> m_enterCoursePage;
    double m_autoHeight = kNibHeight;
};

// The second generation's header row: the course's kind word is "课程" and
// picture addresses are only made absolute.
class V9TLQuestionViewCell : public TLQuestionViewCell {
    Q_OBJECT
public:
    explicit V9TLQuestionViewCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                  const QString& reuseIdentifier = {})
        : TLQuestionViewCell(false, style, reuseIdentifier) {}
};

// A reply row of the thread page, shared by both generations.
class TLAnswerViewCell : public TLThreadContentCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("answerCell");

    explicit TLAnswerViewCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                              const QString& reuseIdentifier = {});

    os::Label* nameLabel() const { return m_nameLabel; }
    os::Label* timeLabel() const { return m_timeLabel; }
    os::RichTextView* answerContent() const { return m_text; }
    os::View* line() const { return m_line; }
    const std::shared_ptr<TLQuestionPostData>& answerData() const { return m_answerData; }
    bool isLastCell() const { return m_isLastCell; }

    void setAnswerData(std::shared_ptr<TLQuestionPostData> answerData);
    // YES hides the separator under the reply.
    void setIsLastCell(bool isLast);
    void updateHeight() override;

    void layoutSubviews() override;

protected:
    double textTop() const override;
    os::View* pictureView(const std::shared_ptr<os::TextAttachment>& attachment, const os::Rect& frame) override;

private:
    QPointer<os::Label> m_nameLabel;
    QPointer<os::Label> m_timeLabel;
    QPointer<os::View> m_line;
    std::shared_ptr<TLQuestionPostData> m_answerData;
    bool m_isLastCell = false;
};
