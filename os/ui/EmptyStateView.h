#pragma once

#include "os/ui/ScrollViewAccessory.h"

#include <QString>

#include <functional>

namespace os {

class Image;
class ImageView;
class Label;

// What an empty list shows behind itself: an image, a title and a detail
// text, stacked in the middle of the list and moved by a vertical offset
// (screens move it up by an eighth of the list's height with
// setVerticalOffset(-height / 8)). Pieces left empty take no room.
//
// It is the background of a table or collection view (or any scroll
// view): attachTo() puts it behind the rows, the size of the view, and
// shows it only while the list is empty: a table with no rows, a
// collection view with no items (setEmptinessCheck() for anything else).
// It re-checks whenever the list's content size changes and on update().
// It takes no touches and turns vertical bouncing on, so the list under
// it still scrolls: a pull-to-refresh header works on an empty list.
//
//   auto* empty = new EmptyStateView;
//   empty->setImage(Image::named("NoReview"));
//   empty->setTitle(QStringLiteral("暂无记录"));
//   empty->attachTo(tableView);                    // the table owns it
//
// Main thread only.
class EmptyStateView : public ScrollViewAccessory {
    Q_OBJECT
public:
    EmptyStateView();
    ~EmptyStateView() override;

    ImageView* imageView() const { return m_imageView; }
    Label* titleLabel() const { return m_titleLabel; }
    Label* detailLabel() const { return m_detailLabel; }
    void setImage(const Image& image);
    void setTitle(const QString& title);
    void setDetailText(const QString& text);
    // Points below the middle (negative: above).
    double verticalOffset() const { return m_verticalOffset; }
    void setVerticalOffset(double offset);
    // Room between the image, the title and the detail text.
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

    // Whether the list counts as empty (replaces the row or item count).
    void setEmptinessCheck(std::function<bool()> isEmpty);
    // Checks again and shows or hides itself (after a reload that left the
    // content size as it was).
    void update();
    bool isShowing() const { return !hidden(); }

    void layoutSubviews() override;

private:
    void didAttach(ScrollView* scrollView) override;
    void scrollViewDidChangeContentSize(ScrollView* scrollView) override;

    bool listIsEmpty() const;

    std::function<bool()> m_isEmpty;
    double m_verticalOffset = 0;
    double m_spacing = 12;
    ImageView* m_imageView = nullptr;
    Label* m_titleLabel = nullptr;
    Label* m_detailLabel = nullptr;
};

}  // namespace os
