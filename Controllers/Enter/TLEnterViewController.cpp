/*
 * Lets the user choose a school from recent visits, by keyword, by typed address or by QR code.
 * loadView builds the views of both modes at once, and the mode changes move frames and alpha
 * values: start mode shows the history, search mode the top bar and the results. Edits in the top
 * bar empty the results and pick the button beside it. A search sends an address to TLTools and a
 * keyword to TLSchoolResultData, whose reply fills the result table. A tap on a row of either
 * table ends in TLTools::requestSchoolSiteData.
 */
#include "Controllers/Enter/TLEnterViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/routes/IntroRoutes.h"
#include "Controllers/Common/routes/LoginRoutes.h"
#include "Controllers/Enter/TLEnterSearchInput.h"
#include "Controllers/Enter/TLSchoolHistoryCell.h"
#include "Controllers/Enter/TLSchoolSearchResultCell.h"
#include "Controllers/Enter/TLSearchBar.h"
#include "Helpers/TLDisplayUtils.h"
#include "Helpers/TLTools.h"
#include "Models/TLSchoolResultData.h"
#include "os/foundation/UsageStatistics.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/Window.h"

namespace {

// Lengths wrapped in L or H are scaled by TLDisplayUtils, while bare numbers, such as the 44 by 44
// back button, are used as written.
double L(double length) { return TLDisplayUtils::getLength(length); }
double H(double length) { return TLDisplayUtils::getHeight(length); }
double screenWidth() { return os::Screen::main().bounds().width(); }
double screenHeight() { return os::Screen::main().bounds().height(); }

const QColor kAccent = os::rgb(255, 114, 0);
const QColor kStartBackground = os::rgbF(244 / 255.0, 244 / 255.0, 244 / 255.0, 1);
const QString kAppVersionKey = QStringLiteral("appVersion");
// A history entry's "url" is the school's API address: the school's own
// address followed by these eight characters ("/mapi_v2").
constexpr int kHistoryURLSuffixLength = 8;

// Start mode geometry of the middle search field.
os::Rect startSearchBarFrame() { return {L(15), H(250), L(345), H(60)}; }
// Width kept free at the right end of the field. The hint and the search button both stop short of
// it, so taps there reach the QR button.
constexpr double kQRIconWidth = 50;
// Unscaled values that loadView passes through H. In these units the history table spans 360 to
// 640, below its heading at 330.
constexpr double kHistoryTop = 360;
constexpr double kHistoryHeight = 280;

os::Button* makeTextButton(const QString& title, const os::Rect& frame) {
    auto* button = new os::Button(os::ButtonType::Custom, frame);
    button->setTitle(title);
    button->setTitleColor(os::white());
    button->titleLabel()->setFont(os::systemFont(15));
    return button;
}

}  // namespace

TLEnterViewController::TLEnterViewController() = default;

TLEnterViewController::~TLEnterViewController() {
    // The links back to this object are cut while it is still whole, so the bar and the tables
    // cannot call into it during the rest of its destruction. The null tests cover a screen whose
    // view was never loaded.
    if (m_topSearchBar)
        m_topSearchBar->setDelegate(nullptr);
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    if (m_searchTableView) {
        m_searchTableView->setDataSource(nullptr);
        m_searchTableView->setDelegate(nullptr);
    }
}

// ---- Interface ---------------------------------------------------------------------

