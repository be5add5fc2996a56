#pragma once

#include "os/ui/Image.h"

#include <QList>
#include <QString>

// One emotion (sticker): its tile picture and the file a chat sends.
struct QVEmotion {
    os::Image emotionConverPhoto;
    QString emotionPath;
};

// One set of emotions, in display order; its name titles the set's button.
struct QVEmotionManager {
    QString emotionName;
    QList<QVEmotion> emotions;
};
