/*
 * Builds a paging keyboard of tappable images from a named table and reports each tap to the
 * owner. The constructor reads the table, sorts it and passes it to displayEmojis, which replaces
 * the old keys, sizes the scrollable area and lays the keys out column by column. A tap travels
 * from a key's touch handler through that key's block to the view's own block. With an empty table
 * the scroll view stays without keys.
 */
#include "halvic/sdk/live/chat/QRWEmojiCollectionView.h"

#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "os/ui/VisualFormat.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>

QRWEmojiView::QRWEmojiView(os::Point origin) : os::View(os::Rect(origin.x, origin.y, 24, 24))
{
    imageView_ = new os::ImageView(os::Rect(0, 0, 24, 24));
    addSubview(imageView_);
}

void QRWEmojiView::setEmojiImage(const os::Image& image, const QString& text)
{
    emojiImage_ = image;
    emojiText_ = text;
    imageView_->setImage(image);
}

void QRWEmojiView::tap()
{
    if (block_)
        block_(emojiImage_, emojiText_);
}

void QRWEmojiView::touchesEnded(const std::vector<os::Touch>& touches)
{
    // Only the first touch counts; its window position is converted to the key's own coordinates
    // before the bounds test.
    if (!touches.empty() && bounds().contains(convertPointFromView(touches.front().locationInWindow, nullptr)))
        tap();
}

QRWEmojiCollectionView::QRWEmojiCollectionView(const os::Rect& frame, const QString& plistName) : os::View(frame)
{
    setBackgroundColor(Qt::white);
    scrollView_ = new os::ScrollView(os::Rect(10, 10, frame.width() - 20, frame.height() - 20));
    scrollView_->setPagingEnabled(true);
    addSubview(scrollView_);
    os::activateVisualFormats({"H:|-10-[_scrollView]-10-|", "V:|-10-[_scrollView]-10-|"}, {{"_scrollView", scrollView_}});
    const QHash<QString, QString> table = hvkit::bundle::plist(plistName);
    if (table.isEmpty()) {
        qInfo("plist file not exist !");
        return;
    }
    QList<QPair<QString, QString>> entries;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        entries.append({it.key(), it.value()});
    std::sort(entries.begin(), entries.end());  // a stable order from run to run
    displayEmojis(entries);
}

double QRWEmojiCollectionView::keyPitch(double width)
{
    // For example 320 gives 34, 375 gives 39 and 414 gives 40.
    if (width == 320)
        return 34;
    return width > 375 ? 40 : 39;
}

void QRWEmojiCollectionView::displayEmojis(const QList<QPair<QString, QString>>& entries)
{
    qDeleteAll(keys_);
    keys_.clear();
    const double c = keyPitch(frame().width());
    const double h = frame().height() - 60;
    const double w = frame().width() - 20;
    const double n = double(entries.size());
    const float pages = std::ceil(float(c * (n / (h / c)) / w));
    scrollView_->setContentSize({w * double(pages), h});
    // At least one row, since `rows` divides the index below even when the frame is lower than one
    // key.
    const int rows = std::max(1, int(h / c));
    QPointer<QRWEmojiCollectionView> self(this);
    for (int i = 0; i < entries.size(); ++i) {
        // With 4 rows and a pitch of 34, key 5 lands in column 1, row 1, at (34, 34).
        auto* key = new QRWEmojiView(os::Point{c * (i / rows), c * (i % rows)});
        key->setEmojiImage(os::Image(hvkit::bundle::image(QString(entries[i].second).remove(QStringLiteral(".png"))), 2.0),
                           entries[i].first);
        // The block is looked up at the tap, so one set after the keys were built is still
        // reached.
        key->setEmojiBlock([self](const os::Image& image, const QString& text) {
            if (self && self->block_)
                self->block_(image, text);
        });
        scrollView_->addSubview(key);
        keys_.append(key);
    }
}
