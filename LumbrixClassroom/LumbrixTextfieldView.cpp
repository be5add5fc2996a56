/*
 * Runs the input bar as one text field whose left and right slots are refilled to suit the form in
 * use. Each button, bubble and underline is made by its getter on the first request and kept in a
 * member, so a view taken out of a slot can come back later with its actions intact. One of the
 * create calls comes first and sets the delegate, the slots and the actions; the later calls swap
 * the right button, resize an underline or update the flower bubble. The members are QPointers,
 * which turn null when a parent deletes the view.
 */
#include "LumbrixClassroom/LumbrixTextfieldView.h"

#include "LumbrixClassroom/UIButton+LumbrixButton.h"
#include "LumbrixClassroom/UIImageView+LumbrixImageView.h"
#include "LumbrixClassroom/UILabel+LumbrixLabel.h"
#include "LumbrixClassroom/LumbrixColors.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

namespace {
const QColor kLineColor = os::rgb(222, 222, 222);
}  // namespace

LumbrixTextfieldView::LumbrixTextfieldView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::white());
    m_textField = new os::TextField(bounds());
    // The field follows the bar's size by itself; the underlines are placed by explicit frames and
    // need showSendButton() or askTFFrameChanged() after a resize.
    m_textField->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    addSubview(m_textField);
    // The interface file's styling.
    m_textField->setPlaceholder(QStringLiteral("请输入文字..."));
    m_textField->setRightViewMode(os::TextFieldViewMode::Always);
    m_textField->setBorderStyle(os::TextBorderStyle::None);
    m_textField->setBorderWidth(0.5);
    m_textField->setBorderColor(LumbrixColors::lightGrey());
    m_textField->setFont(os::systemFont(14));
}

LumbrixTextfieldView::~LumbrixTextfieldView() {
    // Views of the bar that are not shown have no superview: the bar owns them.
    // Deleting one may delete others inside it: each is read after the last deletion.
    auto drop = [](os::View* v) {
        // A view that still has a superview is left to that parent, so it is not deleted twice.
        if (v && !v->superview())
            delete v;
    };
    drop(m_flowerButton);
    drop(m_sendButton);
    drop(m_askButton);
    drop(m_expressionButton);
    // The bubble sits in the flower button and the number in the bubble. If the button was deleted
    // above, both pointers are null by now and these calls do nothing.
    drop(m_flowerBubble);
    drop(m_flowerNumber);
    drop(m_underline);
    drop(m_underline2);
}

os::Button* LumbrixTextfieldView::flowerButton() {
    if (!m_flowerButton) {
        m_flowerButton = UIButtonLumbrixButton::initFlowerButton();
        // The bubble is attached once, here. It may already exist if flowerBubble() ran before the
        // button was first asked for.
        m_flowerButton->addSubview(flowerBubbleImageView());
    }
    return m_flowerButton;
}

os::Button* LumbrixTextfieldView::sendButton() {
    if (!m_sendButton)
        m_sendButton = UIButtonLumbrixButton::initSendButton();
    return m_sendButton;
}

os::Button* LumbrixTextfieldView::askButton() {
    if (!m_askButton)
        m_askButton = UIButtonLumbrixButton::initAskButton();
    return m_askButton;
}

os::Button* LumbrixTextfieldView::expressionButton() {
    if (!m_expressionButton)
        m_expressionButton = UIButtonLumbrixButton::initExpressionButton();
    return m_expressionButton;
}

os::ImageView* LumbrixTextfieldView::flowerBubbleImageView() {
    if (!m_flowerBubble) {
        m_flowerBubble = UIImageViewLumbrixImageView::initFlowerBubble();
        m_flowerBubble->addSubview(flowerNumLabel());
        m_flowerBubble->setHidden(true);
    }
    return m_flowerBubble;
}

os::Label* LumbrixTextfieldView::flowerNumLabel() {
    if (!m_flowerNumber)
        m_flowerNumber = UILabelLumbrixLabel::initFlowerNumberLabel();
    return m_flowerNumber;
}

os::View* LumbrixTextfieldView::line(QPointer<os::View>& slot, double x, double inset) {
    if (!slot) {
        slot = new os::View(os::Rect(x, 42, frame().width() - inset, 1));
        slot->setBackgroundColor(kLineColor);
    }
    return slot;
}

