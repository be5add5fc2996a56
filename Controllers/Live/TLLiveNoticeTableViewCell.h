#pragma once

#include "os/ui/TableViewCell.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>

namespace os {
class Label;
}

// One announcement of the list: its text on a rounded card and its time
// ("HH:mm" in the device's zone).
class TLLiveNoticeTableViewCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("TLLiveNoticeTableViewCell");

    explicit TLLiveNoticeTableViewCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                       const QString& reuseIdentifier = kIdentifier);

    const QJsonObject& noticeInfo() const { return m_noticeInfo; }
    void setNoticeInfo(const QJsonObject& notice);

    // "yyyy-MM-ddTHH:mm:ss" with a zone ("Z", "+0800", "+08:00"); none when it does not parse.
    static std::optional<QDateTime> parseNoticeTime(const QString& text);

    os::View* liveNoticeBackView() const { return m_liveNoticeBackView; }
    os::Label* liveNoticeLabel() const { return m_liveNoticeLabel; }
    os::Label* liveNoticeTimeLabel() const { return m_liveNoticeTimeLabel; }

    os::Size sizeThatFits(os::Size size) const override;

protected:
    void layoutSubviews() override;

private:
    QJsonObject m_noticeInfo;
    os::View* m_liveNoticeBackView = nullptr;
    os::Label* m_liveNoticeLabel = nullptr;
    os::Label* m_liveNoticeTimeLabel = nullptr;
};
