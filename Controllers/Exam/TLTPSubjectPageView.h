#pragma once

#include "os/ui/AttributedString.h"
#include "os/ui/View.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <array>

// The view of a question-type page, which draws the page's head across its
// top: the kind's title on the left, then the total score of its
// questions, the number of the question in view and the count of
// questions, which keep their distance to the right edge. Each part is one
// line, vertically centred in its box. The questions go below the head.
class TLTPSubjectPageView : public os::View {
    Q_OBJECT
public:
    enum Part { Title, TotalScore, CurrentNumber, Count };
    static constexpr double kHeadHeight = 40;

    explicit TLTPSubjectPageView(const os::Rect& frame = {});

    QString text(Part part) const { return m_parts[part].text; }
    void setText(Part part, const QString& text);
    // Where a part is drawn, in this view (within the top kHeadHeight points).
    os::Rect frameOf(Part part) const;

protected:
    void draw(QPainter& painter, const os::Rect& rect) override;

private:
    struct Field {
        os::Rect frame;           // at the page's design width
        bool keepsRightDistance;  // moves with the right edge
        QFont font;
        QColor color;
        os::TextAlignment alignment;
        QString text;
        os::AttributedString shown;
    };
    std::array<Field, 4> m_parts;
};