os::View* LumbrixTextfieldView::underlineView() { return line(m_underline, 55, 120); }
os::View* LumbrixTextfieldView::underlineView2() { return line(m_underline2, 20, 100); }

void LumbrixTextfieldView::setRightButton(os::Button* button) {
    // Setting the same button again leaves the field untouched.
    if (m_textField->rightView() == button)
        return;
    // The bar keeps the button it takes out for the next switch.
    m_textField->takeRightView();
    m_textField->setRightView(button);
}

void LumbrixTextfieldView::createChatTFView(os::TextFieldDelegate delegate, Action action) {
    m_textField->setDelegate(std::move(delegate));
    setRightButton(flowerButton());
    m_textField->takeLeftView();
    m_textField->setLeftView(expressionButton());
    m_textField->setLeftViewMode(os::TextFieldViewMode::Always);
    m_textField->addSubview(underlineView());
    // The send button is not shown yet, but it gets its action here so that it works as soon as
    // showSendButton(true) swaps it in.
    sendButton()->addTarget(action, os::ControlEventTouchUpInside);
    flowerButton()->addTarget(action, os::ControlEventTouchUpInside);
}

void LumbrixTextfieldView::createAskTFView(os::TextFieldDelegate delegate, Action action) {
    m_textField->setDelegate(std::move(delegate));
    setRightButton(askButton());
    m_textField->takeLeftView();
    // The empty spacer is 20 wide, the same as the x at which this form's underline starts.
    m_textField->setLeftView(new os::View(os::Rect(0, 0, 20, 30)));
    m_textField->setLeftViewMode(os::TextFieldViewMode::Always);
    m_textField->addSubview(underlineView2());
    askButton()->addTarget(std::move(action), os::ControlEventTouchUpInside);
}

void LumbrixTextfieldView::createLongTFView(os::TextFieldDelegate delegate, Action action) {
    // flowerBubbleCornerImageViewShow() does nothing unless this flag is set.
    m_isLongTF = true;
    m_textField->setDelegate(std::move(delegate));
    m_textField->addSubview(underlineView());
    m_textField->takeLeftView();
    m_textField->setLeftView(expressionButton());
    m_textField->setLeftViewMode(os::TextFieldViewMode::Always);
    setRightButton(flowerButton());
    // The tag lookup keeps a second call from adding another pointer to the same button.
    if (!flowerButton()->viewWithTag(kPointerTag)) {
        // With y -5 and height 5 the pointer sits just above the button's top edge.
        auto* pointer = new os::ImageView(os::Rect(25, -5, 10, 5));
        pointer->setImage(os::Image::named(QStringLiteral("corner_emo")));
        pointer->setTag(kPointerTag);
        pointer->setHidden(true);
        flowerButton()->addSubview(pointer);
    }
    sendButton()->addTarget(action, os::ControlEventTouchUpInside);
    flowerButton()->addTarget(action, os::ControlEventTouchUpInside);
}

void LumbrixTextfieldView::showSendButton(bool send) {
    setRightButton(send ? sendButton() : flowerButton());
    // At a width of 375 the line is 245 wide beside the send button and 255 beside the flower
    // button; the latter matches the inset in underlineView().
    underlineView()->setFrame(os::Rect(55, 42, frame().width() - (send ? 130 : 120), 1));
}

void LumbrixTextfieldView::askTFFrameChanged() {
    // Repeats the numbers of underlineView2() with the present width, because line() sizes a view
    // only when it makes it.
    underlineView2()->setFrame(os::Rect(20, 42, frame().width() - 100, 1));
}

void LumbrixTextfieldView::flowerBubble(bool show, const QString& number) {
    flowerNumLabel()->setText(number);
    flowerBubbleImageView()->setHidden(!show);
}

void LumbrixTextfieldView::flowerBubbleCornerImageViewShow(bool show) {
    // Reads the member instead of the getter, so that asking for the pointer does not create a
    // button.
    os::View* pointer = m_flowerButton ? m_flowerButton->viewWithTag(kPointerTag) : nullptr;
    // The comparison with the button keeps the whole button from being hidden if the tag search
    // returns the button itself.
    if (pointer && pointer != m_flowerButton && m_isLongTF)
        pointer->setHidden(!show);
}
