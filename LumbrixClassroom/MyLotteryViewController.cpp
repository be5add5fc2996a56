/*
 * Builds the winner's page in code and shows the name of the first winner over a picture. The view
 * is made once; refreshUIWithInfo loads it if needed and sets the name, and closing fades it out
 * and detaches it without destroying it, so its alpha must be restored before the next showing.
 */
#include "LumbrixClassroom/MyLotteryViewController.h"

#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

#include <QJsonArray>
#include <QPointer>

MyLotteryViewController::MyLotteryViewController(QObject* owner) : os::ViewController(owner) {}

void MyLotteryViewController::loadView() {
    // The interface file's layout: the result picture, a greeting, the
    // winner's name and the close button.
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::black(0.5));
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    // Centres the 300-wide picture: on a root 1024 wide, left is (1024 - 300) / 2 = 362. The other
    // items are placed relative to it.
    const double left = (root->frame().width() - 300) / 2;
    auto* picture = new os::ImageView(os::Rect(left, 140, 300, 220));
    picture->setImage(os::Image::named(QStringLiteral("lottery")));
    root->addSubview(picture);
    // Lies within the picture, which spans 140 to 360 vertically, so it is added after it to be
    // drawn on top.
    auto* greeting = new os::Label(os::Rect(left, 290, 300, 24));
    greeting->setText(QStringLiteral("恭喜你中奖了"));
    greeting->setTextAlignment(os::TextAlignment::Center);
    greeting->setFont(os::boldSystemFont(16));
    greeting->setTextColor(os::rgb(178, 58, 0));
    root->addSubview(greeting);
    // Starts where the greeting ends, 290 + 24 = 314, with a margin of 40 on both sides.
    m_name = new os::Label(os::Rect(left + 40, 314, 220, 30));
    m_name->setTextAlignment(os::TextAlignment::Center);
    m_name->setFont(os::boldSystemFont(18));
    m_name->setTextColor(os::rgb(178, 58, 0));
    root->addSubview(m_name);
    auto* close = new os::Button(os::ButtonType::Custom, os::Rect(left + 266, 144, 30, 30));
    close->setImage(os::Image::named(QStringLiteral("close_button")));
    close->addTarget([this](os::Control&) { deleteBtnClicked(); }, os::ControlEventTouchUpInside);
    root->addSubview(close);
    setView(root);
}

void MyLotteryViewController::viewWillAppear(bool) { view()->setAlpha(1); }

void MyLotteryViewController::refreshUIWithInfo(const QJsonObject& result) {
    // m_name is null until loadView has run.
    loadViewIfNeeded();
    // An empty or missing list yields an undefined value at index 0, which converts to an empty
    // text.
    m_name->setText(result.value(QLatin1String("result")).toArray().at(0).toObject().value(
        QLatin1String("nickname")).toString());
}

void MyLotteryViewController::deleteBtnClicked() {
    // The completion runs after the fade, when the view may already be gone, so it holds it weakly
    // and checks.
    QPointer<os::View> root(view());
    os::animate(0.5, [root] { root->setAlpha(0); }, [root](bool) {
        if (root)
            root->removeFromSuperview();
    });
}