void TLEnterViewController::loadView() {
    auto* root = new os::View(os::Rect(0, 0, screenWidth(), screenHeight()));
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->setBackgroundColor(kStartBackground);
    // Views added later lie on top. The search mode views are added last, so they cover the start
    // mode views once their alpha is raised.
    setView(root);

    m_topView = new os::View(os::Rect(0, 0, screenWidth(), H(280)));
    m_topView->setBackgroundColor(kAccent);
    root->addSubview(m_topView);

    m_backButton = new os::Button(os::ButtonType::Custom, os::Rect(L(5), 20, 44, 44));
    m_backButton->setImage(os::Image::named(QStringLiteral("Enter_Back")));
    m_topView->addSubview(m_backButton);

    // Placed from the right edge: with L(15) equal to 15 on a 375 wide screen the button spans 280
    // to 360. Its content is right-aligned, so the title ends at that margin.
    m_helpButton = new os::Button(os::ButtonType::Custom, os::Rect(screenWidth() - L(15) - 80, 20, 80, 44));
    m_helpButton->setImage(os::Image::named(QStringLiteral("Enter_Help")));
    m_helpButton->setTitle(tr("使用帮助"));
    m_helpButton->setTitleColor(os::white());
    m_helpButton->titleLabel()->setFont(os::systemFont(14));
    m_helpButton->setContentHorizontalAlignment(os::ContentHorizontalAlignment::Right);
    m_topView->addSubview(m_helpButton);

    m_titleLabel = new os::Label(os::Rect(0, H(100), screenWidth(), 40));
    m_titleLabel->setText(tr("选择网校"));
    m_titleLabel->setFont(os::boldSystemFont(28));
    m_titleLabel->setTextColor(os::white());
    m_titleLabel->setTextAlignment(os::TextAlignment::Center);
    m_topView->addSubview(m_titleLabel);

    m_versionLabel = new os::Label(os::Rect(0, H(150), screenWidth(), 20));
    m_versionLabel->setFont(os::systemFont(13));
    m_versionLabel->setTextColor(os::white(0.8));
    m_versionLabel->setTextAlignment(os::TextAlignment::Center);
    m_topView->addSubview(m_versionLabel);

    // The middle search field: a plate with a magnifier and a hint, the
    // tap target over it and the QR icon at its right end.
    const os::Rect barFrame = startSearchBarFrame();
    m_searchBar = new os::View(barFrame);
    m_searchBar->setBackgroundColor(os::white());
    root->addSubview(m_searchBar);

    // Centred by hand, then kept centred by the flexible margins as the field shrinks: in a 60
    // high field the icon starts at 22, in a 36 high one at 10.
    auto* searchIcon = new os::ImageView(os::Rect(L(15), (barFrame.height() - 16) / 2, 16, 16));
    searchIcon->setImage(os::Image::named(TLSearchBar::kSearchIconName));
    searchIcon->setContentMode(os::ContentMode::ScaleAspectFit);
    searchIcon->setAutoresizingMask(os::AutoresizingFlexibleTopMargin | os::AutoresizingFlexibleBottomMargin);
    m_searchBar->addSubview(searchIcon);

    m_searchPlaceholderLabel =
        new os::Label(os::Rect(L(41), 0, barFrame.width() - L(41) - kQRIconWidth, barFrame.height()));
    m_searchPlaceholderLabel->setText(tr("搜索网校名称或输入网校地址"));
    m_searchPlaceholderLabel->setFont(os::systemFont(15));
    m_searchPlaceholderLabel->setTextColor(os::rgb(216, 216, 216));
    m_searchPlaceholderLabel->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_searchBar->addSubview(m_searchPlaceholderLabel);

    // Has no title or image of its own. It is added after the magnifier and the hint so that it
    // takes the taps over both; in a 345 wide field it covers 0 to 295.
    m_searchButton = new os::Button(os::ButtonType::Custom,
                                    os::Rect(0, 0, barFrame.width() - kQRIconWidth, barFrame.height()));
    m_searchButton->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_searchBar->addSubview(m_searchButton);

    m_qrIconButton = new os::Button(os::ButtonType::Custom,
                                    os::Rect(barFrame.width() - kQRIconWidth, 0, kQRIconWidth, barFrame.height()));
    m_qrIconButton->setImage(os::Image::named(QStringLiteral("Enter_QRCode")));
    // The flexible left margin keeps the icon at the right end while the field's width changes.
    m_qrIconButton->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin | os::AutoresizingFlexibleHeight);
    m_searchBar->addSubview(m_qrIconButton);

    // The field's size follows the top view's width (the screen's): its
    // start size with both constants 0, the search mode's with -40 / -24.
    const double topWidth = m_topView->frame().width();
    // The multiplier turns the start size into a share of the screen width. Unscaled on a 375 wide
    // screen it is 345 / 375 = 0.92, so a constant of 0 gives 345 and one of -40 gives 305.
    m_searhbarWidthConstraint = os::LayoutConstraint::make(m_searchBar, os::LayoutAttribute::Width,
                                                           os::LayoutRelation::Equal, m_topView,
                                                           os::LayoutAttribute::Width, barFrame.width() / topWidth, 0);
    // The height is tied to the top view's width as well, because that view's height changes
    // between the modes. The share is 60 / 375 = 0.16, which gives 60 at the start and 60 - 24 =
    // 36 in search mode.
    m_searhbarHeightConstraint = os::LayoutConstraint::make(
        m_searchBar, os::LayoutAttribute::Height, os::LayoutRelation::Equal, m_topView, os::LayoutAttribute::Width,
        barFrame.height() / topWidth, 0);
    os::LayoutConstraint::activate({m_searhbarWidthConstraint, m_searhbarHeightConstraint});

    m_schoolHistoryLabel = new os::Label(os::Rect(L(15), H(330), screenWidth() - L(30), 20));
    m_schoolHistoryLabel->setText(tr("最近访问的网校"));
    m_schoolHistoryLabel->setFont(os::systemFont(14));
    m_schoolHistoryLabel->setTextColor(os::rgb(113, 119, 125));
    root->addSubview(m_schoolHistoryLabel);

    m_tableView = new os::TableView(os::Rect(0, H(kHistoryTop), screenWidth(), H(kHistoryHeight)));
    m_tableView->setBackgroundColor(os::clearColor());
    root->addSubview(m_tableView);

    // Search mode.
    m_searchTableView = new os::TableView(os::Rect(0, H(72), screenWidth(), screenHeight() - H(72)));
    m_searchTableView->setBackgroundColor(os::white());
    m_searchTableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    // The search mode views start invisible and are shown when startSearchAnimation has finished.
    m_searchTableView->setAlpha(0);
    root->addSubview(m_searchTableView);

    m_topSearchBar = new TLSearchBar(os::Rect(L(15), H(28), L(305), H(36)));
    m_topSearchBar->setPlaceholder(tr("搜索网校名称或输入网校地址"));
    m_topSearchBar->setAlpha(0);
    root->addSubview(m_topSearchBar);

    // Both buttons get this one frame, so no more than one of them may be visible at a time;
    // setShouldBeSearchButton does the swapping.
    const os::Rect rightButtonFrame(L(320), H(28), screenWidth() - L(320), H(36));
    m_topSearchButton = makeTextButton(tr("搜索"), rightButtonFrame);
    m_topSearchButton->setAlpha(0);
    root->addSubview(m_topSearchButton);
    m_topCancelButton = makeTextButton(tr("取消"), rightButtonFrame);
    m_topCancelButton->setAlpha(0);
    root->addSubview(m_topCancelButton);

    m_backButton->addTarget([this](os::Control&) { backButtonClicked(); }, os::ControlEventTouchUpInside);
    m_helpButton->addTarget([this](os::Control&) { helpButtonClicked(); }, os::ControlEventTouchUpInside);
    m_searchButton->addTarget([this](os::Control&) { searchSchoolButtonClicked(); }, os::ControlEventTouchUpInside);
    m_qrIconButton->addTarget([this](os::Control& sender) { qrIconButtonClicked(qobject_cast<os::Button*>(&sender)); },
                              os::ControlEventTouchUpInside);
    m_topSearchButton->addTarget([this](os::Control&) { topSearchButtonClicked(); }, os::ControlEventTouchUpInside);
    m_topCancelButton->addTarget([this](os::Control&) { cancelButtonClicked(); }, os::ControlEventTouchUpInside);
}

