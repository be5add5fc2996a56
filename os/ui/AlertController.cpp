/*
 * Shows a title, a message, an optional text field and a set of action buttons, as a centred alert
 * or as a sheet at the bottom. The controller keeps the model (texts, actions, field);
 * buildContent() recreates the views from it once the view is loaded, and layoutContent() only
 * places them, so it can run on any text or size change. A tap goes from the button to
 * tapAction(), which dismisses the alert and then runs the handlers. The helper at the end builds
 * a plain alert on top of this and translates button indexes.
 */
#include "os/ui/AlertController.h"

#include "os/ui/Font.h"
#include "os/ui/Screen.h"
#include "os/ui/TextField.h"
#include "os/ui/Touch.h"
#include "os/ui/View.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace os {
namespace {

constexpr double kAlertWidth = 270;
constexpr double kAlertPadding = 16;
constexpr double kAlertTop = 20;
constexpr double kAlertButtonHeight = 44;
constexpr double kFieldHeight = 26;
constexpr double kSheetMargin = 8;
constexpr double kSheetButtonHeight = 57;
constexpr double kCornerRadius = 13;

QColor separatorColor() { return rgb(0, 0, 0, 0.15); }

// Wrapped text, centred.
class TextBlock : public View {
public:
    TextBlock(const QString& text, const QFont& font, const QColor& color)
        : m_text(text), m_font(font), m_color(color) {
        setUserInteractionEnabled(false);
    }
    QString text() const { return m_text; }
    void setText(const QString& text) {
        m_text = text;
        update();
    }
    // Height of the text when wrapped at this width, 0 for an empty text, which lets
    // layoutContent() leave out the gap between title and message. The very tall rectangle means
    // only the width limits the text, and rounding up keeps a fraction of the last line from being
    // cut.
    double heightForWidth(double width) const {
        if (m_text.isEmpty())
            return 0;
        const QRectF r = QFontMetricsF(m_font).boundingRect(QRectF(0, 0, width, 1e6),
                                                            Qt::AlignHCenter | Qt::TextWordWrap, m_text);
        return std::ceil(r.height());
    }
    void draw(QPainter& painter, const Rect& rect) override {
        painter.setFont(m_font);
        painter.setPen(m_color);
        painter.drawText(rect.toQt(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
};

// Draws hairlines between the buttons of a box.
class BoxView : public View {
public:
    // In the box's own coordinates. layoutContent() clears and refills them on each run.
    QList<QLineF> lines;
    void draw(QPainter& painter, const Rect&) override {
        painter.setPen(QPen(separatorColor(), 0.5));
        for (const QLineF& line : lines)
            painter.drawLine(line);
    }
};

}  // namespace

// One tappable action. It copies the title, style and enabled state when made, so a change to the
// actions shows only after buildContent() makes new buttons. The index is the action's position in
// m_actions, not its place on screen, and is what goes back to tapAction().
class AlertController::ButtonView : public View {
public:
    ButtonView(AlertController* owner, int index, const AlertAction& action, bool sheet)
        : m_owner(owner), m_index(index), m_title(action.title), m_style(action.style), m_enabled(action.enabled) {
        const bool bold = action.style == AlertAction::Style::Cancel;
        m_font = systemFont(sheet ? 20 : 17, bold ? FontWeight::Semibold : FontWeight::Regular);
        setUserInteractionEnabled(action.enabled);
    }
    QString title() const { return m_title; }
    void touchesEnded(const std::vector<Touch>& touches) override {
        if (touches.empty() || !m_owner)
            return;
        // Lifting the finger outside the button cancels the tap.
        if (bounds().contains(touches.front().locationInView(this)))
            m_owner->tapAction(m_index);
    }
    void draw(QPainter& painter, const Rect& rect) override {
        QColor color = m_style == AlertAction::Style::Destructive ? rgb(255, 59, 48) : tintColor();
        // The disabled grey replaces the destructive red as well as the tint.
        if (!m_enabled)
            color = rgb(0, 0, 0, 0.25);
        painter.setFont(m_font);
        painter.setPen(color);
        // Leaves 8 points free on either side; a long title loses its middle, so its start and end
        // stay readable.
        const QString shown = QFontMetricsF(m_font).elidedText(m_title, Qt::ElideMiddle, rect.width() - 16);
        painter.drawText(rect.toQt(), Qt::AlignCenter, shown);
    }

private:
    QPointer<AlertController> m_owner;
    int m_index;
    QString m_title;
    AlertAction::Style m_style;
    bool m_enabled;
    QFont m_font;
};

AlertController::AlertController(const QString& title, const QString& message, Style style, QObject* owner)
    : ViewController(owner), m_alertTitle(title), m_message(message), m_style(style) {
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
}

AlertController::~AlertController() {
    // A text field not yet placed in the view has no parent to delete it.
    if (m_textField && !m_textField->superview())
        delete m_textField.data();
}

// The label holds its own copy of the text, so both are updated. Before the view is loaded only
// the member changes, and buildContent() reads it later. The layout runs again because the wrapped
// height may differ.
void AlertController::setAlertTitle(const QString& title) {
    m_alertTitle = title;
    if (m_titleLabel)
        static_cast<TextBlock*>(m_titleLabel)->setText(title);
    layoutContent();
}

void AlertController::setMessage(const QString& message) {
    m_message = message;
    if (m_messageLabel)
        static_cast<TextBlock*>(m_messageLabel)->setText(message);
    layoutContent();
}

void AlertController::addAction(const AlertAction& action) {
    // One cancel action at most: layoutContent() tracks a single cancelIndex, and a sheet has a
    // single m_cancelBox for it.
    if (action.style == AlertAction::Style::Cancel) {
        for (const AlertAction& existing : m_actions) {
            if (existing.style == AlertAction::Style::Cancel) {
                qWarning("os::AlertController: an alert takes one cancel action; refused");
                return;
            }
        }
    }
    m_actions.append(action);
    // Before loading, actions only collect in m_actions, and viewDidLoad() builds them all at
    // once.
    if (isViewLoaded())
        buildContent();
}

void AlertController::addTextFieldWithConfigurationHandler(std::function<void(TextField*)> configure) {
    if (m_style != Style::Alert || m_textField) {
        qWarning("os::AlertController: text fields go in alerts, one per alert; refused");
        return;
    }
    // The field has no superview until buildContent() places it, which is the case the destructor
    // handles.
    m_textField = new TextField(Rect(0, 0, kAlertWidth - 2 * kAlertPadding, kFieldHeight));
    m_textField->setFont(systemFont(13));
    m_textField->setBorderStyle(TextBorderStyle::Line);
    m_textField->setBackgroundColor(white());
    // Runs after the defaults above, so the caller can override font, border and background. The
    // frame is not the caller's to choose: layoutContent() sets it again.
    if (configure)
        configure(m_textField);
    if (isViewLoaded())
        buildContent();
}

TextField* AlertController::textField() { return m_textField; }

QList<TextField*> AlertController::textFields() {
    return m_textField ? QList<TextField*>{m_textField} : QList<TextField*>{};
}

// Loads the view first, since the buttons do not exist before that. An index out of range gives
// null.
View* AlertController::viewForAction(int index) {
    loadViewIfNeeded();
    return m_buttons.value(index);
}

// Carries out a tap on the action at this index of m_actions. Out-of-range indexes and disabled
// actions are ignored, and so is any tap after the first accepted one.
void AlertController::tapAction(int index) {
    if (index < 0 || index >= m_actions.size() || m_tappedIndex >= 0 || !m_actions[index].enabled)
        return;
    // Set before the dismissal starts, so a second tap during the animation cannot run another
    // handler.
    m_tappedIndex = index;
    // The action and the tap handler are copied because the closure below runs after the dismissal
    // and must not depend on this controller still existing. The action's own handler runs before
    // the general one.
    const AlertAction action = m_actions[index];
    auto tapHandler = m_tapHandler;
    if (m_textField)
        m_textField->resignFirstResponder();
    // The handlers run once the alert has gone, as the platform does.
    dismissViewControllerAnimated(true, [action, tapHandler, index] {
        if (action.handler)
            action.handler(action);
        if (tapHandler)
            tapHandler(index);
    });
}

void AlertController::loadView() {
    auto* root = new View(Screen::main().bounds());
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(root);
    // Added before the boxes that buildContent() puts in the same root; rebuilding replaces the
    // boxes and leaves this view in place.
    m_dimming = new View(root->bounds());
    m_dimming->setBackgroundColor(black(0.4));
    m_dimming->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->addSubview(m_dimming);
}

void AlertController::viewDidLoad() { buildContent(); }

void AlertController::viewWillLayoutSubviews() { layoutContent(); }

// Throws away the boxes with their labels and buttons and makes new ones from the current model,
// then lays them out. It needs a loaded view, so callers check isViewLoaded() or come from
// viewDidLoad(). The text field is the one content view that is carried over, not recreated.
void AlertController::buildContent() {
    View* root = view();
    for (View* old : {m_box, m_cancelBox}) {
        if (old) {
            // The field must leave the old box before that box is deleted, or it would be deleted
            // along with it, and the text typed so far would be lost.
            if (m_textField && m_textField->superview() && m_textField->isDescendantOf(old))
                m_textField->removeFromSuperview();
            old->removeFromSuperview();
            // Deletion is deferred, so a button whose event is still being handled is not
            // destroyed under its own call.
            old->deleteLater();
        }
    }
    m_box = m_cancelBox = nullptr;
    m_buttons.clear();
    const bool sheet = m_style == Style::ActionSheet;

    auto* box = new BoxView;
    box->setBackgroundColor(rgb(248, 248, 248, 0.97));
    box->setCornerRadius(kCornerRadius);
    box->setMasksToBounds(true);
    root->addSubview(box);
    m_box = box;

    const QFont titleFont = sheet ? systemFont(13, FontWeight::Semibold) : systemFont(17, FontWeight::Semibold);
    const QFont messageFont = systemFont(13);
    const QColor titleColor = sheet ? rgb(143, 143, 143) : black();
    const QColor messageColor = sheet ? rgb(143, 143, 143) : black();
    m_titleLabel = new TextBlock(m_alertTitle, titleFont, titleColor);
    m_messageLabel = new TextBlock(m_message, messageFont, messageColor);
    box->addSubview(m_titleLabel);
    box->addSubview(m_messageLabel);
    if (m_textField)
        box->addSubview(m_textField);

    // Buttons are made in action order, so m_buttons[i] belongs to m_actions[i]. layoutContent(),
    // viewForAction() and the tap index rely on this; display order is worked out separately.
    for (int i = 0; i < m_actions.size(); ++i)
        m_buttons.append(new ButtonView(this, i, m_actions[i], sheet));
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (sheet && m_actions[i].style == AlertAction::Style::Cancel) {
            auto* cancelBox = new BoxView;
            cancelBox->setBackgroundColor(white());
            cancelBox->setCornerRadius(kCornerRadius);
            cancelBox->setMasksToBounds(true);
            root->addSubview(cancelBox);
            cancelBox->addSubview(m_buttons[i]);
            m_cancelBox = cancelBox;
        } else {
            box->addSubview(m_buttons[i]);
        }
    }
    layoutContent();
}

// Places everything from top to bottom with a running y, in the main box's coordinates, then
// positions the box itself once its height is known. It creates no views and may be called
// repeatedly; before the content is built it does nothing.
void AlertController::layoutContent() {
    if (!isViewLoaded() || !m_box)
        return;
    View* root = view();
    const Rect bounds = root->bounds();
    m_dimming->setFrame(bounds);
    auto* title = static_cast<TextBlock*>(m_titleLabel);
    auto* message = static_cast<TextBlock*>(m_messageLabel);
    auto* box = static_cast<BoxView*>(m_box);
    box->lines.clear();

    // The buttons of the main box, in display order: the cancel button is
    // first of a pair (left) and last of a stack; in a sheet it stands apart.
    const bool sheet = m_style == Style::ActionSheet;
    int cancelIndex = -1;
    for (int i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i].style == AlertAction::Style::Cancel)
            cancelIndex = i;
    }
    // Indexes into m_actions in display order. With OK, Cancel, Delete added in that order, the
    // stack is 0, 2, 1; with just OK and Cancel the pair is 1, 0, which puts Cancel on the left.
    // Two actions without a cancel keep the order they were added in.
    QList<int> order;
    for (int i = 0; i < m_actions.size(); ++i) {
        if (i != cancelIndex)
            order.append(i);
    }
    const bool pair = !sheet && m_actions.size() == 2;
    if (cancelIndex >= 0 && !sheet) {
        if (pair)
            order.prepend(cancelIndex);
        else
            order.append(cancelIndex);
    }

