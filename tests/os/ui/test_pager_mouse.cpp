#include "os/ui/Animation.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/TabPagerController.h"
#include "os/ui/Window.h"
#include "tests/support/ManualClockScope.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using os::Point;
using os::Rect;

// What the desktop does with the mouse: a press goes to the deepest widget
// under it and climbs to the parents until one takes it; the moves and the
// release go where the press went, wherever the mouse is then.
class DesktopMouse {
public:
    explicit DesktopMouse(QWidget* window) : m_window(window) {}
    void send(QEvent::Type type, Point at, Qt::MouseButtons buttons, Qt::MouseButton button) {
        const QPoint point(int(std::lround(at.x)), int(std::lround(at.y)));
        if (type == QEvent::MouseButtonPress || !m_pressed)
            m_pressed = widgetAt(point);
        QWidget* target = m_pressed ? m_pressed.data() : m_window;
        const QPointF local = target->mapFrom(m_window, QPointF(point));
        QMouseEvent event(type, local, m_window->mapToGlobal(QPointF(point)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        if (type == QEvent::MouseButtonRelease)
            m_pressed = nullptr;
    }
    // A wheel turn climbs from the widget under the mouse to its parents until one takes it.
    void wheel(Point at, QPoint angle) {
        const QPoint point(int(std::lround(at.x)), int(std::lround(at.y)));
        for (QWidget* target = widgetAt(point); target; target = target->isWindow() ? nullptr : target->parentWidget()) {
            QWheelEvent event(target->mapFrom(m_window, QPointF(point)), m_window->mapToGlobal(QPointF(point)),
                              QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            event.setAccepted(true);
            QApplication::sendEvent(target, &event);
            if (event.isAccepted())
                return;
        }
    }

private:
    QWidget* widgetAt(QPoint point) const {
        QWidget* child = m_window->childAt(point);
        return child ? child : m_window;
    }
    QWidget* m_window;
    QPointer<QWidget> m_pressed;
};

// A page of the pager: a table of rows without swipe actions, taller than
// the page (it scrolls vertically, as a lesson directory does).
class ListPage : public os::ViewController, private os::TableViewDataSource {
public:
    void viewDidLoad() override {
        list = new os::TableView(view()->bounds());
        list->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        list->setRowHeight(44);
        list->registerClass<os::TableViewCell>(QStringLiteral("row"));
        list->setDataSource(this);
        view()->addSubview(list);
    }
    os::TableView* list = nullptr;

private:
    int numberOfRowsInSection(os::TableView*, int) override { return 40; }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& path) override {
        os::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"), path);
        cell->textLabel()->setText(QStringLiteral("第%1课").arg(path.row + 1));
        return cell;
    }
};

class Pages : public os::TabPagerDataSource {
public:
    int numberOfPagesInTabPager(os::TabPagerController*) override { return 3; }
    QString tabPagerTitleForPage(os::TabPagerController*, int index) override {
        return QStringList{QStringLiteral("简介"), QStringLiteral("目录"), QStringLiteral("评价")}.value(index);
    }
    os::ViewController* tabPagerControllerForPage(os::TabPagerController*, int) override { return new ListPage; }
};

// The pager fills a shown window; the mouse and the wheel arrive as the
// desktop sends them, through the window system into the window.
class PagerMouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        pager = new os::TabPagerController;
        pager->setDataSource(&pages);
        window.setRootViewController(pager);
        window.makeKeyAndVisible();
        window.layoutIfNeeded();
        QCoreApplication::processEvents();
    }