void TLEnterViewController::viewDidLoad() {
    os::StatusBar::shared().setHidden(false);
    // The state only: both right-hand buttons stay hidden until search mode.
    m_shouldBeSearchButton = false;
    // The bar and both tables report to this object, and the destructor undoes these links.
    m_topSearchBar->setDelegate(this);
    if (os::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true);

    // The number is read from the user defaults, so it must have been stored there before this
    // screen loads in order to show after the "V".
    m_versionLabel->setText(QStringLiteral("V%1").arg(os::UserDefaults::standard().string(kAppVersionKey)));
    m_helpButton->setTitleEdgeInsets(os::EdgeInsets{});

    // At the bottom of the stack there is nothing to go back to, so the button is both invisible
    // and disabled. The enabled state is set only here; the mode changes touch just the alpha.
    const bool pushed = isPushedOnStack();
    m_backButton->setAlpha(pushed ? 1 : 0);
    m_backButton->setEnabled(pushed);

    // This is also the first use of schoolArray(), which loads the history.
    if (!hasHistory())
        m_schoolHistoryLabel->setAlpha(0);

    m_tableView->registerClass<TLSchoolHistoryCell>(TLSchoolHistoryCell::kReuseIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // Four rows fill the table.
    m_tableView->setRowHeight(TLDisplayUtils::getHeight(m_tableView->frame().height()) / 4);
    m_tableView->setScrollEnabled(false);
    m_tableView->setTableFooterView(new os::View);

    // The class has to be registered before the first row is requested, as cellForRowAtIndexPath
    // dequeues by this identifier and casts to this type.
    m_searchTableView->registerClass<TLSchoolSearchResultCell>(TLSchoolSearchResultCell::kReuseIdentifier);
    m_searchTableView->setDataSource(this);
    m_searchTableView->setDelegate(this);
    m_searchTableView->setRowHeight(os::TableView::automaticDimension);
    m_searchTableView->setEstimatedRowHeight(TLSchoolSearchResultCell::kEstimatedHeight);
    m_searchTableView->setTableFooterView(new os::View);

    m_searchBar->setMasksToBounds(true);
    m_searchBar->setCornerRadius(2);
}

void TLEnterViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    // The status bar is shared by the whole app, so viewWillDisappear sets the default style again
    // for the next screen.
    os::StatusBar::shared().setStyle(os::StatusBarStyle::LightContent);
}

