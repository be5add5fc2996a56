// The touched row or item between touch-down and lift, on its own: a table
// of touch sequences and what each highlights and selects.

#include "os/ui/Touch.h"
#include "os/ui/TouchSelection.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace {

using os::IndexPath;
using os::Touch;
using os::TouchSelection;

// One event of a sequence: "b3" touches down on row 3, "m4" moves to row 4,
// "e3" lifts on row 3, "c" cancels, "f" forgets the touched row. "-" in
// place of a row is a point off every row; an event without a row ("b",
// "m", "e") carries no touch.
std::vector<Touch> touchesOf(const QString& event) {
    if (event.size() == 1)
        return {};
    Touch touch;
    touch.locationInWindow = {event.mid(1) == QLatin1String("-") ? -1.0 : event.mid(1).toDouble(), 0};
    return {touch};
}

struct Sequence {
    const char* name;
    const char* events;  // blank-separated
    bool allowsSelection;
    bool highlights;
    const char* log;  // what the view was asked to do, in order
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class TouchSelectionSequences : public ::testing::TestWithParam<Sequence> {};

TEST_P(TouchSelectionSequences, HighlightAndSelectOnlyWhatTheFingerLiftedOn) {
    const Sequence& s = GetParam();
    QStringList log;
    TouchSelection selection({
        .pathAt = [](const Touch& touch) -> std::optional<IndexPath> {
            if (touch.locationInWindow.x < 0)
                return std::nullopt;
            return IndexPath::forRow(int(touch.locationInWindow.x), 0);
        },
        .allowsSelection = [&] { return s.allowsSelection; },
        .shouldHighlight = [&](const IndexPath&) { return s.highlights; },
        .setHighlighted =
            [&](const std::optional<IndexPath>& row) {
                log << (row ? QStringLiteral("highlight %1").arg(row->row) : QStringLiteral("unhighlight"));
            },
        .select = [&](const IndexPath& row) { log << QStringLiteral("select %1").arg(row.row); },
    });
    for (const QString& event : QString::fromLatin1(s.events).split(QLatin1Char(' '))) {
        switch (event.at(0).toLatin1()) {
        case 'b':
            selection.touchesBegan(touchesOf(event));
            break;
        case 'm':
            selection.touchesMoved(touchesOf(event));
            break;
        case 'e':
            selection.touchesEnded(touchesOf(event));
            break;
        case 'c':
            selection.touchesCancelled();
            break;
        case 'f':
            selection.forget();
            break;
        default:
            FAIL() << "unknown event " << event.toStdString();
        }
    }
    EXPECT_EQ(log.join(QStringLiteral(", ")), QString::fromLatin1(s.log));
    EXPECT_FALSE(selection.touchedPath());
}

INSTANTIATE_TEST_SUITE_P(
    TouchSelection, TouchSelectionSequences,
    ::testing::Values(
        Sequence{"TapSelects", "b3 e3", true, true, "highlight 3, unhighlight, select 3"},
        Sequence{"MovesOnTheSameRowStillSelect", "b3 m3 m3 e3", true, true, "highlight 3, unhighlight, select 3"},
        Sequence{"MovingOffCancelsForGood", "b3 m4 m3 e3", true, true, "highlight 3, unhighlight, unhighlight"},
        Sequence{"LiftingElsewhereSelectsNothing", "b3 e4", true, true, "highlight 3, unhighlight"},
        Sequence{"LiftingOffEveryRowSelectsNothing", "b3 e-", true, true, "highlight 3, unhighlight"},
        Sequence{"CancelSelectsNothing", "b3 c e3", true, true, "highlight 3, unhighlight, unhighlight"},
        Sequence{"TouchOffEveryRowDoesNothing", "b- e-", true, true, "unhighlight"},
        Sequence{"WithoutSelectionNothingHighlights", "b3 e3", false, true, "unhighlight"},
        Sequence{"ARowThatDoesNotHighlightStillSelects", "b3 e3", true, false, "unhighlight, select 3"},
        Sequence{"ANewTouchDownReplacesTheOld", "b3 b4 e4", true, true,
                 "highlight 3, highlight 4, unhighlight, select 4"},
        Sequence{"ATouchDownOffEveryRowForgetsTheOld", "b3 b- e3", true, true, "highlight 3, unhighlight"},
        Sequence{"ForgettingKeepsTheHighlightButSelectsNothing", "b3 f e3", true, true, "highlight 3, unhighlight"},
        Sequence{"EventsWithoutTouchesSelectNothing", "b3 m e", true, true, "highlight 3, unhighlight"},
        Sequence{"AnEmptyTouchDownForgetsTheOld", "b3 b e3", true, true, "highlight 3, unhighlight"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
