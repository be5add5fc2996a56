/*
 * Logs a user in with an account and password or through QQ, WeChat or Weibo, and opens the
 * scanner, the school choice, registration and password recovery from the same page. loadView
 * builds the controls and their tap handlers, and viewDidLoad then adds the navigation bar's look,
 * the hairlines, the field handlers and the school tap. A login that yields a user and a token
 * ends in finishLogin, which closes the page first and does the bookkeeping afterwards; an outside
 * user without a verified mobile goes to the account-completion page instead. Network and SDK
 * replies reach the page through a guarded pointer, so one that arrives after the page is gone
 * does not touch it.
 */
#include "Controllers/Login/TLMLoginViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/UITextField+CustomClearButton.h"
#include "Controllers/Common/routes/EnterRoutes.h"
#include "Controllers/Login/TLAccountPageSupport.h"
#include "Controllers/Login/TLEnterAccountController.h"
#include "Controllers/Login/TLQRCodeViewController.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/foundation/Error.h"
#include "os/foundation/UsageStatistics.h"
#include "os/foundation/UserDefaults.h"
#include "os/foundation/Version.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TapGestureRecognizer.h"

namespace {

const QColor kAccent = os::rgb(255, 114, 0);
const QColor kText = os::rgb(43, 51, 59);
const QColor kSecondaryText = os::rgb(113, 119, 125);
const QColor kSeparator = os::rgb(216, 216, 216);

// Side of the square image buttons. The layout also subtracts it from the form's width, so that
// the last button ends at the form's right edge.
constexpr double kOtherLoginSide = 44;

double screenWidth() { return os::Screen::main().bounds().width(); }
double screenHeight() { return os::Screen::main().bounds().height(); }

// Hands back the line and, through heightConstraint, which must not be null, a constraint for its
// height. The 1-point frame is provisional: configLoginView sets the final thickness and activates
// the constraint.
os::View* addLine(os::View* parent, const os::Rect& frame, os::LayoutConstraintPtr* heightConstraint) {
    auto* line = new os::View(frame);
    line->setBackgroundColor(kSeparator);
    parent->addSubview(line);
    *heightConstraint =
        os::LayoutConstraint::make(line, os::LayoutAttribute::Height, os::LayoutRelation::Equal, frame.height());
    return line;
}

os::TextField* makeField(os::View* parent, const os::Rect& frame) {
    auto* field = new os::TextField(frame);
    field->setFont(os::systemFont(15));
    field->setTextColor(kText);
    field->setClearButtonMode(os::TextFieldViewMode::WhileEditing);
    parent->addSubview(field);
    return field;
}

// The alignment pushes the title to one side of the frame, so the two links under the login button
// line up with the form's left and right edges.
os::Button* makeTextButton(os::View* parent, const QString& title, const os::Rect& frame,
                           os::ContentHorizontalAlignment alignment) {
    auto* button = new os::Button(os::ButtonType::Custom, frame);
    button->setTitle(title);
    button->setTitleColor(kSecondaryText);
    button->titleLabel()->setFont(os::systemFont(14));
    button->setContentHorizontalAlignment(alignment);
    parent->addSubview(button);
    return button;
}

os::Button* makeImageButton(os::View* parent, const QString& imageName, const os::Rect& frame) {
    auto* button = new os::Button(os::ButtonType::Custom, frame);
    button->setImage(os::Image::named(imageName));
    // A flexible top margin keeps the distance to the bottom edge when the page's height changes.
    button->setAutoresizingMask(os::AutoresizingFlexibleTopMargin);
    parent->addSubview(button);
    return button;
}

// The login form of the school's server version (none stored counts as new).
QVariantMap loginForm(const QString& account, const QString& password) {
    // The account name has the same key for every school, while the password goes in under exactly
    // one of the two keys below.
    QVariantMap form{{QStringLiteral("_username"), account}};
    // Older schools only know the clear "_password" field.
    if (TLAccountPage::schoolTakesEncryptedPassword())
        form.insert(QStringLiteral("encrypt_password"), TLTools::encryptFieldString(password));
    else
        form.insert(QStringLiteral("_password"), password);
    return form;
}

// Pops only while the page is still the top one, so a late callback cannot remove a screen that
// was opened since. A null page, or one without a stack, is ignored.
void popIfOnTop(os::ViewController* page) {
    os::NavigationController* navigation = page ? page->navigationController() : nullptr;
    if (navigation && navigation->topViewController() == page)
        navigation->popViewControllerAnimated(true);
}

}  // namespace

