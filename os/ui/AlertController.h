#pragma once

#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

namespace os {

class TextField;

// One button of an alert or action sheet.
struct AlertAction {
    enum class Style { Default, Cancel, Destructive };
    QString title;
    Style style = Style::Default;
    // Runs after the alert has been dismissed.
    std::function<void(const AlertAction&)> handler;
    bool enabled = true;
};

// The platform's modal question: an alert (a box in the middle of the
// screen) or an action sheet (a column of buttons at the bottom), with a
// title, a message, buttons and, for alerts, one optional text field.
// Presented like any controller (over full screen, the presenter stays
// visible under a dimming layer); a tap on a button dismisses it, then
// runs that action's handler and the tap handler with the button's index.
//
// Buttons are laid out as the platform does: in an alert two buttons sit
// side by side, more are stacked; a cancel button comes last in a stack
// and first (left) in a pair; in an action sheet it stands apart at the
// bottom.
class AlertController : public ViewController {
    Q_OBJECT
public:
    enum class Style { Alert, ActionSheet };

    AlertController(const QString& title, const QString& message, Style style, QObject* owner = nullptr);
    ~AlertController() override;

    static AlertController* alertControllerWithTitle(const QString& title, const QString& message, Style style) {
        return new AlertController(title, message, style);
    }

    QString alertTitle() const { return m_alertTitle; }
    void setAlertTitle(const QString& title);
    QString message() const { return m_message; }
    void setMessage(const QString& message);
    Style preferredStyle() const { return m_style; }

    // Adds a button; a second cancel action is refused with a warning.
    void addAction(const AlertAction& action);
    QList<AlertAction> actions() const { return m_actions; }
    // Alerts only (refused with a warning otherwise, or when there is one
    // already): adds the text field, configured by `configure`.
    void addTextFieldWithConfigurationHandler(std::function<void(TextField*)> configure = {});
    // The text field, null when none was added.
    TextField* textField();
    QList<TextField*> textFields();

    // Told the index (in the order the actions were added) of the tapped
    // button, after the dismissal and the action's own handler.
    void setTapHandler(std::function<void(int index)> handler) { m_tapHandler = std::move(handler); }
    // The index of the tapped button, -1 until one is tapped.
    int tappedIndex() const { return m_tappedIndex; }

    // The button views in the order of the actions (for tests and layout).
    View* viewForAction(int index);
    // What a tap on a button does; ignored for disabled actions and after
    // the first tap.
    void tapAction(int index);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    class ButtonView;
    void buildContent();
    void layoutContent();

    QString m_alertTitle;
    QString m_message;
    Style m_style;
    QList<AlertAction> m_actions;
    QList<ButtonView*> m_buttons;
    std::function<void(TextField*)> m_configureField;
    bool m_hasTextField = false;
    QPointer<TextField> m_textField;
    std::function<void(int)> m_tapHandler;
    int m_tappedIndex = -1;
    View* m_dimming = nullptr;
    View* m_box = nullptr;
    View* m_titleLabel = nullptr;
    View* m_messageLabel = nullptr;
    View* m_cancelBox = nullptr;
};

// Shows an alert with a title, a message, a cancel button and further
// buttons over a given controller and reports the tapped button's index:
// the cancel button is 0, the others 1, 2, ... in the order given.
class AlertHelper {
public:
    AlertHelper() = delete;

    // Without a cancel title (null or empty) the further buttons keep their
    // indexes 1, 2, ...; `over` may be any controller (the alert is
    // presented from its outermost parent). Returns the alert shown, or null
    // when `over` is null or already presents something (nothing is shown).
    static AlertController* showAlertWithTitle(ViewController* over, const QString& title, const QString& message,
                                               const QString& cancelButtonTitle,
                                               const QStringList& otherButtonTitles,
                                               std::function<void(int buttonIndex)> onTap);
};

}  // namespace os