    void mouse(QEvent::Type type, Point at, Qt::MouseButtons buttons, Qt::MouseButton button) {
        desktop.send(type, at, buttons, button);
    }
    // A press, `steps` moves spread over `seconds` and a release of the left button.
    void drag(Point from, Point to, int steps = 10, double seconds = 0.3) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            clock.advanceSeconds(seconds / steps);
            const double t = double(i) / steps;
            mouse(QEvent::MouseMove, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, Qt::LeftButton,
                  Qt::NoButton);
        }
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::LeftButton);
        settle();
    }
    // `notches` turns of a mouse wheel (120 each) along x or y, a moment apart.
    void wheel(Point at, int notchesX, int notchesY) {
        const int count = std::max(std::abs(notchesX), std::abs(notchesY));
        for (int i = 0; i < count; ++i) {
            const QPoint angle(i < std::abs(notchesX) ? (notchesX > 0 ? 120 : -120) : 0,
                               i < std::abs(notchesY) ? (notchesY > 0 ? 120 : -120) : 0);
            desktop.wheel(at, angle);
            clock.advanceSeconds(0.02);
        }
    }
    // Lets what runs on the clock (settling, deceleration) come to its end.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            clock.advanceSeconds(0.1);
            QCoreApplication::processEvents();
        }
    }

    double pageWidth() const { return pager->contentScrollView()->bounds().width(); }
    double offsetInPages() const { return pager->contentScrollView()->contentOffset().x / pageWidth(); }
    // The underline lies under the current page's title and the content shows that page whole.
    void expectRestingOn(int page) const {
        EXPECT_EQ(pager->currentPage(), page);
        EXPECT_DOUBLE_EQ(offsetInPages(), page);
        EXPECT_NEAR(pager->underlineView()->frame().midX(), pager->titleFrameForPage(page).midX(), 0.01);
    }
    ListPage* page(int index) const { return static_cast<ListPage*>(pager->controllerForPageIfLoaded(index)); }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animations{true};
    Pages pages;
    os::Window window;
    os::TabPagerController* pager = nullptr;
    DesktopMouse desktop{&window};
};

TEST_F(PagerMouseTest, AMouseDragTurnsThePageAsAFingerDoes) {
    expectRestingOn(0);
    drag({300, 300}, {60, 300});
    expectRestingOn(1);
    drag({300, 300}, {60, 300});
    expectRestingOn(2);
    // A slow short drag back springs back to the page it started on.
    drag({100, 300}, {140, 300}, 10, 2.0);
    expectRestingOn(2);
    drag({60, 300}, {300, 300});
    expectRestingOn(1);
}

TEST_F(PagerMouseTest, WheelNotchesSettleThePagerOnAWholePage) {
    // A horizontal wheel over the list (which scrolls only vertically) turns the pager.
    wheel({200, 300}, -3, 0);
    EXPECT_GT(offsetInPages(), 0) << "the wheel scrolls the pages while it turns";
    settle();
    expectRestingOn(1);
    wheel({200, 300}, 2, 0);
    settle();
    expectRestingOn(0);

    // A vertical wheel scrolls the page's list first, and the pager stays on a whole page.
    wheel({200, 300}, 0, -3);
    settle();
    ASSERT_NE(page(0), nullptr);
    EXPECT_GT(page(0)->list->contentOffset().y, 0);
    expectRestingOn(0);

    // One notch is enough to turn; many notches at once turn one page, as a flick does.
    wheel({200, 300}, -1, 0);
    settle();
    expectRestingOn(1);
    wheel({200, 300}, -12, 0);
    settle();
    expectRestingOn(2);
    wheel({200, 300}, -2, 0);
    settle();
    expectRestingOn(2);
}

// A vertical wheel past the end of a page's list (or above its top) is the
// list's: the pager stays on its page.
TEST_F(PagerMouseTest, AVerticalWheelPastTheListsEndNeverTurnsThePage) {
    wheel({200, 300}, 0, -60);
    settle();
    ASSERT_NE(page(0), nullptr);
    EXPECT_GT(page(0)->list->contentOffset().y, 0);
    expectRestingOn(0);
    wheel({200, 300}, 0, -5);
    settle();
    expectRestingOn(0);
    wheel({200, 300}, 0, 80);
    settle();
    EXPECT_EQ(page(0)->list->contentOffset().y, 0);
    expectRestingOn(0);
}

}  // namespace
