/*
 * Joins a search field, its cancel button and a results view into one search session. The field's
 * editing events and the cancel button arrive as control events and lead to setActive or
 * textChanged, with m_active telling whether a search is running. Text set through SearchBar takes
 * the same way as typed text, because setText sends the editing event itself. The results view is
 * borrowed: it goes into the context's view on start and comes out on end or destruction.
 */
#include "os/ui/SearchController.h"

#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"

#include <algorithm>

namespace os {

namespace {
constexpr double kCancelWidth = 50;
constexpr double kMargin = 8;
}  // namespace

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    m_field = new TextField();
    m_field->setBorderStyle(TextBorderStyle::RoundedRect);
    m_field->setFont(systemFont(14));
    m_field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    addSubview(m_field);
    m_cancel = new Button(ButtonType::System);
    m_cancel->setTitle(QStringLiteral("取消"));
    m_cancel->setHidden(true);
    addSubview(m_cancel);
    // m_style already holds Default, but only the setter applies the background.
    setSearchBarStyle(SearchBarStyle::Default);
}

void SearchBar::setSearchBarStyle(SearchBarStyle style) {
    m_style = style;
    setBackgroundColor(style == SearchBarStyle::Minimal ? QColor(Qt::transparent) : QColor(201, 201, 206));
}

QString SearchBar::placeholder() const { return m_field->placeholder(); }
void SearchBar::setPlaceholder(const QString& placeholder) { m_field->setPlaceholder(placeholder); }
QString SearchBar::text() const { return m_field->text(); }

void SearchBar::setText(const QString& text) {
    m_field->setText(text);
    m_field->sendActionsForControlEvents(ControlEventEditingChanged);
}

void SearchBar::setShowsCancelButton(bool shows) {
    m_showsCancel = shows;
    m_cancel->setHidden(!shows);
    setNeedsLayout();
}

Size SearchBar::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : bounds().width(), kHeight}; }

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    const Rect b = bounds();
    const double cancel = m_showsCancel ? kCancelWidth : 0;
    // At a width of 320 the field is 304 wide, or 254 with cancel showing: it then ends at 262, 8
    // short of the button at 270.
    m_field->setFrame({kMargin, kMargin, std::max(0.0, b.width() - 2 * kMargin - cancel), b.height() - 2 * kMargin});
    m_cancel->setFrame({b.width() - cancel, 0, cancel, b.height()});
}

SearchController::SearchController(ViewController* searchResultsController, QObject* owner)
    : QObject(owner), m_bar(new SearchBar(Rect(0, 0, 320, SearchBar::kHeight))), m_results(searchResultsController) {
    m_bar->textField()->addTarget([this](Control&) { setActive(true); }, ControlEventEditingDidBegin);
    m_bar->textField()->addTarget([this](Control&) { textChanged(); }, ControlEventEditingChanged);
    m_bar->cancelButton()->addTarget([this](Control&) { setActive(false); }, ControlEventTouchUpInside);
}

SearchController::~SearchController() {
    // A bar never placed in a view is still ours.
    if (m_bar && !m_bar->superview())
        delete m_bar;
    if (m_results && m_results->isViewLoaded())
        m_results->view()->removeFromSuperview();
}

void SearchController::setActive(bool active) {
    if (active == m_active)
        return;
    if (active) {
        if (m_delegate)
            m_delegate->willPresentSearchController(this);
        m_active = true;
        m_bar->setShowsCancelButton(true);
        if (m_results && m_context) {
            View* host = m_context->view();
            View* results = m_results->view();
            // The bar need not be a direct subview of the host, so its frame is converted first. A
            // bar ending at y 108 in a host 568 high leaves results 460 high; one scrolled off
            // above the host gives a top of 0.
            const Rect barFrame = m_bar->convertRectToView(m_bar->bounds(), host);
            const double top = std::max(0.0, barFrame.maxY());
            results->setFrame({0, top, host->bounds().width(), std::max(0.0, host->bounds().height() - top)});
            host->addSubview(results);
        }
        if (m_updater)
            m_updater->updateSearchResultsForSearchController(this);
        if (m_delegate)
            m_delegate->didPresentSearchController(this);
        return;
    }
    if (m_delegate)
        m_delegate->willDismissSearchController(this);
    m_active = false;
    m_bar->setShowsCancelButton(false);
    m_bar->textField()->resignFirstResponder();
    // Goes to the field directly: SearchBar::setText would also send the editing event, and
    // textChanged, finding m_active false, would start the search again.
    m_bar->textField()->setText({});
    if (m_results && m_results->isViewLoaded())
        m_results->view()->removeFromSuperview();
    if (m_delegate)
        m_delegate->didDismissSearchController(this);
}

void SearchController::textChanged() {
    // setActive asks the updater itself, so text set before the search began brings one update,
    // not two.
    if (!m_active)
        setActive(true);
    else if (m_updater)
        m_updater->updateSearchResultsForSearchController(this);
}

}  // namespace os