TLMLoginViewController::TLMLoginViewController() { setTitle(tr("登录")); }

TLMLoginViewController::~TLMLoginViewController() {
    // The delegates set in configLoginView capture this page, so they are emptied in case a field
    // outlives it. The fields are null when the view never loaded.
    for (os::TextField* field : {m_nameTextField.data(), m_passwordTextField.data()}) {
        if (field)
            field->setDelegate({});
    }
}

// ---- Interface ---------------------------------------------------------------------

void TLMLoginViewController::loadView() {
    const double width = screenWidth();
    // Starts at the full screen size and then follows its container, which may be lower; the
    // controls at the bottom move with it through their own resizing masks.
    auto* root = new TLAccountPage::BackgroundView(os::Rect(0, 0, width, screenHeight()));
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->setBackgroundColor(os::white());
    setView(root);

    // Laid out for 375 x 667 points: the form from the top of the page's
    // area (under the 64-point navigation bar), the other ways in kept at
    // the bottom whatever height the navigation container gives the page.
    const double margin = 30;
    const double column = width - 2 * margin;
    m_nameTextField = makeField(root, os::Rect(margin, 40, column, 44));
    m_nameTextField->setKeyboardType(os::KeyboardType::EmailAddress);
    // The return keys match textFieldShouldReturn: Next moves on to the password, and Go submits
    // the form.
    m_nameTextField->setReturnKeyType(os::ReturnKeyType::Next);
    addLine(root, os::Rect(margin, 84, column, 1), &m_nameLineHeightConstraint);

    m_passwordTextField = makeField(root, os::Rect(margin, 96, column, 44));
    m_passwordTextField->setSecureTextEntry(true);
    m_passwordTextField->setReturnKeyType(os::ReturnKeyType::Go);
    // Each line starts where its field ends: 40 + 44 = 84 for the name and 96 + 44 = 140 for the
    // password.
    addLine(root, os::Rect(margin, 140, column, 1), &m_passwordLineHeightConstraint);

    m_loginButton = new os::Button(os::ButtonType::Custom, os::Rect(margin, 170, column, 44));
    m_loginButton->setTitle(tr("登录"));
    m_loginButton->setTitleColor(os::white());
    m_loginButton->titleLabel()->setFont(os::systemFont(17));
    m_loginButton->setCornerRadius(4);
    m_loginButton->setMasksToBounds(true);
    root->addSubview(m_loginButton);

    m_registButton =
        makeTextButton(root, tr("注册账号"), os::Rect(margin, 226, 120, 30), os::ContentHorizontalAlignment::Left);
    m_forgetPasswordButton = makeTextButton(root, tr("忘记密码？"), os::Rect(width - margin - 120, 226, 120, 30),
                                            os::ContentHorizontalAlignment::Right);

    // The choose-school area: a plain view with its hint, tapped as a whole.
    m_chooseSchoolButton = new os::View(os::Rect((width - 160) / 2, 286, 160, 30));
    auto* schoolLabel = new os::Label(m_chooseSchoolButton->bounds());
    schoolLabel->setText(tr("切换网校"));
    schoolLabel->setFont(os::systemFont(14));
    schoolLabel->setTextColor(kAccent);
    schoolLabel->setTextAlignment(os::TextAlignment::Center);
    // The label takes no touches itself, so a tap anywhere in the area reaches the recogniser that
    // configLoginView puts on the parent view.
    schoolLabel->setUserInteractionEnabled(false);
    m_chooseSchoolButton->addSubview(schoolLabel);
    root->addSubview(m_chooseSchoolButton);

    // Other ways in: a caption between two hairlines over a row of buttons.
    const double bottom = root->bounds().height();
    const double captionWidth = 110;
    // At a width of 375 the column is 315, so each line is (315 - 110) / 2 = 102.5 long. The
    // caption then runs from 132.5 to 242.5, exactly between the two lines.
    const double lineWidth = (column - captionWidth) / 2;
    auto* caption = new os::Label(os::Rect(margin + lineWidth, bottom - 120, captionWidth, 20));
    caption->setText(tr("其他方式登录"));
    caption->setFont(os::systemFont(13));
    caption->setTextColor(kSecondaryText);
    caption->setTextAlignment(os::TextAlignment::Center);
    root->addSubview(caption);
    // The caption is 20 high and starts at bottom - 120, so lines at bottom - 110 run level with
    // its middle.
    addLine(root, os::Rect(margin, bottom - 110, lineWidth, 1), &m_separateLineHeightConstraintL)
        ->setAutoresizingMask(os::AutoresizingFlexibleTopMargin);
    addLine(root, os::Rect(width - margin - lineWidth, bottom - 110, lineWidth, 1), &m_separateLineHeightConstraintR)
        ->setAutoresizingMask(os::AutoresizingFlexibleTopMargin);
    caption->setAutoresizingMask(os::AutoresizingFlexibleTopMargin);

    // All four buttons start in the same slot, which settles their height and size;
    // layoutOtherLoginButtons then gives each its own x.
    const os::Rect slot(margin, bottom - 80, kOtherLoginSide, kOtherLoginSide);
    m_qrButton = makeImageButton(root, QStringLiteral("login_qrcode"), slot);
    m_qqLoginButton = makeImageButton(root, QStringLiteral("login_qq"), slot);
    m_wechatLoginButton = makeImageButton(root, QStringLiteral("login_wechat"), slot);
    m_weiboLoginButton = makeImageButton(root, QStringLiteral("login_weibo"), slot);
    layoutOtherLoginButtons();

    m_loginButton->addTarget([this](os::Control&) { loginButtonClick(); }, os::ControlEventTouchUpInside);
    m_registButton->addTarget([this](os::Control& sender) { registButton(qobject_cast<os::Button*>(&sender)); },
                              os::ControlEventTouchUpInside);
    m_forgetPasswordButton->addTarget(
        [this](os::Control& sender) { forgetPasswordButton(qobject_cast<os::Button*>(&sender)); },
        os::ControlEventTouchUpInside);
    m_qrButton->addTarget([this](os::Control&) { QRScan(); }, os::ControlEventTouchUpInside);
    m_qqLoginButton->addTarget([this](os::Control& sender) { tencentLogin(qobject_cast<os::Button*>(&sender)); },
                               os::ControlEventTouchUpInside);
    m_wechatLoginButton->addTarget([this](os::Control& sender) { weChatLogin(qobject_cast<os::Button*>(&sender)); },
                                   os::ControlEventTouchUpInside);
    m_weiboLoginButton->addTarget([this](os::Control& sender) { weiboLogin(qobject_cast<os::Button*>(&sender)); },
                                  os::ControlEventTouchUpInside);
}

