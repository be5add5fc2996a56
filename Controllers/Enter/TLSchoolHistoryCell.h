#pragma once

#include "os/ui/TableViewCell.h"

#include <QVariantMap>

namespace os {
class Label;
}

// A row of the school history: the school's name.
class TLSchoolHistoryCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLSchoolHistoryCell");

    explicit TLSchoolHistoryCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = kReuseIdentifier);

    os::Label* schoolNameLabel() const { return m_schoolNameLabel; }

    // A history entry ("name", "url", "loginTime", "loginName").
    QVariantMap schoolDict() const { return m_schoolDict; }
    void setSchoolDict(const QVariantMap& schoolDict);

    void layoutSubviews() override;

private:
    os::Label* m_schoolNameLabel = nullptr;
    QVariantMap m_schoolDict;
};
