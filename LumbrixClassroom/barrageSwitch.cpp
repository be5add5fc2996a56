/*
 * Puts a caption label on a switch and shrinks the whole control to three quarters on each layout
 * pass.
 */
#include "LumbrixClassroom/barrageSwitch.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

barrageSwitch::barrageSwitch(const os::Rect& frame) : os::Switch(frame) {
    m_barrage = new os::Label();
    m_barrage->setTextColor(os::rgb(150, 150, 150));
    m_barrage->setFont(os::boldSystemFont(15));
    m_barrage->setTextAlignment(os::TextAlignment::Left);
    addSubview(m_barrage);
}

void barrageSwitch::layoutSubviews() {
    m_barrage->setText(QStringLiteral("弹"));
    // Sets the transform outright, so repeated layouts do not shrink it further.
    setTransform(os::View::scale(0.75, 0.75));
    os::Switch::layoutSubviews();
}

double barrageSwitch::getWidthWithTitle(const QString& text, const QFont& font) {
    // A throwaway label does the measuring.
    os::Label label(os::Rect(0, 0, 1000, 0));
    label.setText(text);
    label.setFont(font);
    label.sizeToFit();
    return label.frame().width();
}
