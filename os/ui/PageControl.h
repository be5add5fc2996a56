#pragma once

#include "os/ui/Control.h"

#include <QColor>

namespace os {

// A row of dots, one per page, the current one brighter (the paging
// indicator under a banner or photo browser). Tapping left of the centre
// goes one page back, right of it one page on, and sends ValueChanged;
// setting currentPage from code sends nothing. With hidesForSinglePage a
// control of one page (or none) draws nothing and takes no touches.
class PageControl : public Control {
    Q_OBJECT
public:
    static constexpr double kIndicatorDiameter = 7;
    static constexpr double kIndicatorSpacing = 9;
    static constexpr double kPreferredHeight = 37;

    explicit PageControl(const Rect& frame = {});

    int numberOfPages() const { return m_numberOfPages; }
    // Negative counts are taken as 0; the current page is clamped into range.
    void setNumberOfPages(int pages);
    int currentPage() const { return m_currentPage; }
    // Clamped to 0 ... numberOfPages - 1 (0 with no pages).
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    // With deferral a tap changes currentPage but the dots keep showing the
    // old page until updateCurrentPageDisplay().
    bool defersCurrentPageDisplay() const { return m_defers; }
    void setDefersCurrentPageDisplay(bool defers) { m_defers = defers; }
    void updateCurrentPageDisplay();
    // The page the dots show as current.
    int displayedPage() const { return m_displayedPage; }

    // Invalid: the defaults (translucent white dots, white current dot).
    QColor pageIndicatorTintColor() const;
    void setPageIndicatorTintColor(const QColor& color);
    QColor currentPageIndicatorTintColor() const;
    void setCurrentPageIndicatorTintColor(const QColor& color);

    // The dots' diameter (kIndicatorDiameter unless set; negative is 0).
    double indicatorDiameter() const { return m_indicatorDiameter; }
    void setIndicatorDiameter(double diameter);

    // The size the dots of `pages` pages need.
    static Size sizeForNumberOfPages(int pages, double diameter = kIndicatorDiameter);
    // Where a page's dot is drawn, in the control's coordinates.
    Rect indicatorRectForPage(int page) const;
    // True when the control draws nothing (hidden for a single page).
    bool isIndicatorHidden() const;

    Size sizeThatFits(Size size) const override;
    bool pointInside(Point point) const override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void draw(QPainter& painter, const Rect& rect) override;

private:
    int m_numberOfPages = 0;
    int m_currentPage = 0;
    int m_displayedPage = 0;
    bool m_hidesForSinglePage = false;
    bool m_defers = false;
    bool m_touching = false;
    QColor m_pageIndicatorTintColor;
    QColor m_currentPageIndicatorTintColor;
    double m_indicatorDiameter = kIndicatorDiameter;
};

}  // namespace os
