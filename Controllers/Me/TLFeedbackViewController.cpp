/*
 * Builds a feedback form in code, wires its fields and kind picker to the page, and posts the
 * input to the school. loadView creates the views and viewDidLoad then fills in texts and
 * delegates, so the outlets must be set by then. Picker choices reach the request only through the
 * kind field's text, which sendFeedback reads. Callbacks hold the page through a QPointer, since
 * they may run after it is gone.
 */
#include "Controllers/Me/TLFeedbackViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PickerView.h"
#include "os/ui/Screen.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"

#include <QJsonValue>

namespace {

// The page's root view: a touch that reaches the background goes to the page.
class FeedbackRootView : public os::View {
public:
    // The page is held weakly, so a touch arriving after the page's destruction skips it.
    FeedbackRootView(const os::Rect& frame, TLFeedbackViewController* page) : os::View(frame), m_page(page) {}
    void touchesBegan(const std::vector<os::Touch>& touches) override {
        if (m_page)
            m_page->touchesBegan();
        // Passes the touch on, so the view's normal touch handling still runs.
        os::View::touchesBegan(touches);
    }

private:
    QPointer<TLFeedbackViewController> m_page;
};

// The school answers a kept suggestion with true (a non-zero number counts too).
bool isTrueReply(const QJsonValue& reply) {
    // Checks the JSON type first, so true and 1 pass while 0, null and the string "true" do not.
    if (reply.isBool())
        return reply.toBool();
    return reply.isDouble() && reply.toDouble() != 0;
}

os::TextField* makeField(const os::Rect& frame, const QString& placeholder) {
    auto* field = new os::TextField(frame);
    field->setBackgroundColor(os::white());
    field->setBorderStyle(os::TextBorderStyle::None);
    field->setFont(os::systemFont(15));
    field->setTextColor(os::rgb(43, 51, 59));
    field->setPlaceholder(placeholder);
    // An empty view 15 points wide indents the text, as the field has no border of its own; it is
    // shown in every editing state.
    field->setLeftView(new os::View(os::Rect(0, 0, 15, frame.height())));
    field->setLeftViewMode(os::TextFieldViewMode::Always);
    field->setReturnKeyType(os::ReturnKeyType::Done);
    return field;
}

}  // namespace

TLFeedbackViewController::TLFeedbackViewController() = default;

TLFeedbackViewController::~TLFeedbackViewController() = default;

// Stacks the controls at fixed offsets: the text box spans 15 to 165, the kind field 180 to 224,
// the contact field 225 to 269 and the button 299 to 343. The one-point gap between the two fields
// lets the grey background show as a dividing line.
void TLFeedbackViewController::loadView() {
    const os::Rect screen = os::Screen::main().bounds();
    auto* root = new FeedbackRootView(screen, this);
    root->setBackgroundColor(os::rgb(246, 246, 246));
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    const double width = screen.width();

    auto* info = new os::TextView(os::Rect(0, 15, width, 150));
    info->setBackgroundColor(os::white());
    info->setFont(os::systemFont(15));
    info->setTextColor(os::rgb(43, 51, 59));
    info->setTextContainerInset(os::EdgeInsets{8, 10, 8, 10});
    root->addSubview(info);
    m_feedbackInfo = info;

    auto* type = makeField(os::Rect(0, 180, width, 44), QStringLiteral("请选择反馈类型"));
    root->addSubview(type);
    m_feedbackType = type;

    auto* contact = makeField(os::Rect(0, 225, width, 44), QStringLiteral("联系方式（选填）"));
    root->addSubview(contact);
    m_feedbackContact = contact;

    auto* send = new os::Button(os::ButtonType::Custom, os::Rect(15, 299, width - 30, 44));
    send->setBackgroundColor(os::rgb(255, 114, 0));
    send->setTitle(QStringLiteral("发送"));
    send->setTitleColor(os::white());
    send->setCornerRadius(4);
    send->addTarget([this](os::Control&) { sendFeedback(); }, os::ControlEventTouchUpInside);
    root->addSubview(send);
    m_sendButton = send;

    // Comes after the outlets are set, because viewDidLoad uses them without null checks.
    setView(root);
}

void TLFeedbackViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    setTitle(QStringLiteral("意见反馈"));
    m_feedbackInfo->setPlaceholder(QStringLiteral("意见描述"));
    m_feedbackInfo->setPlaceholderColor(os::rgb(199, 199, 205));

    // Filled before the picker gets its data source, whose callbacks read the row count and titles
    // from this list.
    m_fbTypesArray = {QStringLiteral("客户端有 BUG"), QStringLiteral("功能有缺失")};

    // Just below the page's bottom edge until a field takes it as its input view.
    const os::Rect bounds = view()->bounds();
    auto* picker = new os::PickerView(os::Rect(0, bounds.height(), bounds.width(), kPickerHeight));
    // Every callback below checks this pointer. Once the page is gone, the picker sees no columns
    // or rows and the fields fall back to allowing the action.
    QPointer<TLFeedbackViewController> self(this);
    picker->setDataSource(os::PickerViewDataSource{
        [self] { return self ? self->numberOfComponentsInPickerView() : 0; },
        [self](int component) { return self ? self->numberOfRowsInComponent(component) : 0; },
    });
    os::PickerViewDelegate pickerDelegate;
    pickerDelegate.titleForRow = [self](int row, int component) {
        return self ? self->titleForRow(row, component) : QString();
    };
    pickerDelegate.didSelectRow = [self](int row, int component) {
        if (self)
            self->pickerViewDidSelectRow(row, component);
    };
    picker->setDelegate(std::move(pickerDelegate));
    m_fbTypePicker = picker;

    // Each field gets its own delegate capturing its own pointer, which is how the shared handlers
    // tell the kind field from the contact field.
    for (os::TextField* field : {m_feedbackType.data(), m_feedbackContact.data()}) {
        os::TextFieldDelegate delegate;
        delegate.shouldBeginEditing = [self, field] { return self ? self->textFieldShouldBeginEditing(field) : true; };
        delegate.shouldReturn = [self, field] { return self ? self->textFieldShouldReturn(field) : true; };
        field->setDelegate(std::move(delegate));
    }
}

// Only the kind field is changed; the contact field keeps the normal keyboard. The first kind is
// written whenever editing starts, so a user who leaves the picker untouched still sends a kind.
bool TLFeedbackViewController::textFieldShouldBeginEditing(os::TextField* textField) {
    if (textField && textField == m_feedbackType && m_fbTypePicker) {
        textField->setInputView(m_fbTypePicker);
        textField->setText(m_fbTypesArray.value(0));
    }
    return true;
}

bool TLFeedbackViewController::textFieldShouldReturn(os::TextField* textField) {
    if (textField)
        textField->resignFirstResponder();
    return true;
}

int TLFeedbackViewController::numberOfComponentsInPickerView() const { return 1; }

int TLFeedbackViewController::numberOfRowsInComponent(int) const { return int(m_fbTypesArray.size()); }

// value() returns an empty string for a row outside the list, where at() would require a valid
// index.
QString TLFeedbackViewController::titleForRow(int row, int) const { return m_fbTypesArray.value(row); }

void TLFeedbackViewController::pickerViewDidSelectRow(int row, int) {
    // A row outside the list, such as -1, leaves the field's text as it was.
    if (m_feedbackType && row >= 0 && row < m_fbTypesArray.size())
        m_feedbackType->setText(m_fbTypesArray.at(row));
}

void TLFeedbackViewController::touchesBegan() {
    // Does nothing before the view exists, as no field can be editing then.
    if (isViewLoaded())
        os::Keyboard::endEditing(view());
}

void TLFeedbackViewController::sendFeedback() {
    // This method can be called from outside before the page was shown; the outlets read below are
    // null until the view loads.
    loadViewIfNeeded();
    if (!TLTools::isNetworkReachable()) {
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("网络不可用"));
        return;
    }
    const QString info = m_feedbackInfo->text();
    if (info.isEmpty()) {
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("反馈内容不能为空"));
        return;
    }
    // Only the suggestion text is required; the kind and the contact are sent as they stand, even
    // when empty.
    const QVariantMap form{{QStringLiteral("info"), info},
                           {QStringLiteral("type"), m_feedbackType->text()},
                           {QStringLiteral("contact"), m_feedbackContact->text()}};
    QPointer<TLFeedbackViewController> self(this);
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("School/sendSuggestion"), form, TLNetAPIClient::POST,
        [self](QJsonValue reply, std::optional<os::Error> error) {
            // A refusal or a failure leaves the page as it is.
            if (error || !isTrueReply(reply))
                return;
            // The thanks are shown even if the page has been destroyed meanwhile; only the closing
            // step needs the page, so the check for it sits in the inner callback.
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("发送成功，感谢您的的反馈"), [self] {
                if (!self)
                    return;
                os::NavigationController* navigation = self->navigationController();
                // Pops only while this page is on top. If another page was pushed during the
                // request or the message, popping would close that one instead.
                if (navigation && navigation->topViewController() == self)
                    navigation->popViewControllerAnimated(true);
            });
        });
}
