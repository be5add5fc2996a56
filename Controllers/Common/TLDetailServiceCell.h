/*
 * Declares a table cell that shares ownership of the service it shows and exposes its labels to
 * callers.
 */
#pragma once

#include "Models/TLPServiceData.h"
#include "os/ui/TableViewCell.h"

#include <memory>

namespace os {
class Label;
}

// One line of the services panel: the service's short name as a tag, its
// name and what it offers.
class TLDetailServiceCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLDetailServiceCell");

    explicit TLDetailServiceCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = kReuseIdentifier);

    // Null until a service is set. The reference is to the cell's own pointer, which the next
    // setService() replaces, so copy it to keep the service.
    const std::shared_ptr<TLPServiceData>& service() const { return m_service; }
    void setService(std::shared_ptr<TLPServiceData> service);

    os::Label* tagLabel() const { return m_tagLabel; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* contentLabel() const { return m_contentLabel; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    std::shared_ptr<TLPServiceData> m_service;
    // The constructor creates these three, so the initial nulls are gone once a cell is built.
    os::Label* m_tagLabel = nullptr;
    os::Label* m_titleLabel = nullptr;
    os::Label* m_contentLabel = nullptr;
};
