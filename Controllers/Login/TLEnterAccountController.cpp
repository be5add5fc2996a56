/*
 * Takes a mobile number, or in recovery also an e-mail address, and sends it down the path that
 * m_type selects. Registration has its own SMS request, and its success opens the code page
 * directly. The other two types share a request that can answer "ok", which opens the code page,
 * or "limited", which stores a token and reveals the picture row; the next press then sends that
 * token with the typed picture code. From either request, a number that is already bound leads to
 * an offer to log in with it. The picture row's hidden flag is the shared state that decides what
 * the next button needs and whether a return to the page fetches a new picture.
 */
#include "Controllers/Login/TLEnterAccountController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/UITextField+CustomClearButton.h"
#include "Controllers/Login/TLAccountPageSupport.h"
#include "Controllers/Login/TLEmailPasswordController.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Login/TLPhonePasswordController.h"
#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLUserData.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/AlertController.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

#include <QJsonObject>

namespace {

// The school's words for a number that belongs to another account.
const QString kNumberBoundBySmsSend = QStringLiteral("该手机号码已被其他用户绑定");
// The "sms_codes" request words the same refusal differently. Both texts are compared whole, so
// any other wording is shown as an ordinary error and brings no login offer.
const QString kNumberBoundBySmsCodes = QStringLiteral("该手机号已被绑定");


}  // namespace

TLEnterAccountController::TLEnterAccountController(int type) : m_type(type) { setTitle(TLAccountPage::titleOfType(type)); }

TLEnterAccountController* TLEnterAccountController::initWithType(int type) {
    return new TLEnterAccountController(type);
}

// ---- Interface ---------------------------------------------------------------------

void TLEnterAccountController::loadView() {
    const auto [root, titleLabel, margin, column] = TLAccountPage::installPageView(this);
    m_titleLabel = titleLabel;
    m_accountTextField = TLAccountPage::makeUnderlinedField(root, os::Rect(margin, 90, column, 44));

    // The picture check: code field, picture and a button for a new picture.
    m_verificationView = new os::View(os::Rect(margin, 144, column, 44));
    root->addSubview(m_verificationView);
    // Frames inside the row are relative to the row, not to the page. With a column of 300 the
    // field covers 0 to 190 and the picture 200 to 300.
    m_verificationTF = TLAccountPage::makeUnderlinedField(m_verificationView, os::Rect(0, 0, column - 110, 44));
    UITextFieldCustomClearButton::setCustomPlaceholder(m_verificationTF, QStringLiteral("请输入图片验证码"));
    m_verificationImage = new os::ImageView(os::Rect(column - 100, 4, 100, 36));
    m_verificationImage->setContentMode(os::ContentMode::ScaleAspectFit);
    m_verificationView->addSubview(m_verificationImage);
    // The button has the picture's frame and is added after it, so it lies on top and a tap on the
    // picture asks for a new one.
    m_changeImageButton = new os::Button(os::ButtonType::Custom, m_verificationImage->frame());
    m_changeImageButton->addTarget(
        [this](os::Control& sender) { changeVerificationImage(qobject_cast<os::Button*>(&sender)); },
        os::ControlEventTouchUpInside);
    m_verificationView->addSubview(m_changeImageButton);

    m_nextButton = TLAccountPage::makeActionButton(root, QStringLiteral("下一步"), os::Rect(margin, 164, column, 44));
    m_nextButton->addTarget([this](os::Control& sender) { nextButtonClick(qobject_cast<os::Button*>(&sender)); },
                            os::ControlEventTouchUpInside);
    // Only this constant moves the button when the picture row appears. The account field ends at
    // 90 + 44 = 134, so the initial 30 gives 164, the same top as in the button's frame.
    m_nextButtonTopLayout = os::LayoutConstraint::make(m_nextButton, os::LayoutAttribute::Top,
                                                       os::LayoutRelation::Equal, m_accountTextField,
                                                       os::LayoutAttribute::Bottom, 1, kNextButtonTop);
    os::LayoutConstraint::activate({m_nextButtonTopLayout});
}

void TLEnterAccountController::viewDidLoad() { configView(); }