void TLMLoginViewController::viewDidLoad() {
    configNavigation();
    configLoginView();
}

void TLMLoginViewController::configNavigation() {
    // Without a navigation controller there is no bar to style; the close button is set on the
    // page's own item either way.
    if (os::NavigationController* navigation = navigationController()) {
        os::NavigationBar* bar = navigation->navigationBar();
        bar->setBarTintColor(os::white());
        bar->setTintColor(kSecondaryText);
        bar->setShadowImage(os::Image());
        bar->setShadowHidden(true);
    }
    // Rendering as original keeps the picture's own colours, which the bar's tint would otherwise
    // replace.
    const os::Image close =
        os::Image::named(QStringLiteral("close")).withRenderingMode(os::Image::RenderingMode::AlwaysOriginal);
    navigationItem()->setLeftBarButtonItem(
        new os::BarButtonItem(close, os::BarButtonItem::Style::Plain, [this](os::BarButtonItem*) { closeLogin(); }));
}

void TLMLoginViewController::configLoginView() {
    // One device pixel in points: at a scale of 2 the lines are 0.5 high, at 3 about 0.33.
    const double hairline = 1.0 / os::Screen::main().scale();
    for (const os::LayoutConstraintPtr& line : {m_nameLineHeightConstraint, m_passwordLineHeightConstraint,
                                                m_separateLineHeightConstraintL, m_separateLineHeightConstraintR})
        line->setConstant(hairline);
    os::LayoutConstraint::activate({m_nameLineHeightConstraint, m_passwordLineHeightConstraint,
                                    m_separateLineHeightConstraintL, m_separateLineHeightConstraintR});

    for (os::TextField* field : {m_nameTextField.data(), m_passwordTextField.data()}) {
        // Each field gets its own guarded pointer, so the shared handlers learn which field called
        // and nothing happens once that field is gone.
        QPointer<os::TextField> target(field);
        field->addTarget(
            [this, target](os::Control&) {
                if (target)
                    textFieldDidChange(target);
            },
            os::ControlEventEditingChanged);
        field->delegate().shouldReturn = [this, target] { return target && textFieldShouldReturn(target); };
    }

    UITextFieldCustomClearButton::setCustomPlaceholder(m_nameTextField, tr("手机号/邮箱号/用户名"));
    UITextFieldCustomClearButton::setCustomPlaceholder(m_passwordTextField, tr("请输入密码"));

    if (!TLSocialSDK::sharedClient()->isWechatAppInstalled() && m_wechatLoginButton) {
        m_wechatLoginButton->removeFromSuperview();
        // Deletion waits for the event loop, so the pointer would still be set in the layout
        // below. Clearing it at once makes the remaining three buttons spread over the full width.
        m_wechatLoginButton->deleteLater();
        m_wechatLoginButton = nullptr;
        layoutOtherLoginButtons();
    }

    m_chooseSchoolButton->addGestureRecognizer(
        new os::TapGestureRecognizer([this](os::GestureRecognizer&) { chooseSchoolButtonClick(); }));

    // Both fields start empty.
    updateLoginButtonState();
    // A name given through setAccountString before the view existed is filled in here. The
    // password is still empty, so the disabled state computed above stays right.
    if (!m_accountString.isEmpty())
        m_nameTextField->setText(m_accountString);
}

