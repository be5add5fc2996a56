#pragma once

#include <QString>

#include <string>

namespace tltest {

// Qt text as std::string, for GoogleTest's messages and comparisons.
inline std::string str(const QString& text) { return text.toStdString(); }

}  // namespace tltest
