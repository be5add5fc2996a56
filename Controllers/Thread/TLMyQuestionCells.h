#pragma once

#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <memory>

class TLMyQuestionData;

// What the rows of the user's threads and replies share: the course name
// (its label as wide as the name in a 10-point font within 70 points, plus
// 8), the relative time of the entry, and the bottom separator.
class TLMyQuestionCell : public os::TableViewCell {
    Q_OBJECT
public:
    os::Label* courseLabel() const { return m_course; }
    os::Label* timeLabel() const { return m_time; }
    os::View* line() const { return m_line; }
    // The width the course label is given.
    double courseLabelWidth() const { return m_courseWidth; }
    const std::shared_ptr<TLMyQuestionData>& myQuestionData() const { return m_data; }

    void setMyQuestionData(std::shared_ptr<TLMyQuestionData> data);
    void hideLastCellFooterLine(bool hide);

    os::Size sizeThatFits(os::Size size) const override;
    void layoutSubviews() override;

protected:
    TLMyQuestionCell(os::TableViewCellStyle style, const QString& reuseIdentifier);
    virtual void showEntry(const TLMyQuestionData& data) = 0;
    // The rows above the course line.
    virtual void layoutEntry(const os::Rect& bounds) = 0;
    virtual double entryHeight(double width) const = 0;

    std::shared_ptr<TLMyQuestionData> m_data;

private:
    QPointer<os::Label> m_course;
    QPointer<os::Label> m_time;
    QPointer<os::View> m_line;
    double m_courseWidth = 0;
};

// A thread of the user's ("发起"): the type badge, the title and the reply count.
class TLAskQuestionCell : public TLMyQuestionCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("TLAskQuestionCell");
    explicit TLAskQuestionCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                               const QString& reuseIdentifier = {});

    os::Label* typeLabel() const { return m_type; }
    os::Label* titleLabel() const { return m_title; }
    os::Label* postNumLabel() const { return m_postNum; }

protected:
    void showEntry(const TLMyQuestionData& data) override;
    void layoutEntry(const os::Rect& bounds) override;
    double entryHeight(double width) const override;

private:
    QPointer<os::Label> m_type;
    QPointer<os::Label> m_title;
    QPointer<os::Label> m_postNum;
};

// A reply of the user's ("回复"): "回复：<text>" over "问题：<title>" or "话题：<title>".
class TLPostQuestionCell : public TLMyQuestionCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("TLPostQuestionCell");
    explicit TLPostQuestionCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                const QString& reuseIdentifier = {});

    os::Label* replyLabel() const { return m_reply; }
    os::Label* threadLabel() const { return m_thread; }

protected:
    void showEntry(const TLMyQuestionData& data) override;
    void layoutEntry(const os::Rect& bounds) override;
    double entryHeight(double width) const override;

private:
    QPointer<os::Label> m_reply;
    QPointer<os::Label> m_thread;
};