void TLEnterAccountController::configView() {
    m_titleLabel->setText(TLAccountPage::titleOfType(m_type));
    // E-mail addresses are accepted in recovery only, so the other types get a digit keyboard and
    // a hint that asks for a number alone.
    const bool mobileOnly = m_type != PasswordRecovery;
    m_accountTextField->setKeyboardType(mobileOnly ? os::KeyboardType::NumberPad : os::KeyboardType::EmailAddress);
    UITextFieldCustomClearButton::setCustomPlaceholder(
        m_accountTextField, mobileOnly ? QStringLiteral("请输入手机号") : QStringLiteral("请输入手机号或邮箱号"));
    m_accountTextField->becomeFirstResponder();

    TLAccountPage::setButtonEnabled(m_nextButton, false);

    // The row stays hidden until a "limited" reply. verificationShown reads this flag, so hiding
    // or showing the row also changes what enterChange requires.
    m_verificationView->setHidden(true);
    m_verificationTF->setKeyboardType(os::KeyboardType::EmailAddress);

    for (os::TextField* field : {m_accountTextField.data(), m_verificationTF.data()})
        field->addTarget([this](os::Control&) { enterChange(); }, os::ControlEventEditingChanged);
    TLAccountPage::configNavigationBar(this);
}

void TLEnterAccountController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    // On the first appearance the row is still hidden, so the request below is made only on a
    // later return to the page.
    TLAccountPage::configNavigationBar(this);
    // Back from the code page: the picture shown may be spent.
    if (verificationShown() && m_type != Registration)
        sendPhonePasswordSmsCodeWithType(m_type, true);
}

bool TLEnterAccountController::verificationShown() const {
    // Also answers before the view has loaded, when the row is still null.
    return m_verificationView && !m_verificationView->isHidden();
}

void TLEnterAccountController::setNextEnabled(bool enabled) { TLAccountPage::setButtonEnabled(m_nextButton, enabled); }

void TLEnterAccountController::enterChange() {
    // The picture code counts only while its row shows; otherwise an empty field that the user
    // cannot see would keep the button disabled.
    bool filled = !m_accountTextField->text().isEmpty();
    if (verificationShown())
        filled = filled && !m_verificationTF->text().isEmpty();
    setNextEnabled(filled);
}

// ---- Next -----------------------------------------------------------------------------

void TLEnterAccountController::nextButtonClick(os::Button*) {
    os::Keyboard::endEditing(view());
    // Loading starts before the kind of account is known, so each path has to end it: the e-mail
    // branch at once, the SMS requests in their replies, and the format error in its message's
    // callback.
    TLHUDView::showNativeLoading(view());
    const QString account = m_accountTextField->text();
    // For the other types an e-mail address falls through to the mobile check and ends as a format
    // error.
    if (m_type == PasswordRecovery && NSStringExtensions::isEmailAddress(account)) {
        TLHUDView::dismissNativeLoading(view());
        if (os::NavigationController* navigation = navigationController())
            navigation->pushViewController(TLEmailPasswordController::initWithEmail(account), true);
        return;
    }
    if (NSStringExtensions::isMobileNumber(account)) {
        if (m_type == Registration)
            sendRegisterSmsCode(account);
        else
            sendPhonePasswordSmsCodeWithType(m_type, false);
        return;
    }
    QPointer<TLEnterAccountController> page(this);
    TLHUDView::sharedInstance()->showText(QStringLiteral("你输入的帐号格式有误"), [page] {
        if (page)
            TLHUDView::dismissNativeLoading(page->view());
    });
}

void TLEnterAccountController::sendRegisterSmsCode(const QString& number) {
    os::UsageStatistics::current().event(QStringLiteral("retrieveTheVerificationCode"));
    // The number is captured along with the page, so the code page receives the one that was sent
    // even if the field has been edited since.
    QPointer<TLEnterAccountController> page(this);
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("User/smsSend"), QVariantMap{{QStringLiteral("phoneNumber"), number}}, TLNetAPIClient::POST,
        [page, number](QJsonValue, std::optional<os::Error> error) {
            if (!page)
                return;
            TLHUDView::dismissNativeLoading(page->view());
            if (error) {
                if (TLAccountPage::errorMessage(*error) == kNumberBoundBySmsSend)
                    page->didRegisterUser();
                else
                    TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            // The reply's body is not read: the absence of an error is the success, and the code
            // page gets an empty token.
            if (os::NavigationController* navigation = page->navigationController())
                navigation->pushViewController(
                    TLPhonePasswordController::initWithPhoneNumber(number, QString(), Registration), true);
        });
}