void TLMLoginViewController::viewDidAppear(bool animated) {
    os::ViewController::viewDidAppear(animated);
    // Recorded on each appearance; closeLoginCompletion puts this style back when the page closes.
    m_previousStatusBarStyle = os::StatusBar::shared().style();
}

void TLMLoginViewController::viewWillDisappear(bool animated) {
    os::ViewController::viewWillDisappear(animated);
    // Asks for the view only if it is loaded, so that leaving the page never builds it just to
    // close the keyboard.
    if (os::View* root = viewIfLoaded())
        os::Keyboard::endEditing(root);
}

// The buttons of the other ways in, spread evenly over the form's width.
void TLMLoginViewController::layoutOtherLoginButtons() {
    // The row holds only the buttons that still exist, in a fixed order from left to right.
    QList<os::Button*> row;
    for (os::Button* button :
         {m_qrButton.data(), m_qqLoginButton.data(), m_wechatLoginButton.data(), m_weiboLoginButton.data()}) {
        if (button)
            row.append(button);
    }
    if (row.isEmpty())
        return;
    const double left = m_nameTextField->frame().x();
    // At a width of 375 the form starts at 30 and the span is 315 - 44 = 271. Four buttons land at
    // 30, about 120.3, about 210.7 and 301, and three at 30, 165.5 and 301. The last one ends at
    // 345, the form's edge.
    const double span = m_nameTextField->frame().width() - kOtherLoginSide;
    for (qsizetype i = 0; i < row.size(); ++i) {
        // A single button is centred, which also avoids dividing by zero.
        const double x = row.size() == 1 ? left + span / 2 : left + span * double(i) / double(row.size() - 1);
        const os::Rect frame = row[i]->frame();
        row[i]->setFrame(os::Rect(x, frame.y(), frame.width(), frame.height()));
    }
}

// ---- Fields ------------------------------------------------------------------------

void TLMLoginViewController::updateLoginButtonState() {
    // The button needs text in both fields; while either is empty it is disabled and its colour
    // drops to 60 percent opacity.
    const bool filled = !m_nameTextField->text().isEmpty() && !m_passwordTextField->text().isEmpty();
    m_loginButton->setEnabled(filled);
    m_loginButton->setBackgroundColor(os::rgb(255, 114, 0, filled ? 1.0 : 0.6));
}

void TLMLoginViewController::textFieldDidChange(os::TextField*) { updateLoginButtonState(); }

