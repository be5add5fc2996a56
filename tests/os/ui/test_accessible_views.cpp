#include "os/ui/Application.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <QAccessible>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Records which class names Qt asks the factories for, for one object.
QPointer<QObject> g_watched;
QStringList g_asked;

QAccessibleInterface* recordAsks(const QString& className, QObject* object) {
    if (object && object == g_watched)
        g_asked << className;
    return nullptr;
}

struct Asks {
    Asks() { QAccessible::installFactory(recordAsks); }
    ~Asks() {
        QAccessible::removeFactory(recordAsks);
        g_watched = nullptr;
        g_asked.clear();
    }
};

}  // namespace

// Showing a view makes Qt find its accessible interface: a view is answered
// on Qt's first ask, not after a walk up through every base class.
TEST(AccessibleViews, AViewIsAnsweredOnTheFirstAsk) {
    os::installAccessibleViews();
    Asks asks;
    os::View parent(os::Rect(0, 0, 200, 100));
    auto* label = new os::Label(os::Rect(0, 0, 100, 20));
    parent.addSubview(label);
    g_watched = label;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(iface, nullptr);
    EXPECT_LE(g_asked.size(), 1) << qPrintable(g_asked.join(QStringLiteral(", ")));
    EXPECT_EQ(iface->object(), label);
}

// A screen reader still reads a view as a widget: its name, role, place in
// the tree and bounds.
TEST(AccessibleViews, AScreenReaderReadsAViewAsAWidget) {
    os::installAccessibleViews();
    os::Window window(os::Rect(0, 0, 320, 480));
    auto* row = new os::View(os::Rect(10, 20, 100, 40));
    row->setAccessibleName(QStringLiteral("first row"));
    window.addSubview(row);
    row->addSubview(new os::View(os::Rect(0, 0, 10, 10)));
    window.makeKeyAndVisible();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(iface, nullptr);
    ASSERT_TRUE(iface->isValid());
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("first row"));
    EXPECT_EQ(iface->role(), QAccessible::Client);
    EXPECT_EQ(iface->childCount(), 1);
    ASSERT_NE(iface->parent(), nullptr);
    EXPECT_EQ(iface->parent()->object(), &window);
    EXPECT_EQ(iface->rect().size(), static_cast<QWidget*>(row)->size());
    EXPECT_FALSE(iface->state().invisible);
}
