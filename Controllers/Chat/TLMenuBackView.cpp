/*
 * Lays out a row of equal title buttons under a thin line and reports the chosen title's index to
 * the delegate. When the titles exceed kMaxButtons, the "更多" button opens a popover with the rest.
 * Its rows are converted so that the delegate sees indexes into the original list.
 */
#include "Controllers/Chat/TLMenuBackView.h"

#include "Controllers/Common/TLPopoverView.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

namespace {

const QColor kLineColor = os::rgb(216, 216, 216);

os::View* line(const os::Rect& frame) {
    auto* view = new os::View(frame);
    view->setBackgroundColor(kLineColor);
    view->setUserInteractionEnabled(false);
    return view;
}

}  // namespace

TLMenuBackView::TLMenuBackView(const os::Rect& frame, const QStringList& titles) : os::View(frame) {
    setBackgroundColor(os::white());
    const double width = frame.width();
    const double height = frame.height();
    m_topLine = line({0, 0, width, kLineWidth});
    addSubview(m_topLine);

    QStringList shown = titles;
    // With titles a to e, shown becomes a, b, c, "更多", d, e and the first four become buttons.
    // With three or fewer the data source stays empty.
    if (shown.size() > kMaxButtons) {
        shown.insert(kMoreTag, kMoreTitle);
        m_menuInputViewDataSource = shown;
    }
    const int count = int(std::min<qsizetype>(shown.size(), kMaxButtons + 1));
    if (count == 0)
        return;
    // The width is shared by the buttons actually made, and the early return above prevents a
    // division by zero.
    const double buttonWidth = width / count;
    for (int i = 0; i < count; ++i) {
        auto* button = new os::Button(os::Rect{i * buttonWidth, kLineWidth, buttonWidth, height});
        button->setTag(i);
        button->setBackgroundColor(os::white());
        button->titleLabel()->setFont(os::systemFont(kTitleFontSize));
        button->setTitleColor(os::black());
        button->setTitle(shown.at(i));
        button->addTarget([this, button](os::Control&) { inputViewMenuDidSelect(button); },
                          os::ControlEventTouchUpInside);
        // The last button needs no divider on its right.
        if (i < count - 1)
            button->addSubview(line({buttonWidth - 0.5, 0, kLineWidth, height}));
        addSubview(button);
        m_buttons.append(button);
    }
}

QList<os::Button*> TLMenuBackView::buttons() const {
    QList<os::Button*> out;
    for (const auto& button : m_buttons)
        if (button)
            out.append(button);
    return out;
}

void TLMenuBackView::inputViewMenuDidSelect(os::Button* button) {
    if (!button)
        return;
    if (button->tag() != kMoreTag || m_menuInputViewDataSource.size() <= kMoreTag) {
        select(button->tag());
        return;
    }
    // The popover starts after "更多", so its row 0 is d, reported as 0 + 3, which is d's index in
    // the original titles.
    auto* popover = new TLPopoverView(button, m_menuInputViewDataSource.mid(kMoreTag + 1), {});
    QPointer<TLMenuBackView> self(this);
    popover->setSelectRowAtIndex([self](int row) {
        if (self)
            self->select(row + kMoreTag);
    });
    m_popover = popover;
    popover->show();
}

void TLMenuBackView::select(qint64 index) {
    if (m_delegate)
        m_delegate->menuInputViewDidSelectIndex(index);
}