bool TLMLoginViewController::textFieldShouldReturn(os::TextField* textField) {
    // The null test comes first, so that a null argument never matches a field pointer that is
    // itself null.
    if (textField && textField == m_nameTextField) {
        m_passwordTextField->becomeFirstResponder();
        return true;
    }
    if (textField && textField == m_passwordTextField) {
        // The return key bypasses the login button and its disabled state, so the same test for
        // filled fields is repeated here.
        if (!m_nameTextField->text().isEmpty() && !m_passwordTextField->text().isEmpty())
            loginButtonClick();
        return true;
    }
    return false;
}

void TLMLoginViewController::setAccountString(const QString& accountString) {
    // The order matters: the name is stored first because loading the view runs viewDidLoad, which
    // reads it, and the fields exist only after that load. Setting the text again covers a view
    // that was loaded earlier.
    m_accountString = accountString;
    loadViewIfNeeded();
    m_nameTextField->setText(accountString);
    m_passwordTextField->becomeFirstResponder();
}

// ---- Closing -------------------------------------------------------------------------

void TLMLoginViewController::closeLogin() { closeLoginCompletion({}); }

void TLMLoginViewController::closeLoginCompletion(std::function<void()> completion) {
    // Dismissing through the navigation controller takes away the whole login stack with any pages
    // above this one; a page shown without a stack dismisses itself.
    os::ViewController* stack = navigationController();
    if (!stack)
        stack = this;
    stack->dismissViewControllerAnimated(true, std::move(completion));
    // The earlier style returns as soon as the dismissal has been requested, without waiting for
    // the completion.
    os::StatusBar::shared().setStyle(m_previousStatusBarStyle);
}

// The user is moved and the token copied into the callback, because both have to last until the
// page has been dismissed.
void TLMLoginViewController::finishLogin(std::shared_ptr<TLUserData> user, const QString& token) {
    // The bookkeeping stores user and token, binds push and posts
    // "UserLogin" once; it runs when the page has gone, so that observers
    // of "UserLogin" find the window without it.
    closeLoginCompletion([user = std::move(user), token] { TLTools::userLoginActionWithUserData(user, token); });
}

// ---- Account login -----------------------------------------------------------------

void TLMLoginViewController::loginButtonClick() {
    const QString account = m_nameTextField->text();
    const QString password = m_passwordTextField->text();
    // Checked before loading starts, so an offline attempt only shows the message and leaves no
    // indicator to clear.
    if (!TLTools::isNetworkReachable()) {
        TLHUDView::sharedInstance()->showErrorMessage(tr("网络不可用！"));
        return;
    }
    TLHUDView::showNativeLoading(view());
    // If the page is closed before the reply, the result is dropped and nobody is logged in by it.
    QPointer<TLMLoginViewController> page(this);
    TLUserData::loginParameters(loginForm(account, password), [page](std::shared_ptr<TLUserData> user, QString token,
                                                                     std::optional<os::Error> error) {
        if (!page)
            return;
        // Cleared before the outcome is examined, so both failure paths return to a usable form.
        TLHUDView::dismissNativeLoading(page->view());
        if (error) {
            TLHUDView::sharedInstance()->showError(*error);
            return;
        }
        // A reply without a token cannot log anybody in.
        if (!user || token.isEmpty()) {
            TLHUDView::sharedInstance()->showText(tr("登录出错"));
            return;
        }
        page->finishLogin(std::move(user), token);
    });
}

// ---- Outside logins ---------------------------------------------------------------

void TLMLoginViewController::tencentLogin(os::Button*) {
    os::UsageStatistics::current().event(QStringLiteral("login_qqLogin"));
    // The three outside logins differ only in the counted event and the SDK call; each profile
    // goes on to bindOpenLoginWithUserInfo, where an empty one counts as a failure.
    QPointer<TLMLoginViewController> page(this);
    TLSocialSDK::sharedClient()->tencentLogin([page](QVariantMap profile) {
        if (page)
            page->bindOpenLoginWithUserInfo(profile);
    });
}

void TLMLoginViewController::weChatLogin(os::Button*) {
    os::UsageStatistics::current().event(QStringLiteral("login_weixinLogin"));
    QPointer<TLMLoginViewController> page(this);
    TLSocialSDK::sharedClient()->weChatLogin([page](QVariantMap profile) {
        if (page)
            page->bindOpenLoginWithUserInfo(profile);
    });
}

