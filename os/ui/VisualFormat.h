#pragma once

#include "os/ui/LayoutConstraint.h"

#include <QHash>
#include <QString>

#include <vector>

namespace os {

class View;

// Constraints written in the visual format language, one axis per line:
//   "H:|-[a(130)]-[b]-|"   "V:|-5-[a(40)]-5-[b]-10-|"   "H:|-20@750-[c(>=40,<=90@250)]"
// "H:" (the default) or "V:" picks the axis; "|" is the superview of the
// views named; "[name]" a view of `views`, with an optional size list in
// parentheses; "-N-" a gap of N points (a number or a name of `metrics`),
// "-" alone the standard gap (8 between two views, 20 to the superview)
// and nothing at all a gap of 0. A predicate is an optional relation
// ("==", ">=", "<="), a number, metric or view name (a size equal to that
// view's), and an optional "@priority"; lists go in parentheses, separated
// by commas ("-(>=8)-"). Horizontal edges are left and right.
struct VisualFormatResult {
    std::vector<LayoutConstraintPtr> constraints;  // not yet active
    QString error;                                 // empty when the format parsed
};

VisualFormatResult constraintsWithVisualFormat(const QString& format, const QHash<QString, View*>& views,
                                               const QHash<QString, double>& metrics = {});

// Parses and activates the formats' constraints; the first error stops and
// is returned (constraints of earlier formats stay active).
QString activateVisualFormats(const QStringList& formats, const QHash<QString, View*>& views,
                              const QHash<QString, double>& metrics = {});

}  // namespace os
