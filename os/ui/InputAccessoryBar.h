#pragma once

#include "os/ui/View.h"

#include <QString>

#include <functional>

namespace os {

class Button;
class Label;

// The bar above an input view (a picker in place of the keyboard): a
// cancel button on the left, a done button on the right and a title
// between them. A tap on either button runs its block, then ends the
// editing of the first responder, so the input view goes down. The texts
// are the app's usual "取消" and "完成" unless set.
//
// A screen sets it as a text field's input accessory view beside a picker:
//   auto* bar = new os::InputAccessoryBar;
//   bar->setTitle(QStringLiteral("选择年级"));
//   bar->setDoneHandler([=] { field->setText(gradeAt(picker->selectedRowInComponent(0))); });
//   field->setInputAccessoryView(bar);
//
// Threading: main thread only.
class InputAccessoryBar : public View {
    Q_OBJECT
public:
    static constexpr double kHeight = 44;

    explicit InputAccessoryBar(const Rect& frame = {});
    ~InputAccessoryBar() override;

    QString title() const;
    void setTitle(const QString& title);
    QString cancelTitle() const;
    void setCancelTitle(const QString& title);
    QString doneTitle() const;
    void setDoneTitle(const QString& title);
    // Hides the cancel button (a bar with done only).
    void setCancelHidden(bool hidden);

    void setCancelHandler(std::function<void()> handler) { m_onCancel = std::move(handler); }
    void setDoneHandler(std::function<void()> handler) { m_onDone = std::move(handler); }

    Button* cancelButton() const { return m_cancel; }
    Button* doneButton() const { return m_done; }
    Label* titleLabel() const { return m_title; }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(QPainter& painter, const Rect& rect) override;

private:
    void tapped(const std::function<void()>& handler);

    Button* m_cancel = nullptr;
    Button* m_done = nullptr;
    Label* m_title = nullptr;
    std::function<void()> m_onCancel;
    std::function<void()> m_onDone;
};

}  // namespace os
