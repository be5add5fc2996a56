/*
 * Declares a reusable card that holds a shared course record, the kind number derived from it and
 * one tap callback. Setting the record refreshes the card's texts, icon and number together, and
 * the callback receives that number.
 */
#pragma once

#include "Controllers/Chat/TLStudyViewsSupport.h"
#include "os/ui/TableViewCell.h"

#include <functional>
#include <memory>

class TLCourseMessage;

namespace os {
class Button;
class Label;
}

// A card for one course notification: the kind's name beside its coloured
// icon, the content and the action text. A tap on the content view runs
// `courseMessageTapped` with the card's kind number.
class TLTCourseMessageCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLTCourseMessageCell");

    explicit TLTCourseMessageCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                  const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLCourseMessage>& courseMessageData() const { return m_courseMessageData; }
    // Changing fields inside the shared record later does not refresh the card; the labels are
    // filled only during this call, so it has to be called again.
    void setCourseMessageData(std::shared_ptr<TLCourseMessage> message);
    tl_study::MessageKind messageType() const { return m_messageType; }
    using Tapped = std::function<void(tl_study::MessageKind)>;
    const Tapped& courseMessageTapped() const { return m_courseMessageTapped; }
    // Independent of the record: either may be set first, and a tap needs both.
    void setCourseMessageTapped(Tapped tapped) { m_courseMessageTapped = std::move(tapped); }

    os::View* boardView() const { return m_boardView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Button* typeIcon() const { return m_typeIcon; }
    os::Label* contentLabel() const { return m_contentLabel; }
    os::Label* enterTypeLabel() const { return m_enterTypeLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<TLCourseMessage> m_courseMessageData;
    // 0 is also the number of course.close, so this start value says nothing until a record is
    // set. The tap tests the record before it passes the number on.
    tl_study::MessageKind m_messageType = 0;
    Tapped m_courseMessageTapped;
    os::View* m_boardView = nullptr;
    os::Label* m_titleLabel = nullptr;
    os::Button* m_typeIcon = nullptr;
    os::Label* m_contentLabel = nullptr;
    os::Label* m_enterTypeLabel = nullptr;
};
