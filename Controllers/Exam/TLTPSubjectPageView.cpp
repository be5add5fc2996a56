/*
 * Paints the four texts of a page head straight onto the page's view instead of using label
 * widgets. The constructor fixes the box, font, colour and alignment of each part; setText()
 * prepares the attributed text and asks for a repaint; draw() then measures and paints the parts
 * that have text. frameOf() shifts the right-hand parts with the view's width, so it must be used
 * for positions instead of the stored frames.
 */
#include "Controllers/Exam/TLTPSubjectPageView.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <map>

namespace {
// The width the parts' boxes are given for.
constexpr double kDesignWidth = 375;

// The head's faces by size, made once (every page has a head), dropped with
// the application.
const QFont& headFont(double size) {
    static std::map<double, QFont> fonts;
    // The static's initialiser runs once, so the clean-up routine is registered a single time
    // however many fonts are asked for.
    static const bool dropped = [] {
        qAddPostRoutine([] { fonts.clear(); });
        return true;
    }();
    (void)dropped;
    auto found = fonts.find(size);
    if (found == fonts.end())
        found = fonts.emplace(size, os::systemFont(size)).first;
    return found->second;
}
}  // namespace

TLTPSubjectPageView::TLTPSubjectPageView(const os::Rect& frame) : os::View(frame) {
    const double h = kHeadHeight;
    m_parts[Title] = {os::Rect(15, 0, 150, h), false, headFont(15), os::rgb(43, 51, 59),
                      os::TextAlignment::Left, {}, {}};
    m_parts[TotalScore] = {os::Rect(165, 0, 90, h), true, headFont(13), os::rgb(113, 119, 125),
                           os::TextAlignment::Left, {}, {}};
    m_parts[CurrentNumber] = {os::Rect(255, 0, 50, h), true, headFont(17), os::rgb(255, 114, 0),
                              os::TextAlignment::Right, {}, {}};
    m_parts[Count] = {os::Rect(305, 0, 55, h), true, headFont(13), os::rgb(43, 51, 59),
                      os::TextAlignment::Left, {}, {}};
}

void TLTPSubjectPageView::setText(Part part, const QString& text) {
    Field& field = m_parts[part];
    // Setting the same text again costs neither a conversion nor a repaint.
    if (field.text == text)
        return;
    field.text = text;
    os::TextAttributes attributes;
    attributes.font = field.font;
    attributes.foregroundColor = field.color;
    field.shown = os::AttributedString(text, attributes);
    update();
}

os::Rect TLTPSubjectPageView::frameOf(Part part) const {
    const Field& field = m_parts[part];
    // At width 414 the shift is 39: the count's box moves from 305 to 344 and ends at 399, still
    // 15 from the edge.
    const double shift = field.keepsRightDistance ? bounds().width() - kDesignWidth : 0;
    return {field.frame.x() + shift, field.frame.y(), field.frame.width(), field.frame.height()};
}

void TLTPSubjectPageView::draw(QPainter& painter, const os::Rect& rect) {
    os::View::draw(painter, rect);
    // Relies on Title being the first and Count the last value of Part.
    for (int part = Title; part <= Count; ++part) {
        const Field& field = m_parts[part];
        if (field.text.isEmpty())
            continue;
        const os::Rect box = frameOf(Part(part));
        os::AttributedString::DrawingDefaults defaults;
        defaults.font = field.font;
        defaults.color = field.color;
        defaults.alignment = field.alignment;
        defaults.lineBreakMode = os::LineBreakMode::TruncateTail;
        defaults.numberOfLines = 1;
        const os::Rect used = field.shown.boundingRect({box.width(), box.height()}, defaults);
        const double height = std::min(used.height(), box.height());
        const double top = box.y() + (box.height() - height) / 2;
        painter.save();
        painter.setClipRect(box.toQt());
        field.shown.draw(painter, {box.x(), top, box.width(), height}, defaults);
        painter.restore();
    }
}
