#pragma once

#include <QString>

namespace os {

// Compares version texts numerically component by component ("8.0.13" <
// "8.0.9" is false, "10" > "9"); missing components count as 0 and a
// component's non-digit tail is ignored. Negative, 0 or positive.
int compareVersions(const QString& a, const QString& b);

}  // namespace os
