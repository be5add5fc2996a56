#pragma once

#include "os/ui/TableViewCell.h"

#include <memory>

class TLSchoolResultData;

namespace os {
class Label;
}

// A school found in the maker's directory: its name, on as many lines as
// it takes (the row sizes itself).
class TLSchoolSearchResultCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLSchoolSearchResultCell");
    static constexpr double kEstimatedHeight = 45;

    explicit TLSchoolSearchResultCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                      const QString& reuseIdentifier = kReuseIdentifier);

    os::Label* schoolNameLabel() const { return m_schoolNameLabel; }
    void setSchoolData(const std::shared_ptr<TLSchoolResultData>& schoolData);

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    os::Label* m_schoolNameLabel = nullptr;
};
