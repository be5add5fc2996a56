/*
 * Wraps a QPlainTextEdit in a view that decides itself which edits stand. The accepted text lives
 * in m_committedText and the editor's document mirrors it. Typing reaches userEdited() through the
 * editor's textChanged signal, while insertText() and deleteBackward() compute their edit from the
 * editor's cursor; all three meet in applyEdit(), which asks the delegate, commits and reports.
 * m_applying is raised around programmatic rewrites of the editor so they are not mistaken for
 * typing. Sizes are measured from the committed text and the insets, not from the editor's own
 * layout.
 */
#include "os/ui/TextView.h"

#include "os/ui/InputViewHost.h"

#include "os/ui/Appearance.h"

#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/TextEditing.h"
#include "os/ui/Touch.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>

namespace os {

const QString TextView::textDidBeginEditingNotification = QStringLiteral("UITextViewTextDidBeginEditingNotification");
const QString TextView::textDidChangeNotification = QStringLiteral("UITextViewTextDidChangeNotification");
const QString TextView::textDidEndEditingNotification = QStringLiteral("UITextViewTextDidEndEditingNotification");

namespace {

// The text's own side margin inside the container, as on the phone.
constexpr double kLinePadding = 5;

}  // namespace

TextView::TextView(const Rect& frame)
    : View(frame), m_placeholderColor(rgb(199, 199, 205)), m_font(systemFont(12)), m_textColor(black()) {
    setBackgroundColor(white());
    m_edit = new QPlainTextEdit(this);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->document()->setDocumentMargin(0);
    m_edit->setFont(m_font);
    // Editing can also start through the inner editor; the m_editing test keeps a view that is
    // already editing from starting again.
    m_edit->installEventFilter(new textediting::FocusWatcher(m_edit, [this] {
        if (!m_editing && m_editable)
            becomeFirstResponder();
    }));
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] { userEdited(); });
    setTextColor(m_textColor);
    m_edit->show();
    if (const QColor tint = Appearance::shared().textView.tintColor; tint.isValid())
        setTintColor(tint);
}

// Does not go through resignFirstResponder(), so endEditing() and the delegate are not handed a
// view that is being destroyed.
TextView::~TextView() {
    if (m_editing) {
        Keyboard::resignFirstResponder(this);
        InputViewHost::hide(this);
    }
}

void TextView::reloadInputViews() {
    if (!m_editing)
        return;
    // m_inputView is a QPointer: if the caller has deleted its view, it reads as null here and the
    // host is hidden.
    if (m_inputView)
        InputViewHost::show(this, m_inputView, nullptr);
    else
        InputViewHost::hide(this);
}

// While shouldChangeText runs this is still the old text, even though after a keystroke the editor
// already shows the new one.
QString TextView::text() const { return m_committedText; }

// setPlainText() emits textChanged at once; with m_applying set, userEdited() ignores it and the
// delegate hears nothing.
void TextView::setText(const QString& text) {
    m_committedText = text;
    m_applying = true;
    m_edit->setPlainText(text);
    m_applying = false;
    update();
    reportContentSize();
}

void TextView::setPlaceholder(const QString& placeholder) {
    m_placeholder = placeholder;
    update();
}

void TextView::setPlaceholderColor(const QColor& color) {
    m_placeholderColor = color;
    update();
}

void TextView::setFont(const QFont& font) {
    m_font = font;
    m_edit->setFont(font);
    update();
    reportContentSize();
}

void TextView::setTextColor(const QColor& color) {
    m_textColor = color;
    textediting::setTextColor(m_edit, color);
}

// The editor gets left alignment for whatever is neither Center nor Right, Natural included. The
// placeholder is not part of the document, so draw() passes m_alignment on separately.
void TextView::setTextAlignment(TextAlignment alignment) {
    m_alignment = alignment;
    QTextOption option = m_edit->document()->defaultTextOption();
    option.setAlignment(alignment == TextAlignment::Center  ? Qt::AlignHCenter
                        : alignment == TextAlignment::Right ? Qt::AlignRight
                                                            : Qt::AlignLeft);
    m_edit->document()->setDefaultTextOption(option);
}

void TextView::setEditable(bool editable) {
    // Cleared before resigning, so that once editing has ended becomeFirstResponder() refuses to
    // start it again.
    m_editable = editable;
    m_edit->setReadOnly(!editable);
    if (!editable)
        resignFirstResponder();
}