void TLEnterAccountController::sendPhonePasswordSmsCodeWithType(int type, bool changeImage) {
    const QString number = m_accountTextField->text();
    QVariantMap params{
        {QStringLiteral("type"),
         type == PasswordRecovery ? QStringLiteral("sms_change_password") : QStringLiteral("sms_bind")},
        {QStringLiteral("mobile"), number},
    };
    // The token and the typed code go together, as the answer to the last picture. They are left
    // out when a new picture is wanted, and on a first request, when the code field is still
    // empty.
    if (!changeImage && !m_verificationTF->text().isEmpty()) {
        params.insert(QStringLiteral("verified_token"), m_verifiedToken);
        params.insert(QStringLiteral("img_code"), m_verificationTF->text());
    }
    // Only account completion acts for a user who already has a token; recovery sends none, and a
    // missing user also gives an empty one.
    const QString token = type == AccountCompletion && m_userData ? m_userData->token : QString();
    QPointer<TLEnterAccountController> page(this);
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("sms_codes"), token, params, TLNetAPIClient::POST,
        [page, number, type](QJsonValue result, std::optional<os::Error> error) {
            if (!page)
                return;
            TLHUDView::dismissNativeLoading(page->view());
            if (error) {
                if (TLAccountPage::errorMessage(*error) == kNumberBoundBySmsCodes)
                    page->didRegisterUser();
                else
                    TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            const QJsonObject reply = result.toObject();
            const QString status = reply.value(QStringLiteral("status")).toString();
            // Any status other than the two handled here leaves the page as it was, with loading
            // already ended.
            if (status == QLatin1String("ok")) {
                TLPhonePasswordController* codePage = TLPhonePasswordController::initWithPhoneNumber(
                    number, reply.value(QStringLiteral("verified_token")).toString(), type);
                // The user is set before the push, so the code page already has it when it comes
                // on screen.
                codePage->setUserData(page->m_userData);
                if (os::NavigationController* navigation = page->navigationController())
                    navigation->pushViewController(codePage, true);
            } else if (status == QLatin1String("limited")) {
                // Token and picture come from the same reply and are replaced together, since the
                // next request sends this token with the code read from that picture.
                page->m_verifiedToken = reply.value(QStringLiteral("verified_token")).toString();
                page->showVerificationViewWithImage(reply.value(QStringLiteral("img_code")).toString());
            }
        });
}

// ---- Picture check ---------------------------------------------------------------------

void TLEnterAccountController::showVerificationViewWithImage(const QString& base64Image) {
    m_verificationTF->setText(QString());
    // The code field has just been emptied, so the button goes off here directly and enterChange
    // turns it on again once both fields hold text.
    setNextEnabled(false);
    m_verificationView->setHidden(false);
    m_verificationTF->becomeFirstResponder();
    // The row ends at 144 + 44 = 188, and the button's top moves to 134 + 83 = 217, which leaves
    // 29 points between them.
    m_nextButtonTopLayout->setConstant(kNextButtonTopWithPicture);
    // Characters outside the Base64 alphabet are skipped.
    m_verificationImage->setImage(os::Image::fromData(QByteArray::fromBase64(base64Image.toLatin1())));
}

void TLEnterAccountController::changeVerificationImage(os::Button*) {
    // Registration never shows the row. For the other types the flag asks for a fresh picture and
    // ignores whatever code has been typed.
    if (m_type != Registration)
        sendPhonePasswordSmsCodeWithType(m_type, true);
}

// ---- Taken number ----------------------------------------------------------------------

void TLEnterAccountController::didRegisterUser() {
    QPointer<TLEnterAccountController> page(this);
    // Only index 1, the login choice, goes on; any other answer leaves the page and the typed
    // number untouched.
    os::AlertHelper::showAlertWithTitle(
        this, QString(), QStringLiteral("当前账号已被注册，请直接登录"), QStringLiteral("取消"),
        {QStringLiteral("登录")}, [page](int index) {
            if (!page || index != 1)
                return;
            if (TLMLoginViewController* login = TLAccountPage::loginPage(page))
                login->setAccountString(page->m_accountTextField->text());
            // One step back is enough, because the login page pushes this page directly.
            if (os::NavigationController* navigation = page->navigationController())
                navigation->popViewControllerAnimated(true);
        });
}
