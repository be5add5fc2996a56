#pragma once

#include "Controllers/Chat/TLStudyViewsSupport.h"
#include "os/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>

class TLCourseMessage;

namespace os {
class Label;
}

// A row for one study notification: the kind label, the date line and a
// sentence made from the record. A tap on the content view runs
// `studyMessageTapped` with the row's kind number.
class TLStudyMessageCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLStudyMessageCell");

    explicit TLStudyMessageCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLCourseMessage>& messageData() const { return m_messageData; }
    void setMessageData(std::shared_ptr<TLCourseMessage> messageData);
    tl_study::MessageKind messageType() const { return m_messageType; }
    using Tapped = std::function<void(tl_study::MessageKind)>;
    const Tapped& studyMessageTapped() const { return m_studyMessageTapped; }
    void setStudyMessageTapped(Tapped tapped) { m_studyMessageTapped = std::move(tapped); }

    // The row's sentence for `message`; none for a kind outside the table.
    static std::optional<QString> setContentText(const TLCourseMessage& message);

    os::Label* typeLabel() const { return m_typeLabel; }
    os::Label* contentLabel() const { return m_contentLabel; }
    os::Label* creatTimeLable() const { return m_creatTimeLable; }
    os::Label* arrows() const { return m_arrows; }

    void layoutSubviews() override;

private:
    std::shared_ptr<TLCourseMessage> m_messageData;
    tl_study::MessageKind m_messageType = 0;
    Tapped m_studyMessageTapped;
    os::Label* m_typeLabel = nullptr;
    os::Label* m_contentLabel = nullptr;
    os::Label* m_creatTimeLable = nullptr;
    os::Label* m_arrows = nullptr;
    QColor m_typeTextColor;
    QColor m_typeBackground;
};
