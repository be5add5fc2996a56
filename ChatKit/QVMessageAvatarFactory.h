#pragma once

#include "os/ui/Image.h"

// Shapes avatar pictures: 0 leaves the picture as it is, 1 rounds its
// corners by 8 points, 2 by half its width (a circle for a square picture);
// any other shape rounds by the default radius.
class QVMessageAvatarFactory {
public:
    static os::Image avatarImageNamed(const os::Image& image, int messageAvatarType);
};

// A copy of the picture clipped to a rounded rectangle of the radius in
// points (0: the default 8), one pixel a point of its whole size.
os::Image createRoundedWithRadius(const os::Image& image, double radius);
