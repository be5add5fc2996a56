#pragma once

#include "ChatKit/QVEmotionManager.h"
#include "os/ui/CollectionViewCell.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/ImageView.h"

#include <QPointer>

// The emotion tiles' layout: horizontal, 60 x 60 items in as many 72-point
// columns as the screen width holds, the spare width spread between them
// and half of it at either side, 10 points at the top.
class QVEmotionCollectionViewFlowLayout : public os::CollectionViewFlowLayout {
public:
    static constexpr double kItemSize = 60;

    QVEmotionCollectionViewFlowLayout();

    // For the main screen's width.
    static int columns();
    static double columnSpacing();
};

// One emotion tile: the emotion's cover on a 60 x 60 image view.
class QVEmotionCollectionViewCell : public os::CollectionViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("QVEmotionCollectionViewCellIdentifier");

    explicit QVEmotionCollectionViewCell(const os::Rect& frame = {});

    const QVEmotion& emotion() const { return m_emotion; }
    void setEmotion(const QVEmotion& emotion);
    os::ImageView* emotionImageView() const { return m_emotionImageView; }

private:
    QVEmotion m_emotion;
    QPointer<os::ImageView> m_emotionImageView;
};