void TLMLoginViewController::weiboLogin(os::Button*) {
    os::UsageStatistics::current().event(QStringLiteral("login_weibLogin"));
    QPointer<TLMLoginViewController> page(this);
    TLSocialSDK::sharedClient()->weiboLogin([page](QVariantMap profile) {
        if (page)
            page->bindOpenLoginWithUserInfo(profile);
    });
}

void TLMLoginViewController::bindOpenLoginWithUserInfo(const QVariantMap& userInfo) {
    if (userInfo.isEmpty()) {
        TLHUDView::sharedInstance()->showText(tr("获取用户信息失败"));
        return;
    }
    TLHUDView::showLoading();
    QPointer<TLMLoginViewController> page(this);
    // The error argument is left unnamed and unread: a failure shows itself as a missing user or
    // an empty token, and gets one general message.
    TLUserData::bindOpenLoginParameters(
        userInfo, [page](std::shared_ptr<TLUserData> user, QString token, std::optional<os::Error>) {
            // This indicator is not tied to the page's view, so it is dismissed before the page is
            // checked; otherwise it would stay on screen when the page has gone.
            TLHUDView::dismiss();
            if (!page)
                return;
            // Without a user or its token the school bound nobody.
            if (!user || token.isEmpty()) {
                TLHUDView::sharedInstance()->showText(tr("登录出错"));
                return;
            }
            // A verified mobile completes the login at once. Otherwise only the user is handed on,
            // and the completion page reads the token from it for its SMS request.
            if (!user->verifiedMobile.isEmpty())
                page->finishLogin(std::move(user), token);
            else
                // The account-completion screen finishes this login.
                page->pushEnterAccount(TLEnterAccountController::AccountCompletion, std::move(user));
        });
}

// ---- Other screens on the page's stack -------------------------------------------

void TLMLoginViewController::QRScan() {
    os::UsageStatistics::current().event(QStringLiteral("login_scan"));
    os::NavigationController* navigation = navigationController();
    // The tap has been counted by now, but without a stack there is nowhere to push the scanner.
    if (!navigation)
        return;
    auto* scanner = new TLQRCodeViewController;
    QPointer<TLMLoginViewController> page(this);
    // Entering the scanned school replaces the window's root screen, which
    // takes this page away; its messages go to this page's stack.
    scanner->setTLQRCodeSuncessBlock(
        [page](TLQRCodeViewController*, const QString& text) { TLTools::qrViewController(page.data(), text); });
    scanner->setTLQRCodeFailBlock([](TLQRCodeViewController* qrScanner) {
        // The scanner stays open behind the message and is popped in the message's callback. The
        // user may have left it by then, hence the guarded pointer and the check that it is still
        // on top.
        QPointer<os::ViewController> scannerPage(qrScanner);
        TLHUDView::sharedInstance()->showErrorMessage(tr("二维码信息有误"),
                                                      [scannerPage] { popIfOnTop(scannerPage.data()); });
    });
    // Cancelling has no message to wait for, so the scanner is popped straight away.
    scanner->setTLQRCodeCancleBlock([](TLQRCodeViewController* qrScanner) { popIfOnTop(qrScanner); });
    navigation->pushViewController(scanner, true);
}

void TLMLoginViewController::chooseSchoolButtonClick() {
    os::UsageStatistics::current().event(QStringLiteral("login_selectSchool"));
    EnterRoutes::pushSchoolEntry(navigationController());
}

void TLMLoginViewController::forgetPasswordButton(os::Button*) {
    os::UsageStatistics::current().event(QStringLiteral("login_forgotPassword"));
    pushEnterAccount(TLEnterAccountController::PasswordRecovery);
}

void TLMLoginViewController::registButton(os::Button*) {
    os::UsageStatistics::current().event(QStringLiteral("login_registerAccount"));
    pushEnterAccount(TLEnterAccountController::Registration);
}

void TLMLoginViewController::pushEnterAccount(int type, std::shared_ptr<TLUserData> user) {
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // Registration and recovery pass no user. For account completion the user is set before the
    // push, so the new page has it from the start.
    TLEnterAccountController* screen = TLEnterAccountController::initWithType(type);
    if (user)
        screen->setUserData(std::move(user));
    navigation->pushViewController(screen, true);
}
