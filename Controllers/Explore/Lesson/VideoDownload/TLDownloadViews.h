#pragma once

#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Models/TLBaseModel.h"
#include "Models/TLChapterData.h"
#include "os/ui/Button.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace os {
class ImageView;
class Label;
}  // namespace os

// The status of a lesson already in the user's lists: state 0 titles it
// "正在缓存" (waiting), state 1 "缓存完成" (cached); other states leave it.
class TLDownloadButton : public os::Button {
    Q_OBJECT
public:
    explicit TLDownloadButton(const os::Rect& frame = {});

    int buttonState() const { return m_buttonState; }
    void setButtonState(int state);
    const std::shared_ptr<TLDownLessonsData>& lesson() const { return m_lesson; }
    void setLesson(std::shared_ptr<TLDownLessonsData> lesson) { m_lesson = std::move(lesson); }

private:
    int m_buttonState = -1;
    std::shared_ptr<TLDownLessonsData> m_lesson;
};

// A chooser row (mode 0): the choice tick, the lesson's title and, for a
// lesson already waiting or cached, its status instead of a tick.
class TLDownloadTableViewCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLDownloadTableViewCell");
    static constexpr double kTickLeft = 8;
    static constexpr double kTickHiddenLeft = -30;

    explicit TLDownloadTableViewCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                     const QString& reuseIdentifier = kReuseIdentifier);

    int downloadTableViewCellType() const { return m_type; }
    void setDownloadTableViewCellType(int type) { m_type = type; }
    // The user's waiting and finished lists of the lesson's course, each
    // the course record first: what setLesson() flags the lesson against.
    void setCacheLists(QList<std::shared_ptr<TLBaseModel>> waiting, QList<std::shared_ptr<TLBaseModel>> finished);

    const std::shared_ptr<TLDownLessonsData>& lesson() const { return m_lesson; }
    void setLesson(std::shared_ptr<TLDownLessonsData> lesson);
    // The tick: chosen or not.
    void setupWithBool(bool chosen);
    // Sets `state` on the button when a lesson record of `dataArray` (the
    // course record at its head skipped) has the lesson's id; true then.
    bool setupButtonState(int state, const QList<std::shared_ptr<TLBaseModel>>& dataArray);

    os::Label* titleLabel() const { return m_titleLabel; }
    os::ImageView* downloadImage() const { return m_downloadImage; }
    // The tick's left offset.
    double imageViewLeft() const { return m_imageViewLeft; }
    TLDownloadButton* button() const { return m_button; }

    void layoutSubviews() override;

private:
    int m_type = 0;
    double m_imageViewLeft = kTickLeft;
    std::shared_ptr<TLDownLessonsData> m_lesson;
    QList<std::shared_ptr<TLBaseModel>> m_waiting;
    QList<std::shared_ptr<TLBaseModel>> m_finished;
    os::Label* m_titleLabel = nullptr;
    os::ImageView* m_downloadImage = nullptr;
    TLDownloadButton* m_button = nullptr;
};

// A chapter or unit heading of the chooser: its title and an arrow that
// turns by half a turn as the section opens or closes; a tap anywhere
// toggles the section.
class TLLessonDownloadHeadView : public os::View {
    Q_OBJECT
public:
    static constexpr double kHeight = 44;

    explicit TLLessonDownloadHeadView(const os::Rect& frame = {});

    const std::shared_ptr<TLChapterData>& chapterData() const { return m_chapterData; }
    void setChapterData(std::shared_ptr<TLChapterData> chapter);
    bool isExpand() const { return m_isExpand; }
    // An expanded heading shows its arrow turned by half a turn.
    void setIsExpand(bool expand);
    void setExpandButtonClick(std::function<void()> block) { m_expandButtonClick = std::move(block); }
    // The tap: the arrow starts its half turn and the section toggles.
    void espandClick();

    os::View* headView() const { return m_headView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Button* expandButton() const { return m_expandButton; }
    // The arrow's turn in half turns (0 or 1 at rest).
    double arrowTurns() const { return m_turns; }

    void layoutSubviews() override;

private:
    std::shared_ptr<TLChapterData> m_chapterData;
    bool m_isExpand = false;
    double m_turns = 0;
    std::function<void()> m_expandButtonClick;
    os::View* m_headView = nullptr;
    os::Label* m_titleLabel = nullptr;
    os::Button* m_expandButton = nullptr;
};

// The chooser's bottom bar: check-all on the left, the mode's action on
// the right (mode 1: "缓存").
class TLDownloadBottomView : public os::View {
    Q_OBJECT
public:
    static constexpr double kHeight = 50;
    static constexpr unsigned kCacheMode = 1;

    explicit TLDownloadBottomView(const os::Rect& frame = {});

    unsigned downloadBottomViewType() const { return m_type; }
    void setDownloadBottomViewType(unsigned type);

    os::Button* checkAllButton() const { return m_checkAllButton; }
    os::Button* typeButton() const { return m_typeButton; }

    // Given the check-all button's new selected state.
    void setCheckAllBlock(std::function<void(bool selected)> block) { m_checkAllBlock = std::move(block); }
    // Records the chosen lessons and returns them; empty when none was chosen.
    void setDownloadBlock(std::function<QList<std::shared_ptr<TLDownLessonsData>>()> block) {
        m_downloadBlock = std::move(block);
    }
    bool hasDownloadBlock() const { return bool(m_downloadBlock); }
    // What the last run of the download block returned.
    const QList<std::shared_ptr<TLDownLessonsData>>& downloadVideoData() const { return m_downloadVideoData; }
    // Hands downloadVideoData() to the download queue (once the lists hold them).
    void queueDownloadVideoData();

    void checkAllButtonClick(os::Button* button);
    // The cellular gate, then the download block.
    void downloadButtonClick(os::Button* button);

    void layoutSubviews() override;

private:
    unsigned m_type = 0;
    os::Button* m_checkAllButton = nullptr;
    os::Button* m_typeButton = nullptr;
    os::Control::Token m_typeToken = 0;
    std::function<void(bool)> m_checkAllBlock;
    std::function<QList<std::shared_ptr<TLDownLessonsData>>()> m_downloadBlock;
    QList<std::shared_ptr<TLDownLessonsData>> m_downloadVideoData;
};
