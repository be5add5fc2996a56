/*
 * Fits emotion tiles to the main screen's width and shows a cover picture in each. The layout
 * takes its spacing once, when it is constructed.
 */
#include "ChatKit/QVEmotionCollectionView.h"

#include "os/ui/Color.h"
#include "os/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kColumnWidth = 72;
}

QVEmotionCollectionViewFlowLayout::QVEmotionCollectionViewFlowLayout() {
    setScrollDirection(os::CollectionViewScrollDirection::Horizontal);
    setItemSize({kItemSize, kItemSize});
    const double spacing = columnSpacing();
    setSectionInset({10, spacing / 2, 0, spacing / 2});
    // In a horizontal flow the line spacing lies between columns. Width 375 gives 5 columns and a
    // spacing of 375 / 5 - 60 = 15, with 7.5 at either side, so five columns fill exactly one
    // screen width.
    setMinimumLineSpacing(spacing);
}

int QVEmotionCollectionViewFlowLayout::columns() {
    // At least one column, as columnSpacing() divides by this.
    return std::max(1, int(std::floor(os::Screen::main().bounds().width() / kColumnWidth)));
}

double QVEmotionCollectionViewFlowLayout::columnSpacing() {
    return os::Screen::main().bounds().width() / columns() - kItemSize;
}

QVEmotionCollectionViewCell::QVEmotionCollectionViewCell(const os::Rect& frame) : os::CollectionViewCell(frame) {
    m_emotionImageView = new os::ImageView(os::Rect(0, 0, QVEmotionCollectionViewFlowLayout::kItemSize,
                                                    QVEmotionCollectionViewFlowLayout::kItemSize));
    m_emotionImageView->setBackgroundColor(os::rgbF(0, 0.251, 0.502));
    contentView()->addSubview(m_emotionImageView);
}

void QVEmotionCollectionViewCell::setEmotion(const QVEmotion& emotion) {
    m_emotion = emotion;
    m_emotionImageView->setImage(emotion.emotionConverPhoto);
}