void TLEnterViewController::viewWillDisappear(bool animated) {
    os::ViewController::viewWillDisappear(animated);
    os::StatusBar::shared().setStyle(os::StatusBarStyle::Default);
}

// ---- State ---------------------------------------------------------------------------

QVariantList& TLEnterViewController::schoolArray() {
    // Read from the user defaults at first use and then kept, so the row count and the rows come
    // from the same list. A missing value, or one that is not a list, becomes an empty list.
    if (!m_schoolArray)
        m_schoolArray = TLTools::unarchiveDataFromDefaultsWithKey(TLTools::kSitesListKey).toList();
    return *m_schoolArray;
}

bool TLEnterViewController::hasHistory() { return !schoolArray().isEmpty(); }

void TLEnterViewController::setSearchResultArray(const QList<std::shared_ptr<TLSchoolResultData>>& results) {
    // List and table change together, because the table's row count comes straight from this list.
    // The null test allows a call before the view is loaded.
    m_searchResultArray = results;
    if (m_searchTableView)
        m_searchTableView->reloadData();
}

void TLEnterViewController::setShouldBeSearchButton(bool shouldBeSearchButton) {
    m_shouldBeSearchButton = shouldBeSearchButton;
    // Exactly one of the two stacked buttons is left visible. The hidden one is disabled too, so
    // it cannot take a tap meant for the other.
    m_topSearchButton->setAlpha(shouldBeSearchButton ? 1 : 0);
    m_topSearchButton->setEnabled(shouldBeSearchButton);
    m_topCancelButton->setAlpha(shouldBeSearchButton ? 0 : 1);
    m_topCancelButton->setEnabled(!shouldBeSearchButton);
}

bool TLEnterViewController::isPushedOnStack() const {
    const os::NavigationController* navigation = navigationController();
    // The root alone makes a stack of 1, so a screen with something below it sees at least 2.
    // Without a navigation controller the answer is false.
    return navigation && navigation->viewControllers().size() > 1;
}

