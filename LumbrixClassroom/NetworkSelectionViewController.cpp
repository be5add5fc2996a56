/*
 * Builds a panel of choice buttons over a translucent black backdrop and turns a tap into a stored
 * position, a callback and a fade-out. setNetworkSelectionArray() fills a JSON list and a vector
 * of models in step, and each button's tag is its index into both: buttonClick() takes the key
 * from the models, selectedNetwork() the dictionary from the list. The buttons have no member of
 * their own; choiceButtons() reads them back from the scroll view. Since viewWillAppear() deletes
 * them, the list has to be set after showInView().
 */
#include "LumbrixClassroom/NetworkSelectionViewController.h"

#include "LumbrixClassroom/ChoiceButton.h"
#include "LumbrixClassroom/LumbrixChosenLine.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/Screen.h"
#include "os/ui/ScrollView.h"

#include <QJsonValue>

namespace {

// The page's own layout: a panel with a title row over the operator list.
constexpr double kPanelWidth = 300;
constexpr double kPanelHeight = 250;
constexpr double kTitleHeight = 44;

QColor choiceBorder() { return os::rgbF(0.756, 0.756, 0.756); }

// Accepts the three forms a list can take inside a QVariant. The optional separates "not a list",
// which leaves the page alone, from an empty list, which replaces the shown one.
std::optional<QJsonArray> listOf(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QJsonArray)
        return value.toJsonArray();
    if (value.metaType().id() == QMetaType::QJsonValue && value.toJsonValue().isArray())
        return value.toJsonValue().toArray();
    if (value.metaType().id() == QMetaType::QVariantList)
        return QJsonArray::fromVariantList(value.toList());
    return std::nullopt;
}

}  // namespace

NetworkSelectionViewController::NetworkSelectionViewController(QObject* owner) : os::ViewController(owner) {}

void NetworkSelectionViewController::loadView() {
    using A = os::LayoutAttribute;
    using R = os::LayoutRelation;
    const os::Rect screen = os::Screen::main().bounds();
    auto* root = new os::View(screen);
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);

    // The backdrop is the panel's sibling and is added first, so it lies underneath and its 0.2
    // alpha leaves the panel opaque.
    m_bgView = new os::View(root->bounds());
    m_bgView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->addSubview(m_bgView);

    // On a 1024 x 768 screen the panel starts at (362, 259). The constraints below keep it centred
    // at the same size when the root is resized.
    m_wholeView = new os::View(os::Rect((screen.width() - kPanelWidth) / 2, (screen.height() - kPanelHeight) / 2,
                                        kPanelWidth, kPanelHeight));
    m_wholeView->setBackgroundColor(os::white());
    root->addSubview(m_wholeView);
    os::LayoutConstraint::activate({
        os::LayoutConstraint::make(m_wholeView, A::CenterX, R::Equal, root, A::CenterX),
        os::LayoutConstraint::make(m_wholeView, A::CenterY, R::Equal, root, A::CenterY),
        os::LayoutConstraint::make(m_wholeView, A::Width, R::Equal, kPanelWidth),
        os::LayoutConstraint::make(m_wholeView, A::Height, R::Equal, kPanelHeight),
    });

    auto* title = new os::Label(os::Rect(0, 0, kPanelWidth, kTitleHeight));
    title->setText(QStringLiteral("线路选择"));
    title->setFont(os::systemFont(16));
    title->setTextColor(os::black());
    title->setTextAlignment(os::TextAlignment::Center);
    m_wholeView->addSubview(title);
    // A 44-point square at x = 256, flush with the right end of the title row.
    m_exit = new os::Button(os::ButtonType::Custom, os::Rect(kPanelWidth - kTitleHeight, 0, kTitleHeight, kTitleHeight));
    m_exit->setImage(os::Image::named(QStringLiteral("close_button")));
    m_wholeView->addSubview(m_exit);

    m_scview = new os::ScrollView(os::Rect(0, kTitleHeight, kPanelWidth, kPanelHeight - kTitleHeight));
    m_wholeView->addSubview(m_scview);
    setView(root);
}

void NetworkSelectionViewController::viewDidLoad() {
    // Loading the view also resets the chosen position, so a number given to setSelectedNumber()
    // before the first load does not last.
    moren();
    m_exit->addTarget([this](os::Control&) { btnClick(); }, os::ControlEventTouchUpInside);
}

void NetworkSelectionViewController::moren() {
    m_scview->setCornerRadius(6);
    m_scview->setMasksToBounds(true);
    m_scview->setBackgroundColor(os::white());
    m_scview->setContentSize({0, 0});
    m_scview->setShowsVerticalScrollIndicator(true);
    m_scview->flashScrollIndicators();
    m_bgView->setBackgroundColor(os::black());
    m_bgView->setAlpha(0.2);
    m_wholeView->setCornerRadius(10);
    m_wholeView->setMasksToBounds(true);
    m_selectedNumber = 0;
}

void NetworkSelectionViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    // buttonClick() fades this same view to 0, so a page shown again has to be made opaque first.
    view()->setAlpha(1);
    // choiceButtons() returns its own vector of pointers, so deleting the buttons does not disturb
    // the loop.
    for (ChoiceButton* old : choiceButtons())
        delete old;
}

void NetworkSelectionViewController::showInView(os::View* host) {
    if (!host)
        return;
    // The transition starts before the view joins the host, so the old buttons are gone and the
    // alpha is restored by the time the page can be seen.
    beginAppearanceTransition(true, false);
    host->addSubview(view());
    endAppearanceTransition();
}

void NetworkSelectionViewController::detach() {
    // isViewLoaded() is asked first so that closing does not load a view. A page already off its
    // host stays as it is, which covers the close button being tapped while a choice is still
    // fading out.
    if (!isViewLoaded() || !view()->superview())
        return;
    beginAppearanceTransition(false, false);
    view()->removeFromSuperview();
    endAppearanceTransition();
}

std::vector<ChoiceButton*> NetworkSelectionViewController::choiceButtons() const {
    std::vector<ChoiceButton*> buttons;
    if (!m_scview)
        return buttons;
    for (os::View* child : m_scview->contentSubviews()) {
        if (auto* choice = qobject_cast<ChoiceButton*>(child))
            buttons.push_back(choice);
    }
    return buttons;
}

void NetworkSelectionViewController::setNetworkSelectionArray(const QVariant& operators) {
    const std::optional<QJsonArray> list = listOf(operators);
    if (!list)
        return;
    // The scroll view exists only once the view is loaded, and its width is needed below.
    loadViewIfNeeded();
    m_networkSelectionArray = *list;
    m_choiceArray.clear();
    for (const QJsonValue& entry : *list) {
        std::shared_ptr<NetworkModel> model = NetworkModel::modelWithDictionary(entry.toObject());
        // An entry that gives no model still takes a place, with an empty one, so that both lists
        // keep the same indexes.
        m_choiceArray.push_back(model ? model : std::make_shared<NetworkModel>());
    }
    // A list that arrives while an earlier one shows takes its place: its
    // buttons would otherwise stay under (or beyond) the new ones.
    for (ChoiceButton* old : choiceButtons())
        delete old;

    // The 45 is three gaps of 15: left, middle and right. A 300-point list gives buttons 127.5
    // wide at x = 15 and x = 157.5.
    const double w = (m_scview->bounds().width() - 45) / 2;
    double bottom = 0;
    for (size_t i = 0; i < m_choiceArray.size(); ++i) {
        // Even indexes go left and odd ones right, with a new row every two. Index 3 is the right
        // button of the second row: y = 50 + 15 = 65, its bottom at 100.
        auto* choice = new ChoiceButton(os::Rect((w + 15) * double(i % 2) + 15, double(i / 2) * kRowHeight + kMargin, w,
                                                 kButtonHeight));
        choice->addTarget([this](os::Control& tapped) { buttonClick(static_cast<ChoiceButton&>(tapped)); },
                          os::ControlEventTouchUpInside);
        choice->setTag(int(i));
        choice->setCornerRadius(6);
        choice->setBorderWidth(0.5);
        choice->setBorderColor(choiceBorder());
        choice->setNetwork(m_choiceArray[i]);
        if (qint64(i) == m_selectedNumber)
            LumbrixChosenLine::mark(*choice);
        m_scview->addSubview(choice);
        bottom = choice->frame().maxY();
    }
    // Four entries end at 100, so the content is 115 high. The width of 0 leaves nothing to scroll
    // sideways.
    if (!m_choiceArray.empty())
        m_scview->setContentSize({0, bottom + kMargin});
}

QJsonObject NetworkSelectionViewController::selectedNetwork() const {
    // The position is set freely from outside and outlives a list, so it may lie beyond the
    // current one.
    if (m_selectedNumber < 0 || m_selectedNumber >= m_networkSelectionArray.size())
        return {};
    return m_networkSelectionArray.at(m_selectedNumber).toObject();
}

void NetworkSelectionViewController::buttonClick(ChoiceButton& choice) {
    // Every fill is cleared before the tapped button is marked, so a single choice stays lit.
    for (ChoiceButton* other : choiceButtons())
        LumbrixChosenLine::clearFill(*other);
    LumbrixChosenLine::mark(choice);
    // Stored before the block runs, so the block can already ask for selectedNetwork().
    m_selectedNumber = choice.tag();
    // The block is the owner's code and may delete this page, hence the guarded pointer. The
    // animation closures hold it too, since the page may go during the half second.
    QPointer<NetworkSelectionViewController> page(this);
    if (m_myBlock && m_selectedNumber >= 0 && size_t(m_selectedNumber) < m_choiceArray.size())
        m_myBlock(m_choiceArray[size_t(m_selectedNumber)]->key);
    if (!page)
        return;
    os::animate(0.5, [page] { if (page) page->view()->setAlpha(0); }, [page](bool) {
        if (page)
            page->detach();
    });
}

// Leaves without a fade and keeps the chosen position.
void NetworkSelectionViewController::btnClick() { detach(); }
