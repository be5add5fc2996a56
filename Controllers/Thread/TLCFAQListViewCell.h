#pragma once

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <memory>

class TLQuestionData;

// A row of the thread lists: the author's avatar and nickname, the type
// badge and title, the reply count and the latest reply's relative time.
class TLCFAQListViewCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("TLCFAQListViewCell");

    explicit TLCFAQListViewCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                const QString& reuseIdentifier = {});

    os::ImageView* avatar() const { return m_avatar; }
    os::Label* nickname() const { return m_nickname; }
    os::Label* titleLabel() const { return m_title; }
    os::Label* typeLabel() const { return m_type; }
    os::Label* postNumLabel() const { return m_postNum; }
    os::Label* timeLabel() const { return m_time; }
    os::View* line() const { return m_line; }

    const std::shared_ptr<TLQuestionData>& questionData() const { return m_questionData; }
    void setQuestionData(std::shared_ptr<TLQuestionData> questionData);
    // The bottom separator shows on every row but the last.
    void setIsLastCell(bool isLast);

    os::Size sizeThatFits(os::Size size) const override;
    void layoutSubviews() override;

private:
    QPointer<os::ImageView> m_avatar;
    QPointer<os::Label> m_nickname;
    QPointer<os::Label> m_title;
    QPointer<os::Label> m_type;
    QPointer<os::Label> m_postNum;
    QPointer<os::Label> m_time;
    QPointer<os::View> m_line;
    std::shared_ptr<TLQuestionData> m_questionData;
};
