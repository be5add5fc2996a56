/*
 * Draws a row of page dots and turns taps into page steps. Two page numbers are kept: the current
 * page, and the displayed page that draw() highlights, which lags behind only after a deferred
 * tap. Both are clamped to the page count whenever either may change. Dot positions come from
 * sizeForNumberOfPages() by way of indicatorRectForPage(), so measuring and drawing agree.
 */
#include "os/ui/PageControl.h"

#include "os/ui/Appearance.h"
#include "os/ui/Touch.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace os {

// The colours are copied from the shared appearance once, so later changes there do not reach an
// existing control.
PageControl::PageControl(const Rect& frame) : Control(frame) {
    const PageControlAppearance& look = Appearance::shared().pageControl;
    m_pageIndicatorTintColor = look.pageIndicatorTintColor;
    m_currentPageIndicatorTintColor = look.currentPageIndicatorTintColor;
}

void PageControl::setNumberOfPages(int pages) {
    m_numberOfPages = std::max(0, pages);
    // Stays 0 with no pages, since std::clamp needs an upper bound not below the lower one. Going
    // from 5 pages to 3 while on page 4 moves both page numbers to 2.
    const int last = std::max(0, m_numberOfPages - 1);
    m_currentPage = std::clamp(m_currentPage, 0, last);
    m_displayedPage = std::clamp(m_displayedPage, 0, last);
    update();
}

void PageControl::setCurrentPage(int page) {
    m_currentPage = std::clamp(page, 0, std::max(0, m_numberOfPages - 1));
    // Deferral applies to taps only: a page set from code shows at once.
    m_displayedPage = m_currentPage;
    update();
}

void PageControl::setHidesForSinglePage(bool hides) {
    m_hidesForSinglePage = hides;
    update();
}

void PageControl::updateCurrentPageDisplay() {
    m_displayedPage = m_currentPage;
    update();
}

QColor PageControl::pageIndicatorTintColor() const {
    // An invalid colour is replaced on reading, so setting QColor() brings back this white, not
    // the appearance's colour.
    return m_pageIndicatorTintColor.isValid() ? m_pageIndicatorTintColor : white(0.2);
}

void PageControl::setPageIndicatorTintColor(const QColor& color) {
    m_pageIndicatorTintColor = color;
    update();
}

QColor PageControl::currentPageIndicatorTintColor() const {
    return m_currentPageIndicatorTintColor.isValid() ? m_currentPageIndicatorTintColor : white();
}

void PageControl::setCurrentPageIndicatorTintColor(const QColor& color) {
    m_currentPageIndicatorTintColor = color;
    update();
}

void PageControl::setIndicatorDiameter(double diameter) {
    m_indicatorDiameter = std::max(0.0, diameter);
    update();
}

Size PageControl::sizeForNumberOfPages(int pages, double diameter) {
    // Without this case, zero pages would give a width of -9. Five dots of 7 take 5 * 7 + 4 * 9 =
    // 71.
    if (pages <= 0)
        return {0, kPreferredHeight};
    return {pages * diameter + (pages - 1) * kIndicatorSpacing, kPreferredHeight};
}

Rect PageControl::indicatorRectForPage(int page) const {
    const double d = m_indicatorDiameter;
    const Size dots = sizeForNumberOfPages(m_numberOfPages, d);
    // Centres the row: three dots of 7 span 39, so in a width of 100 they start at 30.5, 46.5 and
    // 62.5.
    const double x0 = (bounds().width() - dots.width) / 2;
    const double y = (bounds().height() - d) / 2;
    return {x0 + page * (d + kIndicatorSpacing), y, d, d};
}

bool PageControl::isIndicatorHidden() const { return m_hidesForSinglePage && m_numberOfPages <= 1; }

Size PageControl::sizeThatFits(Size) const { return sizeForNumberOfPages(m_numberOfPages, m_indicatorDiameter); }

bool PageControl::pointInside(Point point) const {
    return !isIndicatorHidden() && Control::pointInside(point);
}

void PageControl::touchesBegan(const std::vector<Touch>& touches) {
    // Whether the control is enabled is settled at touch-down; touchesEnded() looks only at this
    // flag.
    m_touching = enabled();
    Control::touchesBegan(touches);
}

void PageControl::touchesEnded(const std::vector<Touch>& touches) {
    const bool touching = std::exchange(m_touching, false);
    const bool inside = !touches.empty() && pointInside(touches.front().locationInView(this));
    const double x = touches.empty() ? 0 : touches.front().locationInView(this).x;
    Control::touchesEnded(touches);
    // The check for no pages also protects the clamp below, whose upper bound would be -1.
    if (!touching || !inside || m_numberOfPages == 0)
        return;
    // The side of the centre the finger lifted on says which way to go.
    const int page = std::clamp(m_currentPage + (x < bounds().width() / 2 ? -1 : 1), 0, m_numberOfPages - 1);
    // At either end the clamp gives the same page back (page 0 tapped on the left: -1 becomes 0),
    // and no event is sent.
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    if (!m_defers)
        m_displayedPage = page;
    update();
    // Sent last, so that a handler reading currentPage() gets the new page.
    sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::draw(QPainter& painter, const Rect&) {
    if (isIndicatorHidden())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int page = 0; page < m_numberOfPages; ++page) {
        painter.setBrush(page == m_displayedPage ? currentPageIndicatorTintColor() : pageIndicatorTintColor());
        painter.drawEllipse(indicatorRectForPage(page).toQt());
    }
}

}  // namespace os
