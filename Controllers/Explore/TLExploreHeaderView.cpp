/*
 * Draws the column header and its link as text painted by the views themselves, with frames set in
 * layoutSubviews and used by draw. The setters of a drawn text say whether anything changed, and a
 * repaint is asked for only then. A tap on the link reaches the header's stored action, which
 * reuse clears, so it has to be set again for each column.
 */
#include "Controllers/Explore/TLExploreHeaderView.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"

#include <optional>

namespace {

// Every header shows the same link: its title is measured once per text
// and font, not once per header.
os::Size fittingSizeOnce(const os::DrawnText& text) {
    struct Measured {
        QString text;
        QFont font;
        os::Size size;
    };
    // One entry is enough while the links share text and font; two alternating titles would be
    // measured again on every call.
    static std::optional<Measured> last;
    if (!last || last->text != text.text() || last->font != text.font())
        last = Measured{text.text(), text.font(), text.fittingSize()};
    return last->size;
}

}  // namespace

TLExploreMoreControl::TLExploreMoreControl(const QString& title, const QColor& color)
    : m_title(os::systemFont(15), color, os::TextAlignment::Center, os::LineBreakMode::TruncateMiddle) {
    m_title.setText(title);
}

void TLExploreMoreControl::layoutSubviews() {
    os::Control::layoutSubviews();
    // A button's title: its own width at most the bounds', centred both ways.
    const os::Rect b = bounds();
    const os::Size fit = fittingSizeOnce(m_title);
    // For bounds of 50 by 50 and a title of 30 by 18 the frame is (10, 16, 30, 18).
    const double width = std::min(fit.width, std::max(0.0, b.width()));
    const double height = std::min(fit.height, b.height());
    if (m_title.setFrame(os::Rect((b.width() - width) / 2, (b.height() - height) / 2, width, height)))
        update();
}

void TLExploreMoreControl::draw(QPainter& painter, const os::Rect&) { m_title.draw(painter); }

TLExploreHeaderView::TLExploreHeaderView(const os::Rect& frame)
    : os::CollectionReusableView(frame), m_title(os::systemFont(16), os::rgb(43, 51, 59)) {
    setBackgroundColor(os::white());
    m_moreButton = new TLExploreMoreControl(tr("更多"), os::rgb(113, 119, 125));
    m_moreButton->addTarget(
        [this](os::Control&) {
            // Read at the tap, not captured, so a later setMoreAction or a reuse takes effect
            // without touching the target.
            if (m_moreAction)
                m_moreAction();
        },
        os::ControlEventTouchUpInside);
    addSubview(m_moreButton);
}

void TLExploreHeaderView::setHeaderTitleString(const QString& title) {
    m_headerTitleString = title;
    if (!title.isNull() && m_title.setText(title))
        update();
}

void TLExploreHeaderView::prepareForReuse() {
    os::CollectionReusableView::prepareForReuse();
    // A reused header must not run the column it showed before.
    m_moreAction = nullptr;
}

void TLExploreHeaderView::layoutSubviews() {
    os::CollectionReusableView::layoutSubviews();
    const os::Rect b = bounds();
    // At a width of 375 the title runs from 15 to 300 and the link from 310 to 360.
    if (m_title.setFrame(os::Rect(15, 0, std::max(0.0, b.width() - 90), b.height())))
        update();
    m_moreButton->setFrame(os::Rect(b.width() - 65, 0, 50, b.height()));
}

void TLExploreHeaderView::draw(QPainter& painter, const os::Rect&) { m_title.draw(painter); }

TLExploreFooterView::TLExploreFooterView(const os::Rect& frame) : os::CollectionReusableView(frame) {
    setBackgroundColor(os::rgb(246, 246, 246));
}
