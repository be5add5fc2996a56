/*
 * Builds a search field from a rounded plate, an icon and a text field, and turns the field's
 * events into delegate calls. Typing arrives through a notification shared by all fields, while
 * focus, return and clear arrive through the field's own handlers. Both routes capture this bar,
 * so the destructor has to cut both. Without a delegate the bar still works as a plain text field.
 */
#include "Controllers/Enter/TLSearchBar.h"

#include "Controllers/Common/UITextField+CustomClearButton.h"
#include "Controllers/Enter/TLSearchBarDelegate.h"
#include "Controllers/Enter/TLSearchBarRoundedView.h"
#include "Helpers/TLDisplayUtils.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"

#include <QLineEdit>

TLSearchBar::TLSearchBar() : TLSearchBar(os::Rect()) {}

// Sizes are taken from the frame once, here; nothing in this class lays the parts out again after
// a resize.
TLSearchBar::TLSearchBar(const os::Rect& frame) : os::View(frame) { setUpView(); }

TLSearchBar::~TLSearchBar() {
    // The observer's lambda captures this bar, so it must not stay registered once the bar is
    // gone.
    os::NotificationCenter::defaultCenter().removeObserver(m_textObserver);
    // The field may still report its end of editing while it goes.
    m_delegate = nullptr;
    // Empty handlers replace the lambdas that hold this bar.
    if (m_textField)
        m_textField->setDelegate({});
}

void TLSearchBar::setUpView() {
    const double w = TLDisplayUtils::getLength(bounds().width());
    const double h = TLDisplayUtils::getHeight(bounds().height());
    const double iconSide = TLDisplayUtils::getLength(16);
    const double margin = TLDisplayUtils::getLength(10);

    setBackgroundColor(os::clearColor());
    // Added first so that the icon and the text field lie above it.
    m_backgroundView = new TLSearchBarRoundedView(os::Rect(0, 0, w, h));
    addSubview(m_backgroundView);

    m_searchImageView = new os::ImageView(os::Rect(0, 0, iconSide, iconSide));
    m_searchImageView->setImage(os::Image::named(kSearchIconName));
    m_searchImageView->setContentMode(os::ContentMode::ScaleAspectFit);
    m_searchImageView->setCenter(os::Point{iconSide / 2 + margin, h / 2});
    addSubview(m_searchImageView);

    // The text starts after the icon and a margin on each side of it, and runs to the right edge:
    // with a width of 300, a margin of 10 and an icon of 16, it starts at 36 and is 264 wide.
    m_textField = new os::TextField(os::Rect(2 * margin + iconSide, 0, w - 2 * margin - iconSide, h));
    // Edits begin from a tap or from code, never from the focus a window
    // hands its first input when it is activated.
    m_textField->lineEdit()->setFocusPolicy(Qt::ClickFocus);
    m_textField->setReturnKeyType(os::ReturnKeyType::Search);
    m_textField->setFont(os::systemFont(15));
    m_textField->setTextColor(os::rgbF(43 / 255.0, 51 / 255.0, 59 / 255.0, 1));
    UITextFieldCustomClearButton::setCustomClearButton(m_textField);
    os::TextFieldDelegate fieldDelegate;
    // The handlers look up the delegate when they run, so it can be set, replaced or cleared after
    // the bar is built. With none, editing is allowed.
    fieldDelegate.shouldBeginEditing = [this] { return m_delegate ? m_delegate->searchBarShouldBeginEditing(this) : true; };
    fieldDelegate.didBeginEditing = [this] {
        if (m_delegate)
            m_delegate->searchBarTextDidBeginEditing(this);
    };
    fieldDelegate.didEndEditing = [this] {
        if (m_delegate)
            m_delegate->searchBarTextDidEndEditing(this);
    };
    fieldDelegate.shouldReturn = [this] {
        if (m_delegate)
            m_delegate->searchBarSearchButtonClicked(this);
        return true;
    };
    fieldDelegate.shouldClear = [this] {
        if (m_delegate)
            m_delegate->searchBarTextDidChange(this, text());
        return true;
    };
    // The handlers are moved into the field here, so each must be assigned before this line.
    m_textField->setDelegate(std::move(fieldDelegate));
    addSubview(m_textField);

    // Only this bar's field: other fields post the same notification.
    m_textObserver = os::NotificationCenter::defaultCenter().addObserver(
        os::TextField::textDidChangeNotification, [this](const os::Notification& notification) {
            if (notification.object.value<os::View*>() != m_textField)
                return;
            if (m_delegate)
                m_delegate->searchBarTextDidChange(this, text());
        });
}

QString TLSearchBar::text() const { return m_textField->text(); }
void TLSearchBar::setText(const QString& text) { m_textField->setText(text); }

QString TLSearchBar::placeholder() const { return m_placeholder; }
void TLSearchBar::setPlaceholder(const QString& placeholder) {
    // Kept here as well, because the getter answers from this copy and not from the field.
    m_placeholder = placeholder;
    UITextFieldCustomClearButton::setCustomPlaceholder(m_textField, placeholder);
}

QFont TLSearchBar::font() const { return m_textField->font(); }
void TLSearchBar::setFont(const QFont& font) { m_textField->setFont(font); }

os::TextFieldViewMode TLSearchBar::rightViewMode() const { return m_textField->rightViewMode(); }
void TLSearchBar::setRightViewMode(os::TextFieldViewMode mode) { m_textField->setRightViewMode(mode); }

void TLSearchBar::pressedCancel() {
    if (m_delegate)
        m_delegate->searchBarCancelButtonClicked(this);
}
