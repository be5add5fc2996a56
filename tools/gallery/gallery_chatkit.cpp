/*
 * Lays out three chat parts in rows, one column per state, so that the states can be compared in a
 * single picture. Each row function makes a fresh canvas, adds its samples at computed positions
 * and returns the canvas, which the registration at the end wraps as its own owner. Nothing is
 * built until the gallery calls a factory.
 */
#include "tools/gallery/Gallery.h"

#include "ChatKit/QVMessageAvatarFactory.h"
#include "ChatKit/QVMessageVoiceFactory.h"
#include "ChatKit/QVVoiceRecordHUD.h"
#include "os/ui/Color.h"
#include "os/ui/ImageView.h"

#include <QPainter>

namespace {

// The recording overlay in each of its states, on a chat-like grey.
os::View* hudRow() {
    os::View* row = gallery::canvas(5 * 160 + 10, 170);
    row->setBackgroundColor(os::rgb(235, 235, 235));
    const double levels[] = {0.05, 0.45, 0.95};
    for (int i = 0; i < 5; ++i) {
        auto* hud = new QVVoiceRecordHUD();
        hud->setFrame(os::Rect(10 + i * 160, 10, 150, 150));
        row->addSubview(hud);
        // Columns 0 to 2 show the three levels, column 3 the state after resaueRecord() and column
        // 4 the one after infoRecord().
        if (i < 3)
            hud->setPeakPower(levels[i]);
        else if (i == 3)
            hud->resaueRecord();
        else
            hud->infoRecord();
    }
    return row;
}

// Both sides' voice pictures: the still one, then each playing frame.
os::View* voiceRow() {
    os::View* row = gallery::canvas(4 * 40 + 10, 2 * 40 + 10);
    int line = 0;
    for (auto side : {QVBubbleMessageTypeSending, QVBubbleMessageTypeReceiving}) {
        os::ImageView* still = QVMessageVoiceFactory::messageVoiceAnimationImageViewWithBubbleMessageType(side);
        const QList<os::Image> frames = still->animationImages();
        for (int column = 0; column < 4; ++column) {
            auto* tile = new os::View(os::Rect(10 + column * 40, 10 + line * 40, 30, 30));
            tile->setBackgroundColor(side == QVBubbleMessageTypeSending ? os::rgb(38, 168, 92) : os::white());
            tile->setCornerRadius(4);
            auto* picture = new os::ImageView(os::Rect(8, 6, 14, 17));
            // Column 0 is the still picture, columns 1 to 3 are frames 0 to 2. value() yields a
            // default image if there are fewer frames, where indexing would fail.
            picture->setImage(column == 0 ? still->image() : frames.value(column - 1));
            tile->addSubview(picture);
            row->addSubview(tile);
        }
        // Never added to the row, so no parent frees it; its pictures have been read by now.
        delete still;
        ++line;
    }
    return row;
}

// The avatar shapes on a 60 x 80 picture.
os::View* avatarRow() {
    QImage pixels(60, 80, QImage::Format_ARGB32);
    pixels.fill(gallery::kAccent);
    QPainter painter(&pixels);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(18, 14, 24, 24));
    // Reaches from y = 44 to 88, past the picture's height of 80, so the bottom edge cuts it off.
    painter.drawEllipse(QRectF(8, 44, 44, 44));
    painter.end();
    const os::Image avatar(pixels);
    os::View* row = gallery::canvas(4 * 70 + 10, 100);
    for (int type = 0; type < 4; ++type) {
        auto* view = new os::ImageView(os::Rect(10 + type * 70, 10, 60, 80));
        // The fourth column asks for type 7, while its position still follows the loop counter 3.
        view->setImage(QVMessageAvatarFactory::avatarImageNamed(avatar, type == 3 ? 7 : type));
        row->addSubview(view);
    }
    return row;
}

// add() returns true, which lets the && chain go on to the next registration; a false would leave
// the rest unregistered.
const bool registered = gallery::add("chatkit/record-hud", [] { return gallery::of(hudRow()); }) &&
                        gallery::add("chatkit/voice-animation", [] { return gallery::of(voiceRow()); }) &&
                        gallery::add("chatkit/avatar-shapes", [] { return gallery::of(avatarRow()); });

}  // namespace
