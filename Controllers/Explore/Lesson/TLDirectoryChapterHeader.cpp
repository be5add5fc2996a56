/*
 * Builds the heading band as a grey view with one label inside, which the band holds as its
 * subview.
 */
#include "Controllers/Explore/Lesson/TLDirectoryChapterHeader.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

namespace tl_directory {

os::View* makeChapterHeader(double width, const QString& text) {
    auto* header = new os::View(os::Rect(0, 0, width, kChapterHeaderHeight));
    header->setBackgroundColor(os::rgb(246, 246, 246));
    // Inset by 15 on both sides: a band 320 wide gets a label of 290.
    auto* label = new os::Label(os::Rect(15, 0, width - 30, kChapterHeaderHeight));
    label->setFont(os::boldSystemFont(14));
    label->setTextColor(os::rgb(43, 51, 59));
    label->setText(text);
    header->addSubview(label);
    return header;
}

}  // namespace tl_directory
