#include "tools/gallery/Gallery.h"

#include "ChatKit/QVkeyboardControl.h"
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/Window.h"

namespace {

using gallery::kText;

// A chat table whose keyboard the finger has pulled half way down: the
// input bar rides on the keyboard's top as the chat screen moves it. The
// keyboard host draws nothing, so its frame is outlined here.
const bool keyboardPulledEntry = gallery::add(QStringLiteral("chatkit/keyboard-pulled-half-way"), [] {
    const os::AnimationsEnabledScope noAnimations(false);
    // The phone's keyboard: the desktop has none on its screen.
    struct PhoneKeyboard {
        PhoneKeyboard() { os::Keyboard::setOnScreenKeyboard(true); }
        ~PhoneKeyboard() { os::Keyboard::setOnScreenKeyboard(false); }
    } phoneKeyboard;
    auto* window = new os::Window();
    window->setBackgroundColor(QColor(246, 246, 246));
    auto* table = new os::ScrollView(os::Rect(0, 0, 375, 623));
    table->setContentSize({375, 1200});
    for (int row = 0; row < 12; ++row) {
        auto* label = new os::Label(os::Rect(row % 2 ? 140 : 15, 15 + row * 48, 220, 36));
        label->setBackgroundColor(row % 2 ? QColor(255, 219, 186) : Qt::white);
        label->setFont(os::systemFont(15));
        label->setTextColor(kText);
        label->setText(QStringLiteral("  第 %1 条消息").arg(row + 1));
        table->addSubview(label);
    }
    window->addSubview(table);
    auto* bar = new os::Label(os::Rect(0, 623, 375, 44));
    bar->setBackgroundColor(Qt::white);
    bar->setFont(os::systemFont(14));
    bar->setTextColor(QColor(113, 119, 125));
    bar->setText(QStringLiteral("   输入框 input bar"));
    window->addSubview(bar);
    window->makeKeyAndVisible();

    QVkeyboardControl* control = QVkeyboardControl::of(table);
    control->setMessageInputBarHeight(44);
    const auto placeBar = [bar](double keyboardTop) { bar->setFrame(os::Rect(0, keyboardTop - 44, 375, 44)); };
    control->setKeyboardWillChange([placeBar](os::Rect end, unsigned, double, bool) { placeBar(end.y()); });
    control->setKeyboardDidScrollToPoint([placeBar](os::Point top) { placeBar(top.y); });
    control->setupPanGestureControlKeyboardHide(true);
    os::Keyboard::becomeFirstResponder(bar, [bar] { os::Keyboard::resignFirstResponder(bar); });

    const os::Rect shown = os::Keyboard::frame();
    os::synth::press(window, os::Point{200, 300});
    os::synth::moveTo(window, os::Point{200, 320});
    os::synth::moveTo(window, os::Point{200, shown.y() + shown.height() / 2 - 44});
    const os::Rect half = control->keyboardView()->frame();
    const os::Rect barFrame = bar->frame();
    os::synth::cancel(window);
    control->disSetupPanGestureControlKeyboardHide(true);
    os::Keyboard::resignFirstResponder(bar);
    bar->setFrame(barFrame);

    // The host keeps its height below the screen's bottom; the part on the screen is outlined.
    auto* outline = new os::Label(os::Rect(half.x(), half.y(), half.width(), window->bounds().height() - half.y()));
    outline->setBackgroundColor(QColor(210, 213, 219, 160));
    outline->setBorderColor(QColor(113, 119, 125));
    outline->setBorderWidth(1);
    outline->setFont(os::systemFont(13));
    outline->setTextColor(kText);
    outline->setText(QStringLiteral("  keyboard host, pulled half way (top %1)").arg(half.y()));
    window->addSubview(outline);
    return gallery::of(window);
});

}  // namespace