void TextView::setSelectable(bool selectable) {
    m_selectable = selectable;
    // The flags depend on m_editable as it stands at this call: full editing, selection by mouse
    // only, or no interaction.
    m_edit->setTextInteractionFlags(selectable ? (m_editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse)
                                               : Qt::NoTextInteraction);
}

void TextView::setTextContainerInset(const EdgeInsets& inset) {
    m_inset = inset;
    setNeedsLayout();
    reportContentSize();
}

void TextView::setScrollEnabled(bool enabled) {
    m_scrollEnabled = enabled;
    if (!enabled)
        m_edit->verticalScrollBar()->setValue(0);
}

void TextView::layoutSubviews() {
    // With bounds of 100 by 40 and the default insets the editor gets x 5, y 8, width 90, height
    // 24. Insets larger than the bounds are clamped to an empty size, and toAlignedRect() rounds
    // outwards to whole pixels, so a fraction never cuts into the text.
    const Rect b(0, 0, bounds().width(), bounds().height());
    const Rect t = b.inset({m_inset.top, m_inset.left + kLinePadding, m_inset.bottom, m_inset.right + kLinePadding});
    m_edit->setGeometry(QRectF(t.x(), t.y(), std::max(0.0, t.width()), std::max(0.0, t.height())).toAlignedRect());
    // A new width can wrap the text differently, so the size is checked after each layout.
    reportContentSize();
}

Size TextView::contentSize() const { return sizeThatFits({bounds().width(), 0}); }

int TextView::addContentSizeObserver(ContentSizeObserver observer) {
    // reportContentSize() does nothing without observers, so the stored size may be out of date;
    // the first observer takes a fresh baseline. Later ones share it.
    if (m_contentSizeObservers.empty())
        m_reportedContentSize = contentSize();
    const int token = m_nextObserverToken++;
    m_contentSizeObservers.emplace(token, std::move(observer));
    return token;
}

void TextView::removeContentSizeObserver(int token) { m_contentSizeObservers.erase(token); }

void TextView::reportContentSize() {
    if (m_contentSizeObservers.empty())
        return;
    const Size before = m_reportedContentSize;
    const Size now = contentSize();
    if (now == before)
        return;
    // Stored before the observers run, so a nested report from inside a callback compares with the
    // new size and does not announce the same change twice.
    m_reportedContentSize = now;
    QPointer<TextView> self(this);
    // An observer may add or remove observers (or the view) while it hears.
    const auto observers = m_contentSizeObservers;
    // Runs over a copy, so the map may change meanwhile. The token is looked up again each time,
    // so an observer removed by an earlier one is not called; one added during the round waits for
    // the next change.
    for (const auto& [token, observer] : observers) {
        if (!self)
            return;
        if (self->m_contentSizeObservers.count(token))
            observer(before, now);
    }
}

Size TextView::sizeThatFits(Size size) const {
    // A width of zero or less means the view's own width. The given height is ignored;
    // contentSize() passes 0.
    const double width = size.width > 0 ? size.width : bounds().width();
    // At width 320 with the default insets the text gets 320 - 0 - 0 - 10 = 310. The floor of 1
    // keeps the measuring width positive in a very narrow view.
    const double textWidth = std::max(1.0, width - m_inset.left - m_inset.right - 2 * kLinePadding);
    AttributedString::DrawingDefaults defaults;
    defaults.font = m_font;
    // A space stands in for empty text, so an empty view still measures one line high.
    const QString measured = m_committedText.isEmpty() ? QStringLiteral(" ") : m_committedText;
    const Rect used = AttributedString(measured).boundingRect({textWidth, 0}, defaults);
    // Rounded up so the last line is not cut: a text height of 14.4 with insets of 8 and 8 gives
    // 31.
    return {width, std::ceil(used.height() + m_inset.top + m_inset.bottom)};
}

void TextView::draw(QPainter& painter, const Rect& rect) {
    if (!m_committedText.isEmpty() || m_placeholder.isEmpty())
        return;
    AttributedString::DrawingDefaults defaults;
    defaults.font = m_font;
    defaults.color = m_placeholderColor;
    defaults.alignment = m_alignment;
    // The same insets and padding as in layoutSubviews(), so the placeholder starts where typed
    // text will. It shows through the editor because the editor's background is transparent.
    const Rect t = rect.inset({m_inset.top, m_inset.left + kLinePadding, m_inset.bottom, m_inset.right + kLinePadding});
    AttributedString(m_placeholder).draw(painter, t, defaults);
}

void TextView::postNotification(const QString& name) {
    textediting::postNotification(name, this);
}