    // A sheet fills the screen up to a limit: 375 points give 375 - 16 = 359, and anything from
    // 414 up gives 398. An alert stays at 270, which leaves 238 for its text.
    const double width = sheet ? std::min(bounds.width(), 414.0) - 2 * kSheetMargin : kAlertWidth;
    const double textWidth = width - 2 * kAlertPadding;
    double y = 0;
    const bool hasHeader = !m_alertTitle.isEmpty() || !m_message.isEmpty() || m_textField;
    if (hasHeader) {
        y = sheet ? 14 : kAlertTop;
        const double titleHeight = title->heightForWidth(textWidth);
        title->setFrame(Rect(kAlertPadding, y, textWidth, titleHeight));
        y += titleHeight;
        const double messageHeight = message->heightForWidth(textWidth);
        // The gap belongs between two texts, so it is dropped when either is empty.
        if (titleHeight > 0 && messageHeight > 0)
            y += sheet ? 4 : 2;
        message->setFrame(Rect(kAlertPadding, y, textWidth, messageHeight));
        y += messageHeight;
        if (m_textField) {
            y += 14;
            m_textField->setFrame(Rect(kAlertPadding, y, textWidth, kFieldHeight));
            y += kFieldHeight;
        }
        y += sheet ? 14 : kAlertTop;
    } else {
        // Empty frames keep the labels from holding the place they had before their texts were
        // cleared.
        title->setFrame({});
        message->setFrame({});
    }
    const double buttonHeight = sheet ? kSheetButtonHeight : kAlertButtonHeight;
    if (pair) {
        box->lines.append(QLineF(0, y, width, y));
        box->lines.append(QLineF(width / 2, y, width / 2, y + buttonHeight));
        m_buttons[order[0]]->setFrame(Rect(0, y, width / 2, buttonHeight));
        m_buttons[order[1]]->setFrame(Rect(width / 2, y, width / 2, buttonHeight));
        y += buttonHeight;
    } else {
        for (int index : order) {
            // Without a header the first button starts at 0 and needs no line above it.
            if (y > 0)
                box->lines.append(QLineF(0, y, width, y));
            m_buttons[index]->setFrame(Rect(0, y, width, buttonHeight));
            y += buttonHeight;
        }
    }
    const double boxHeight = y;
    if (sheet) {
        // A sheet is stacked upwards from the bottom margin. On a 667-point screen bottom is 659,
        // the cancel box takes 602 to 659, and the main box then ends at 594, one margin above it.
        double bottom = bounds.height() - kSheetMargin;
        if (m_cancelBox && cancelIndex >= 0) {
            m_cancelBox->setFrame(Rect((bounds.width() - width) / 2, bottom - kSheetButtonHeight, width,
                                       kSheetButtonHeight));
            // Relative to the cancel box, which this button fills; the other buttons are placed in
            // the main box.
            m_buttons[cancelIndex]->setFrame(Rect(0, 0, width, kSheetButtonHeight));
            bottom -= kSheetButtonHeight + kSheetMargin;
        }
        box->setFrame(Rect((bounds.width() - width) / 2, bottom - boxHeight, width, boxHeight));
        // A sheet with only a cancel action and no header has an empty main box.
        box->setHidden(boxHeight <= 0);
    } else {
        box->setFrame(Rect((bounds.width() - width) / 2, (bounds.height() - boxHeight) / 2, width, boxHeight));
    }
    // The lines may have changed even when the frame has not, so the redraw is asked for
    // explicitly.
    box->update();
}

