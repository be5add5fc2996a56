#pragma once

#include <QString>

namespace os {
class View;
}

namespace tl_directory {

// A chapter heading's height in the directories of both generations.
constexpr double kChapterHeaderHeight = 40;

// The grey band over a chapter's rows, its text in bold at the left.
os::View* makeChapterHeader(double width, const QString& text);

}  // namespace tl_directory
