#pragma once

#include "os/ui/ImageView.h"
#include "os/ui/ScrollView.h"
#include "os/ui/View.h"

#include <QList>
#include <QPair>

#include <functional>

// One key of the emoticon keyboard: 24 x 24 points; a touch that ends on it
// hands its image and text to `block`.
class QRWEmojiView : public os::View {
public:
    using Block = std::function<void(const os::Image& image, const QString& text)>;

    explicit QRWEmojiView(os::Point origin);
    void setEmojiImage(const os::Image& image, const QString& text);
    void setEmojiBlock(Block block) { block_ = std::move(block); }
    const QString& emojiText() const { return emojiText_; }
    os::ImageView* imageView() const { return imageView_; }
    // Taps the key (as a touch that ends inside it does).
    void tap();

    void touchesEnded(const std::vector<os::Touch>& touches) override;

private:
    Block block_;
    os::ImageView* imageView_ = nullptr;
    QString emojiText_;
    os::Image emojiImage_;
};

// The emoticon keyboard: a paging scroll view of keys that fill columns top
// to bottom, then the next column to the right, across pages.
class QRWEmojiCollectionView : public os::View {
public:
    // The keyboard of the named emoticon table of the HalvicKit bundle.
    QRWEmojiCollectionView(const os::Rect& frame, const QString& plistName);

    // The keys, by emoticon text and the file of its image, in this order.
    void displayEmojis(const QList<QPair<QString, QString>>& entries);
    void setEmojiCollectionViewBlock(QRWEmojiView::Block block) { block_ = std::move(block); }

    // The distance between keys for a keyboard `width` wide.
    static double keyPitch(double width);
    os::ScrollView* scrollView() const { return scrollView_; }
    QList<QRWEmojiView*> keys() const { return keys_; }

private:
    QRWEmojiView::Block block_;
    os::ScrollView* scrollView_ = nullptr;
    QList<QRWEmojiView*> keys_;
};