bool TextView::becomeFirstResponder() {
    // A view that is already editing gets past this test even if it is not editable.
    if (!m_editing && !m_editable)
        return false;
    QPointer<TextView> self(this);
    textediting::EditingSteps steps;
    // Holds a QPointer rather than a bare this, so calling the step after the view is gone does
    // nothing.
    steps.resign = [self] {
        if (self)
            self->resignFirstResponder();
    };
    steps.views = [this] {
        if (m_inputView)
            InputViewHost::show(this, m_inputView, nullptr);
    };
    // No method of this class assigns m_editing; beginEditing() and endEditing() are handed it and
    // keep it up to date.
    return textediting::beginEditing(this, m_edit, m_editing, m_delegate, steps, textDidBeginEditingNotification);
}

bool TextView::resignFirstResponder() {
    textediting::EditingSteps steps;
    steps.views = [this] { InputViewHost::hide(this); };
    return textediting::endEditing(this, m_edit, m_editing, m_delegate, steps, textDidEndEditingNotification);
}

bool TextView::applyEdit(const QString& newText, TextRange range, const QString& replacement, int cursor) {
    // Only a replacement that is exactly one line break is refused here; pasted text that merely
    // contains one goes on to the delegate.
    if (replacement == QLatin1String("\n") && !isReturnKeyEnabled())
        return false;
    if (m_delegate.shouldChangeText && !m_delegate.shouldChangeText(range, replacement))
        return false;
    m_committedText = newText;
    // After typing the editor already holds this text, and rewriting it would lose the cursor and
    // the undo history. For insertText() and deleteBackward() it still holds the old text;
    // setPlainText() puts the cursor at the start, hence the explicit position.
    if (m_edit->toPlainText() != newText) {
        m_applying = true;
        m_edit->setPlainText(newText);
        QTextCursor c = m_edit->textCursor();
        c.setPosition(std::clamp(cursor, 0, int(newText.size())));
        m_edit->setTextCursor(c);
        m_applying = false;
    }
    update();
    // didChange, the notification or an observer may delete the view, so each later step checks
    // first.
    QPointer<TextView> self(this);
    if (m_delegate.didChange)
        m_delegate.didChange();
    if (self)
        postNotification(textDidChangeNotification);
    if (self)
        reportContentSize();
    return true;
}

void TextView::userEdited() {
    if (m_applying)
        return;
    const QString now = m_edit->toPlainText();
    // Qt also emits textChanged for formatting changes, which leave the text equal and are no
    // edit.
    if (now == m_committedText)
        return;
    const auto [range, replacement] = textediting::diff(m_committedText, now);
    const int cursor = m_edit->textCursor().position();
    if (!applyEdit(now, range, replacement, cursor)) {
        // The editor has already taken the refused edit, so the committed text is put back and the
        // cursor returns to where the edit began.
        m_applying = true;
        m_edit->setPlainText(m_committedText);
        QTextCursor c = m_edit->textCursor();
        c.setPosition(std::min(int(m_committedText.size()), range.location));
        m_edit->setTextCursor(c);
        m_applying = false;
    }
}

bool TextView::insertText(const QString& text) {
    if (!m_editing && !becomeFirstResponder())
        return false;
    const QTextCursor c = m_edit->textCursor();
    const TextRange range{c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    // The cursor lands behind the inserted text: with characters 1 to 3 selected the range is {1,
    // 2}, and inserting one character leaves the cursor at 2.
    return applyEdit(textediting::replaced(m_committedText, range, text), range, text, range.location + int(text.size()));
}

bool TextView::deleteBackward() {
    if (!m_editing && !becomeFirstResponder())
        return false;
    const QTextCursor c = m_edit->textCursor();
    TextRange range{c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    // Without a selection the character before the cursor goes: a cursor at 3 gives {2, 1}. At the
    // start the location becomes -1, and the call returns false before the delegate is asked.
    if (range.length == 0)
        range = {range.location - 1, 1};
    if (range.location < 0)
        return false;
    return applyEdit(textediting::replaced(m_committedText, range, {}), range, {}, range.location);
}

void TextView::touchesEnded(const std::vector<Touch>& touches) {
    // Only the first touch counts, and it must lift inside the view; otherwise the base class
    // handles the touches.
    if (m_editable && !touches.empty() && pointInside(touches.front().locationInView(this)))
        becomeFirstResponder();
    else
        View::touchesEnded(touches);
}

}  // namespace os