// ---- Buttons ---------------------------------------------------------------------

void TLEnterViewController::backButtonClicked() { popToViewController(); }

void TLEnterViewController::popToViewController() {
    if (os::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void TLEnterViewController::helpButtonClicked() {
    IntroRoutes::pushUsageGuide(navigationController());
}

void TLEnterViewController::qrIconButtonClicked(os::Button*) {
    os::UsageStatistics::current().event(QStringLiteral("search_school_scan"));
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    QPointer<TLEnterViewController> screen(this);
    // The scanner reports one of three outcomes. A scanned text goes to TLTools along with the
    // scanner page; the other two outcomes take the scanner off the stack.
    LoginRoutes::QRScanBlocks blocks;
    blocks.scanned = [](os::ViewController* qrScanner, const QString& text) {
        TLTools::qrViewController(qrScanner, text);
    };
    blocks.failed = [](os::ViewController* qrScanner) {
        // The block below runs once the message is done, when the scanner may already be gone, so
        // it is held weakly. The scanner is popped only while it is still on top; otherwise some
        // other page would be removed.
        QPointer<os::ViewController> scannerPage(qrScanner);
        TLHUDView::sharedInstance()->showErrorMessage(tr("二维码信息有误"), [scannerPage] {
            os::NavigationController* stack = scannerPage ? scannerPage->navigationController() : nullptr;
            if (stack && stack->topViewController() == scannerPage)
                stack->popViewControllerAnimated(true);
        });
    };
    // Works through this screen's own stack, and does nothing when this screen is gone or the
    // scanner is no longer on top.
    blocks.cancelled = [screen](os::ViewController* qrScanner) {
        os::NavigationController* stack = screen ? screen->navigationController() : nullptr;
        if (stack && stack->topViewController() == qrScanner)
            stack->popViewControllerAnimated(true);
    };
    LoginRoutes::pushQRScanner(navigation, std::move(blocks));
}

void TLEnterViewController::searchSchoolButtonClicked() {
    os::UsageStatistics::current().event(QStringLiteral("search_school_inputBox"));
    // The back button stays hidden throughout search mode; the end of startCancelSearchAnimation
    // brings it back.
    if (m_backButton->alpha() != 0)
        m_backButton->setAlpha(0);
    // The history disappears at once, before the animation, so the field does not slide across
    // visible rows.
    m_tableView->setAlpha(0);
    m_schoolHistoryLabel->setAlpha(0);
    startSearchAnimation();
}

// The button takes the same path as a search started from the bar itself, so both go through the
// same checks.
void TLEnterViewController::topSearchButtonClicked() { searchBarSearchButtonClicked(m_topSearchBar); }

void TLEnterViewController::cancelButtonClicked() {
    // Clears the text and the results first, so the next search starts empty.
    searchBarCancelButtonClicked(m_topSearchBar);
    m_topSearchBar->setAlpha(0);
    m_topSearchButton->setAlpha(0);
    m_topCancelButton->setAlpha(0);
    m_searchTableView->setAlpha(0);
    // The field must be visible again before the animation starts, as it is the view that grows
    // back to the start position.
    m_searchBar->setAlpha(1);
    startCancelSearchAnimation();
}

// ---- Mode changes ------------------------------------------------------------------

void TLEnterViewController::startSearchAnimation() {
    // The completion runs after a quarter of a second, when the screen may be gone, so it goes
    // through this weak pointer.
    QPointer<TLEnterViewController> screen(this);
    os::animate(
        0.25, 0, os::AnimationOptionNone,
        [this] {
            // The constraints and the frame set below agree on 305 by 36, so a later layout pass
            // does not pull the field to another size.
            m_searhbarWidthConstraint->setConstant(L(-40));
            m_searhbarHeightConstraint->setConstant(H(-24));
            view()->layoutIfNeeded();
            // H(72) is also where the result table begins, so the shrunken top view and the table
            // meet without a gap.
            m_topView->setFrame(os::Rect(0, 0, screenWidth(), H(72)));
            m_searchBar->setFrame(os::Rect(L(15), H(28), L(305), H(36)));
            m_titleLabel->setAlpha(0);
            m_helpButton->setAlpha(0);
            m_versionLabel->setAlpha(0);
            view()->setBackgroundColor(os::white());
        },
        [screen](bool) {
            if (!screen)
                return;
            screen->m_topSearchBar->textField()->becomeFirstResponder();
            // The field now has the same frame as the real input bar, so swapping the two does not
            // show as a jump.
            screen->m_searchBar->setAlpha(0);
            screen->m_topSearchBar->setAlpha(1);
            // Cancelling empties the bar, so search mode begins without text and the cancel button
            // is the right one to show.
            screen->m_topCancelButton->setAlpha(1);
            screen->m_searchTableView->setAlpha(1);
        });
}

void TLEnterViewController::startCancelSearchAnimation() {
    QPointer<TLEnterViewController> screen(this);
    os::animate(
        0.25, 0, os::AnimationOptionNone,
        [this] {
            // With both constants at 0 only the multipliers count, which gives back the start size
            // of 345 by 60 on a 375 wide screen.
            m_searhbarWidthConstraint->setConstant(0);
            m_searhbarHeightConstraint->setConstant(0);
            view()->layoutIfNeeded();
            m_topView->setFrame(os::Rect(0, 0, screenWidth(), H(280)));
            // The same frame loadView uses, so the field returns exactly to its first place.
            m_searchBar->setFrame(startSearchBarFrame());
            m_titleLabel->setAlpha(1);
            m_helpButton->setAlpha(1);
            m_versionLabel->setAlpha(1);
            view()->setBackgroundColor(kStartBackground);
            // The heading comes back only when there are entries to head; an empty table may show,
            // as it has no rows.
            m_schoolHistoryLabel->setAlpha(hasHistory() ? 1 : 0);
            m_tableView->setAlpha(1);
        },
        [screen](bool) {
            if (!screen)
                return;
            screen->m_topSearchBar->textField()->resignFirstResponder();
            // Checked again so that a screen at the bottom of the stack does not gain a back
            // button by cancelling a search.
            if (screen->isPushedOnStack())
                screen->m_backButton->setAlpha(1);
        });
}

// ---- Search bar ------------------------------------------------------------------

void TLEnterViewController::searchBarTextDidBeginEditing(TLSearchBar* searchBar) {
    // The bar may already hold text when it gains focus, so the right view and the button are
    // chosen from its content and not assumed empty.
    const bool hasText = !searchBar->text().isEmpty();
    searchBar->setRightViewMode(hasText ? os::TextFieldViewMode::WhileEditing : os::TextFieldViewMode::Never);
    setShouldBeSearchButton(hasText);
}

void TLEnterViewController::searchBarTextDidChange(TLSearchBar* searchBar, const QString& searchText) {
    // Results belong to the text that was searched, so an edit empties the table first. Typing the
    // first character then brings up the search button, and deleting the last one brings back
    // cancel.
    setSearchResultArray({});
    const bool hasText = !searchText.isEmpty();
    searchBar->setRightViewMode(hasText ? os::TextFieldViewMode::WhileEditing : os::TextFieldViewMode::Never);
    setShouldBeSearchButton(hasText);
}

void TLEnterViewController::searchBarCancelButtonClicked(TLSearchBar* searchBar) {
    // Leaves the buttons alone; cancelButtonClicked hides both afterwards.
    searchBar->setText(QString());
    setSearchResultArray({});
}

void TLEnterViewController::searchBarSearchButtonClicked(TLSearchBar* searchBar) {
    // Both refusals, no network and empty text, return before the progress display is shown, so
    // they have nothing to hide.
    if (!TLTools::isNetworkReachable()) {
        TLHUDView::sharedInstance()->showErrorMessage(tr("网络不可用"));
        return;
    }
    // Trimmed before the address test, which must match the whole text: "school.cn " with its
    // trailing space would otherwise be taken for a keyword.
    const QString text = TLEnterSearchInput::trimmed(searchBar->text());
    if (text.isEmpty()) {
        TLHUDView::sharedInstance()->showText(tr("搜索内容不能为空"));
        return;
    }
    // While the request runs the cancel button is offered; the search button returns when the text
    // is edited or the bar gains focus with text in it.
    setShouldBeSearchButton(false);
    TLHUDView::sharedInstance()->showWithStatus(tr("搜索中"));
    // The lookup has to follow showWithStatus, which puts the display up. Without a window the
    // pointer stays null, and hideSearchStatus accepts that.
    os::Window* hudWindow = TLHUDView::chooseWindow();
    m_searchStatus = hudWindow ? os::ProgressHUD::HUDForView(hudWindow) : nullptr;

    if (TLEnterSearchInput::isSchoolAddress(text)) {
        TLTools::requestSchoolSiteData(TLEnterSearchInput::schoolAddress(text), true, this);
        return;
    }
    searchKeyword(text);
}

void TLEnterViewController::searchKeyword(const QString& keyword) {
    QPointer<TLEnterViewController> screen(this);
    // The keyword is escaped because it becomes a query value: "a&b" is sent as "a%26b", so the
    // "&" cannot end the value early.
    TLSchoolResultData::searchSchoolDataWithKeyWord(
        TLEnterSearchInput::keywordEscaped(keyword),
        [screen](QList<std::shared_ptr<TLSchoolResultData>> schools, quint64, std::optional<os::Error>) {
            if (!screen)
                return;
            // Comes before the look at the result, so the progress display goes away whether or
            // not schools were found.
            screen->hideSearchStatus();
            // The count and the error are not read: an empty list leads to this message whatever
            // the reason, and the keyboard stays open for another try.
            if (schools.isEmpty()) {
                TLHUDView::sharedInstance()->showText(tr("未搜索到相关信息"));
                return;
            }
            screen->m_topSearchBar->textField()->resignFirstResponder();
            screen->setSearchResultArray(schools);
        });
}

void TLEnterViewController::hideSearchStatus() {
    TLHUDView::dismiss();
    // Besides dismissing the shared display, this hides the one remembered when the search began.
    // The pointer is then cleared, so a second call does not hide it again.
    if (m_searchStatus)
        m_searchStatus->hideAnimated(true);
    m_searchStatus = nullptr;
}

// ---- Tables ------------------------------------------------------------------------

int TLEnterViewController::numberOfRowsInSection(os::TableView* tableView, int) {
    // One object serves both tables, so the table callbacks tell them apart by pointer; a table
    // other than the history is treated as the results.
    if (tableView == m_tableView)
        return static_cast<int>(schoolArray().size());
    return static_cast<int>(m_searchResultArray.size());
}

os::TableViewCell* TLEnterViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                 const os::IndexPath& indexPath) {
    if (tableView == m_tableView) {
        auto* cell = static_cast<TLSchoolHistoryCell*>(
            tableView->dequeueReusableCellWithIdentifier(TLSchoolHistoryCell::kReuseIdentifier, indexPath));
        cell->setSchoolDict(schoolArray().value(indexPath.row).toMap());
        return cell;
    }
    auto* cell = static_cast<TLSchoolSearchResultCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLSchoolSearchResultCell::kReuseIdentifier, indexPath));
    // value() returns null for a row beyond the list instead of failing, so the cell must be able
    // to take a null school.
    cell->setSchoolData(m_searchResultArray.value(indexPath.row));
    return cell;
}

void TLEnterViewController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    if (tableView == m_tableView) {
        QString url = schoolArray().value(indexPath.row).toMap().value(QStringLiteral("url")).toString();
        url.chop(kHistoryURLSuffixLength);
        // History entries pass false here, while typed addresses and search results pass true.
        TLTools::requestSchoolSiteData(url, false, this);
        return;
    }
    const std::shared_ptr<TLSchoolResultData> school = m_searchResultArray.value(indexPath.row);
    // The pointer is null when the row is no longer in the list, for instance after an edit
    // emptied the results; such a tap is ignored.
    if (school)
        TLTools::requestSchoolSiteData(school->siteUrl, true, this);
}