// --- the alert helper ---------------------------------------------------------

AlertController* AlertHelper::showAlertWithTitle(ViewController* over, const QString& title, const QString& message,
                                                 const QString& cancelButtonTitle,
                                                 const QStringList& otherButtonTitles,
                                                 std::function<void(int buttonIndex)> onTap) {
    if (!over)
        return nullptr;
    auto* alert = new AlertController(title, message, AlertController::Style::Alert);
    // Indexes as the helper reports them: the cancel button 0, the others from 1.
    QList<int> reported;
    // Reported indexes are stored in the order the actions are added, so the controller's index
    // looks up the helper's. With a cancel title and two others the list is 0, 1, 2; without one
    // it is 1, 2, so tapping the first button still reports 1 and 0 always means cancel.
    if (!cancelButtonTitle.isEmpty()) {
        alert->addAction({cancelButtonTitle, AlertAction::Style::Cancel, {}, true});
        reported.append(0);
    }
    for (int i = 0; i < otherButtonTitles.size(); ++i) {
        alert->addAction({otherButtonTitles[i], AlertAction::Style::Default, {}, true});
        reported.append(i + 1);
    }
    // The list and the callback are captured by value because they are used long after this
    // function returns. The upper bound matters if the caller adds further actions to the returned
    // alert: those have no entry, and tapping them reports nothing.
    alert->setTapHandler([reported, onTap = std::move(onTap)](int index) {
        if (onTap && index >= 0 && index < reported.size())
            onTap(reported[index]);
    });
    over->presentViewController(alert, true);
    // Null when the alert has no presenting controller after the call.
    return alert->presentingViewController() ? alert : nullptr;
}

}  // namespace os
