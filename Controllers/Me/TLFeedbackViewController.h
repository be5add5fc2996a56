#pragma once

#include "os/ui/Button.h"
#include "os/ui/PickerView.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QStringList>

// "意见反馈": the user writes a suggestion, picks its kind and may leave a
// contact; the page sends them to the school's "School/sendSuggestion"
// (mobile API, no token) and closes after the school took it.
//
// The kind is chosen, not typed: while the kind field edits, a one-column
// picker of `fbTypesArray` stands in for the keyboard (the field's input
// view). No network and an empty suggestion are refused before sending; a
// refusal or a failure of the school leaves the page as it is, silently.
class TLFeedbackViewController : public os::ViewController {
    Q_OBJECT
public:
    // The picker's height.
    static constexpr double kPickerHeight = 162;

    TLFeedbackViewController();
    ~TLFeedbackViewController() override;

    // Outlets (views owned by the view tree; null before the view loads).
    os::TextView* feedbackInfo() const { return m_feedbackInfo; }
    os::TextField* feedbackType() const { return m_feedbackType; }
    os::TextField* feedbackContact() const { return m_feedbackContact; }
    os::Button* sendButton() const { return m_sendButton; }

    // The kinds, in the picker's order: "客户端有 BUG", "功能有缺失".
    const QStringList& fbTypesArray() const { return m_fbTypesArray; }
    // The kind picker (made when the view loads; the kind field's input view
    // once editing starts).
    os::PickerView* fbTypePicker() const { return m_fbTypePicker; }

    // Text field delegate: for the kind field, the picker becomes its input
    // view and the first kind is filled in; every field may edit.
    bool textFieldShouldBeginEditing(os::TextField* textField);
    // Return resigns the field.
    bool textFieldShouldReturn(os::TextField* textField);

    // The picker's source and delegate: one column of the kinds; a choice
    // writes its kind into the kind field.
    int numberOfComponentsInPickerView() const;
    int numberOfRowsInComponent(int component) const;
    QString titleForRow(int row, int component) const;
    void pickerViewDidSelectRow(int row, int component);

    // A touch on the page's background ends editing.
    void touchesBegan();

    // The send button: checks the network and the text, then posts the form
    // "info", "type", "contact".
    void sendFeedback();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

private:
    QPointer<os::TextView> m_feedbackInfo;
    QPointer<os::TextField> m_feedbackType;
    QPointer<os::TextField> m_feedbackContact;
    QPointer<os::Button> m_sendButton;
    QStringList m_fbTypesArray;
    QPointer<os::PickerView> m_fbTypePicker;
};
