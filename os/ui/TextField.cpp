/*
 * Implements a one-line input around a QLineEdit, keeping its own copy of the last accepted text
 * in m_committedText. Typing changes the editor first, so userEdited works out the edit by
 * comparing the two texts and puts the old one back if the delegate refuses. insertText and
 * deleteBackward go the other way: they build the edit, and applyEdit writes it to the editor once
 * accepted. m_editing, not Qt focus, decides whether the field is editing, and it also drives
 * which side views show. updateSubviews must follow a change to the text, the modes or that flag.
 */
#include "os/ui/TextField.h"

#include "os/ui/Appearance.h"

#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/InputViewHost.h"
#include "os/ui/Keyboard.h"
#include "os/ui/TextEditing.h"
#include "os/ui/Touch.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>

namespace os {

const QString TextField::textDidBeginEditingNotification = QStringLiteral("UITextFieldTextDidBeginEditingNotification");
const QString TextField::textDidChangeNotification = QStringLiteral("UITextFieldTextDidChangeNotification");
const QString TextField::textDidEndEditingNotification = QStringLiteral("UITextFieldTextDidEndEditingNotification");

namespace {

constexpr double kClearButtonSide = 19;
// Applied at the left and right of the text only when the field has a border style.
constexpr double kSideMargin = 7;

Qt::Alignment qtAlignment(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    // Natural alignment, the field's initial value, also ends up here and is laid out from the
    // left.
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

// A child widget of its own, because the field's draw() paints beneath all its children and could
// not put the placeholder above a background view.
class TextField::PlaceholderLayer : public QWidget {
public:
    explicit PlaceholderLayer(TextField* field) : QWidget(field), m_field(field) {
        // The layer covers the entire field, so it must let clicks through and leave the border
        // visible.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_field->drawPlaceholder(painter);
    }

private:
    TextField* m_field;
};

// The order matters: setTextColor needs m_edit, and updateSubviews uses m_clearButton without a
// null check, so it can run only after the button exists.
TextField::TextField(const Rect& frame)
    : Control(frame), m_font(systemFont(17)), m_textColor(black()) {
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    m_edit->setTextMargins(0, 0, 0, 0);
    m_edit->setFont(m_font);
    // A click gives the editor focus directly, and this turns it into the first-responder steps.
    // When beginEditing itself sets the focus, m_editing is already true and nothing starts twice.
    // The watcher is a child of the editor and goes with it.
    m_edit->installEventFilter(new textediting::FocusWatcher(m_edit, [this] {
        if (!m_editing)
            becomeFirstResponder();
    }));
    // textEdited fires for the user's edits but not for setText, which is why text set from code
    // sends nothing.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) { userEdited(text); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { pressReturn(); });
    setTextColor(m_textColor);
    m_edit->show();
    m_placeholderLayer = new PlaceholderLayer(this);
    m_placeholderLayer->stackUnder(m_edit);
    m_placeholderLayer->show();
    if (const QColor tint = Appearance::shared().textField.tintColor; tint.isValid())
        setTintColor(tint);

    m_clearButton = new Button(ButtonType::Custom);
    m_clearButton->setImage(Image::named(QStringLiteral("clear_button")));
    m_clearButton->addTarget([this](Control&) { clearButtonTapped(); }, ControlEventTouchUpInside);
    addSubview(m_clearButton);
    updateSubviews();
}

// Leaves the keyboard without asking or telling the delegate. m_editing is cleared first so that
// replaceInputView below does not show the remaining view again.
TextField::~TextField() {
    if (m_editing) {
        m_editing = false;
        Keyboard::resignFirstResponder(this);
        hideInputViews();
    }
    // Input views not shown have no superview to delete them.
    replaceInputView(m_inputView, nullptr);
    replaceInputView(m_inputAccessoryView, nullptr);
}

// The new view is stored and, while editing, shown before the old one is deleted. One view may sit
// in both slots: it is deleted only when neither holds it any longer, so the destructor's first
// call spares it and the second deletes it.
void TextField::replaceInputView(QPointer<View>& slot, View* view) {
    if (slot == view)
        return;
    View* old = slot;
    slot = view;
    if (m_editing)
        showInputViews();
    if (old && old != m_inputView && old != m_inputAccessoryView)
        delete old;
}

void TextField::setInputView(View* view) { replaceInputView(m_inputView, view); }

void TextField::setInputAccessoryView(View* view) { replaceInputView(m_inputAccessoryView, view); }

// With both slots empty this takes the views down, so setting the last one to null while editing
// clears the host.
void TextField::showInputViews() {
    if (m_inputView || m_inputAccessoryView)
        InputViewHost::show(this, m_inputView, m_inputAccessoryView);
    else
        hideInputViews();
}

void TextField::hideInputViews() { InputViewHost::hide(this); }

QString TextField::text() const { return m_edit->text(); }

void TextField::setText(const QString& text) {
    // The committed text must follow the editor, or the next keystroke would be compared with
    // outdated text and reported as the wrong edit.
    m_committedText = text;
    m_edit->setText(text);
    updateSubviews();
    update();
}

void TextField::setPlaceholder(const QString& placeholder) {
    // Replaces the attributed string too, so the styling of an earlier attributed placeholder is
    // lost.
    m_placeholder = AttributedString(placeholder);
    update();
}

void TextField::setAttributedPlaceholder(const AttributedString& placeholder) {
    m_placeholder = placeholder;
    update();
}

void TextField::setFont(const QFont& font) {
    m_font = font;
    m_edit->setFont(font);
    update();
}

void TextField::setTextColor(const QColor& color) {
    m_textColor = color;
    textediting::setTextColor(m_edit, color);
}

void TextField::setTextAlignment(TextAlignment alignment) {
    m_alignment = alignment;
    m_edit->setAlignment(qtAlignment(alignment));
    update();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    m_borderStyle = style;
    // The text rectangle is inset only with a border, so a new style can move the editor.
    setNeedsLayout();
    update();
}

void TextField::setSecureTextEntry(bool secure) {
    m_secure = secure;
    // Changes only what is displayed; text() still returns the real characters.
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::setKeyboardType(KeyboardType type) {
    m_keyboardType = type;
    // Types without a case keep this value, which also clears the hints of the previous type.
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (type) {
    case KeyboardType::NumberPad: hints = Qt::ImhDigitsOnly; break;
    case KeyboardType::DecimalPad: hints = Qt::ImhFormattedNumbersOnly; break;
    case KeyboardType::PhonePad: hints = Qt::ImhDialableCharactersOnly; break;
    case KeyboardType::EmailAddress: hints = Qt::ImhEmailCharactersOnly; break;
    case KeyboardType::URL: hints = Qt::ImhUrlCharactersOnly; break;
    default: break;
    }
    m_edit->setInputMethodHints(hints);
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    m_clearButtonMode = mode;
    updateSubviews();
}

// Setting the same view again must do nothing, or the view would be deleted while still in use.
// deleteLater keeps the old view alive until control is back in the event loop, so it can be
// replaced from its own action.
void TextField::replaceSideView(QPointer<View>& slot, View* view) {
    if (slot == view)
        return;
    if (slot) {
        slot->removeFromSuperview();
        slot->deleteLater();
    }
    slot = view;
    if (view)
        addSubview(view);
    updateSubviews();
}

// Empties the slot before detaching the view, so a later setLeftView or setRightView does not
// delete it. Returns null when the slot was empty.
View* TextField::takeSideView(QPointer<View>& slot) {
    View* view = slot;
    slot = nullptr;
    if (view)
        view->removeFromSuperview();
    updateSubviews();
    return view;
}

View* TextField::takeLeftView() { return takeSideView(m_leftView); }
View* TextField::takeRightView() { return takeSideView(m_rightView); }

void TextField::setLeftView(View* view) { replaceSideView(m_leftView, view); }

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    m_leftViewMode = mode;
    updateSubviews();
}

void TextField::setRightView(View* view) { replaceSideView(m_rightView, view); }

void TextField::setRightViewMode(TextFieldViewMode mode) {
    m_rightViewMode = mode;
    updateSubviews();
}

bool TextField::modeShows(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::WhileEditing: return m_editing;
    case TextFieldViewMode::UnlessEditing: return !m_editing;
    case TextFieldViewMode::Always: return true;
    }
    return false;
}

bool TextField::clearButtonVisible() const { return modeShows(m_clearButtonMode) && !text().isEmpty(); }
bool TextField::rightViewVisible() const { return m_rightView && modeShows(m_rightViewMode); }
bool TextField::leftViewVisible() const { return m_leftView && modeShows(m_leftViewMode); }

// Visibility comes first and layout after, because the text and clear button rectangles depend on
// which views are shown.
void TextField::updateSubviews() {
    m_clearButton->setHidden(!clearButtonVisible());
    if (m_rightView)
        m_rightView->setHidden(!rightViewVisible());
    if (m_leftView)
        m_leftView->setHidden(!leftViewVisible());
    setNeedsLayout();
    update();
}

Rect TextField::leftViewRectForBounds(const Rect& bounds) const {
    if (!m_leftView)
        return {};
    const Size s = m_leftView->size();
    // Keeps the view's own size and centres it vertically: 20 high in a field 44 high, it starts
    // 12 down.
    return {bounds.x(), bounds.y() + (bounds.height() - s.height) / 2, s.width, s.height};
}

Rect TextField::rightViewRectForBounds(const Rect& bounds) const {
    if (!m_rightView)
        return {};
    const Size s = m_rightView->size();
    return {bounds.maxX() - s.width, bounds.y() + (bounds.height() - s.height) / 2, s.width, s.height};
}

// Sits 5 in from the right edge, or directly against a visible right view. In a field 200 wide it
// starts at 176 (200 - 5 - 19); beside a right view 30 wide, at 151.
Rect TextField::clearButtonRectForBounds(const Rect& bounds) const {
    double right = bounds.maxX() - 5;
    if (rightViewVisible())
        right = rightViewRectForBounds(bounds).x();
    return {right - kClearButtonSide, bounds.y() + (bounds.height() - kClearButtonSide) / 2, kClearButtonSide,
            kClearButtonSide};
}

// Starts from the margins and shrinks past whatever is visible. A bordered field 200 wide with
// only the clear button shown runs from 7 to 174, the button's 176 less a gap of 2, so it is 167
// wide. A field too narrow for its views gets width 0 rather than a negative one.
Rect TextField::textRectForBounds(const Rect& bounds) const {
    const bool bordered = m_borderStyle != TextBorderStyle::None;
    double left = bounds.x() + (bordered ? kSideMargin : 0);
    double right = bounds.maxX() - (bordered ? kSideMargin : 0);
    if (leftViewVisible())
        left = std::max(left, leftViewRectForBounds(bounds).maxX());
    if (rightViewVisible())
        right = std::min(right, rightViewRectForBounds(bounds).x());
    if (clearButtonVisible())
        right = std::min(right, clearButtonRectForBounds(bounds).x() - 2);
    return {left, bounds.y(), std::max(0.0, right - left), bounds.height()};
}

void TextField::layoutSubviews() {
    const Rect b(0, 0, bounds().width(), bounds().height());
    if (m_leftView)
        m_leftView->setFrame(leftViewRectForBounds(b));
    if (m_rightView)
        m_rightView->setFrame(rightViewRectForBounds(b));
    m_clearButton->setFrame(clearButtonRectForBounds(b));
    const Rect t = textRectForBounds(b);
    // toAlignedRect rounds outwards to whole pixels, so the editor is never smaller than the text
    // rectangle.
    m_edit->setGeometry(QRectF(t.x(), t.y(), t.width(), t.height()).toAlignedRect());
    // The layer spans the entire field so that its coordinates match those drawPlaceholder
    // computes from the field's bounds.
    m_placeholderLayer->setGeometry(QRectF(b.x(), b.y(), b.width(), b.height()).toAlignedRect());
}

Size TextField::sizeThatFits(Size size) const {
    const double lineHeight = QFontMetricsF(m_font).height();
    return {size.width > 0 ? size.width : 100, std::ceil(lineHeight + (m_borderStyle == TextBorderStyle::None ? 0 : 14))};
}

void TextField::draw(QPainter& painter, const Rect& rect) {
    if (m_borderStyle == TextBorderStyle::RoundedRect) {
        painter.setPen(QPen(rgb(204, 204, 204), 0.5));
        painter.setBrush(white());
        // Insetting by half the pen width keeps the stroke inside the field; the same holds for
        // the 0.5 inset below.
        painter.drawRoundedRect(rect.toQt().adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    } else if (m_borderStyle == TextBorderStyle::Line || m_borderStyle == TextBorderStyle::Bezel) {
        painter.setPen(QPen(rgb(128, 128, 128), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.toQt().adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void TextField::drawPlaceholder(QPainter& painter) const {
    if (!text().isEmpty() || m_placeholder.isEmpty())
        return;
    const Rect rect(0, 0, bounds().width(), bounds().height());
    AttributedString::DrawingDefaults defaults;
    defaults.font = m_font;
    defaults.color = rgb(199, 199, 205);
    defaults.alignment = m_alignment;
    defaults.lineBreakMode = LineBreakMode::TruncateTail;
    defaults.numberOfLines = 1;
    const Rect t = textRectForBounds(rect);
    const Rect used = m_placeholder.boundingRect({t.width(), 0}, defaults);
    // Centred by its measured height, as an attributed placeholder may use a font of another size
    // than the field's.
    m_placeholder.draw(painter, {t.x(), t.y() + (t.height() - used.height()) / 2, t.width(), used.height()}, defaults);
}

void TextField::postNotification(const QString& name) {
    textediting::postNotification(name, this);
}

bool TextField::becomeFirstResponder() {
    QPointer<TextField> self(this);
    textediting::EditingSteps steps;
    // The keyboard may run this long after the call, when the field could be gone, hence the
    // QPointer. The other steps run inside beginEditing and capture the field directly.
    steps.resign = [self] {
        if (self)
            self->resignFirstResponder();
    };
    // Clears the text before the keyboard comes up. As this goes through setText, no
    // EditingChanged is sent for it.
    steps.views = [this] {
        if (m_clearsOnBeginEditing)
            setText({});
        showInputViews();
    };
    // m_editing has changed by now, so views shown only while editing, or only otherwise, must be
    // updated.
    steps.focusChanged = [this] { updateSubviews(); };
    steps.announce = [this] { sendActionsForControlEvents(ControlEventEditingDidBegin); };
    return textediting::beginEditing(this, m_edit, m_editing, m_delegate, steps, textDidBeginEditingNotification);
}

bool TextField::resignFirstResponder() {
    textediting::EditingSteps steps;
    steps.views = [this] { hideInputViews(); };
    steps.focusChanged = [this] { updateSubviews(); };
    steps.announce = [this] { sendActionsForControlEvents(ControlEventEditingDidEnd); };
    return textediting::endEditing(this, m_edit, m_editing, m_delegate, steps, textDidEndEditingNotification);
}

// The common end of typing, insertText and deleteBackward. The range refers to the old committed
// text, which stays untouched if the delegate refuses.
bool TextField::applyEdit(const QString& newText, TextRange range, const QString& replacement) {
    if (m_delegate.shouldChangeCharacters && !m_delegate.shouldChangeCharacters(range, replacement))
        return false;
    m_committedText = newText;
    // After typing, the editor already shows the new text and its cursor is left alone. Otherwise
    // the cursor goes behind the replacement: inserting "ab" at 3 puts it at 5.
    if (m_edit->text() != newText) {
        m_applying = true;
        m_edit->setText(newText);
        m_edit->setCursorPosition(range.location + int(replacement.size()));
        m_applying = false;
    }
    updateSubviews();
    // An action may delete the field, so the notification goes out only if it survived.
    QPointer<TextField> self(this);
    sendActionsForControlEvents(ControlEventEditingChanged);
    if (self)
        postNotification(textDidChangeNotification);
    return true;
}

void TextField::userEdited(const QString& newText) {
    if (m_applying)
        return;
    const auto [range, replacement] = textediting::diff(m_committedText, newText);
    const int cursor = m_edit->cursorPosition();
    if (!applyEdit(newText, range, replacement)) {
        // Refused: the editor shows the text as it was.
        m_applying = true;
        m_edit->setText(m_committedText);
        // The cursor returns to where the refused edit began: an "x" typed after "12" in "1234"
        // gives range {2, 0}, so it goes back to 2.
        m_edit->setCursorPosition(std::min(int(m_committedText.size()), range.location));
        m_applying = false;
        (void)cursor;
    }
}

bool TextField::insertText(const QString& text) {
    if (!m_editing && !becomeFirstResponder())
        return false;
    // Read only after editing has begun, since that may have cleared the text and moved the
    // cursor. A selection takes the place of the empty range.
    TextRange range{m_edit->cursorPosition(), 0};
    if (m_edit->hasSelectedText())
        range = {m_edit->selectionStart(), int(m_edit->selectedText().size())};
    return applyEdit(textediting::replaced(m_committedText, range, text), range, text);
}

bool TextField::deleteBackward() {
    if (!m_editing && !becomeFirstResponder())
        return false;
    TextRange range{m_edit->cursorPosition() - 1, 1};
    if (m_edit->hasSelectedText())
        range = {m_edit->selectionStart(), int(m_edit->selectedText().size())};
    // With the cursor at 0 and no selection the location is -1, so there is nothing to delete and
    // the delegate is not asked.
    if (range.location < 0 || range.length == 0)
        return false;
    return applyEdit(textediting::replaced(m_committedText, range, {}), range, {});
}

void TextField::pressReturn() {
    if (m_delegate.shouldReturn && !m_delegate.shouldReturn())
        return;
    // Read before the actions run, because one of them may delete the field. Return ends editing
    // only when something is registered for this event.
    const bool endsEditing = allControlEvents() & ControlEventEditingDidEndOnExit;
    QPointer<TextField> self(this);
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    if (self && endsEditing)
        resignFirstResponder();
}

void TextField::clearButtonTapped() {
    if (m_delegate.shouldClear && !m_delegate.shouldClear())
        return;
    if (!m_editing)
        becomeFirstResponder();
    // Beginning to edit may already have emptied the text through clearsOnBeginEditing; then no
    // change is reported.
    if (m_committedText.isEmpty())
        return;
    // Goes around applyEdit, so shouldClear is the only question asked and shouldChangeCharacters
    // is not.
    m_committedText.clear();
    m_applying = true;
    m_edit->clear();
    m_applying = false;
    updateSubviews();
    QPointer<TextField> self(this);
    sendActionsForControlEvents(ControlEventEditingChanged);
    if (self)
        postNotification(textDidChangeNotification);
}

void TextField::touchesEnded(const std::vector<Touch>& touches) {
    Control::touchesEnded(touches);
    // Begins editing only if the finger lifts inside an enabled field; sliding off before lifting
    // leaves it alone.
    if (enabled() && !m_editing && !touches.empty() && pointInside(touches.front().locationInView(this)))
        becomeFirstResponder();
}

}  // namespace os
