/*
 * Declares a table row that presents one TLCProjectData with an optional border around it. The
 * record and the border are set separately and in either order, since neither setter touches the
 * other's views. Reuse takes the border off but leaves the record, so a list has to ask for the
 * border again when it hands out a reused row.
 */
#pragma once

#include "Models/TLCProjectData.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <memory>

// One plan of a course set as a row: its title, lessons and price, with a
// border when the list asks for one.
class TLCProjectViewCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLCProjectViewCell");

    explicit TLCProjectViewCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLCProjectData>& projectData() const { return m_projectData; }
    void setProjectData(std::shared_ptr<TLCProjectData> projectData);
    bool shouldShowBorder() const { return m_shouldShowBorder; }
    void setShouldShowBorder(bool shouldShowBorder);

    os::View* borderView() const { return m_borderView; }
    os::Label* projectTitleLabel() const { return m_titleLabel; }
    os::Label* detailLabel() const { return m_detailLabel; }
    os::Label* priceLabel() const { return m_priceLabel; }

    void prepareForReuse() override;
    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    std::shared_ptr<TLCProjectData> m_projectData;
    // Kept in step with the border view's width by setShouldShowBorder, which writes both.
    bool m_shouldShowBorder = false;
    QPointer<os::View> m_borderView;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::Label> m_detailLabel;
    QPointer<os::Label> m_priceLabel;
};
