// A JPEG document page shown by the Halvic page player through its
// built-in template, drawn on the offscreen surface as the SDK's document
// views draw it (white background, the page fitted to the view).
#include "tools/gallery/Gallery.h"

#include "glsurface.h"
#include "swfplayer.h"

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <vector>

namespace {

// A slide as the service's converter sends it: a JPEG picture.
std::vector<unsigned char> slideJpeg(int width, int height)
{
    // The width and height set the picture's size, and only the header band and the bars scale
    // with them. The bullets and the line spacing are fixed pixels, so a much smaller slide would
    // push the last lines out of the picture.
    QImage slide(width, height, QImage::Format_RGB32);
    slide.fill(QColor(250, 250, 246));
    QPainter painter(&slide);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, width, height / 5), QColor(40, 90, 160));
    painter.setPen(Qt::NoPen);
    for (int line = 0; line < 4; ++line) {
        // For a height of 300 the lines start at 90, 135, 180 and 225, below the 60 pixel band.
        // The bars shorten from 280 to 160 pixels at a width of 400.
        const int y = height / 5 + 30 + line * 45;
        painter.setBrush(QColor(220, 120, 40));
        painter.drawEllipse(QPointF(40, y + 8), 7, 7);
        painter.setBrush(QColor(90, 90, 90));
        painter.drawRoundedRect(QRectF(60, y, width * (0.7 - 0.1 * line), 16), 4, 4);
    }
    // The painter must finish before the image is saved and goes out of scope.
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    slide.save(&buffer, "JPG", 90);
    return std::vector<unsigned char>(data.begin(), data.end());
}

const bool jpegPage = gallery::add(QStringLiteral("swfplayer/jpeg-page"), [] {
    constexpr int kWidth = 400, kHeight = 300;
    std::string error;
    auto surface = CSwfGlSurface::Create(kWidth, kHeight, &error);
    QImage picture;
    if (surface) {
        CSwfGlSurface::Scope draw(*surface);
        SwfPlayerBase* player = CreateSwfPlayer();
        player->SetBackgroundColor(255, 255, 255);
        // These bytes outlive the player, which is destroyed before this block ends.
        const std::vector<unsigned char> page = slideJpeg(kWidth, kHeight);
        if (player->OpenFile(page.data(), static_cast<int>(page.size()), nullptr, 0, 0) == 1) {
            player->SetRenderRect(0, 0, kWidth, kHeight);
            player->Render();
            const auto pixels = surface->ReadPixels();
            // This QImage constructor only wraps the pixel buffer, with 1600 bytes to a row. The
            // copy owns its memory and so stays valid after the buffer is gone.
            picture = QImage(pixels.data(), kWidth, kHeight, kWidth * 4, QImage::Format_RGBA8888).copy();
        } else {
            error = "the player refused the page";
        }
        // The player is released on both paths, opened or refused, while the surface's scope is
        // still active.
        player->FreeRender();
        DestroySwfPlayer(player);
    }
    // A null picture means that the surface or the page failed. The entry then shows the error
    // text instead of the page.
    if (picture.isNull()) {
        auto* view = gallery::canvas(kWidth, kHeight);
        auto* label = new os::Label(os::Rect(10, 10, kWidth - 20, 40));
        label->setText(QString::fromStdString(error));
        view->addSubview(label);
        return gallery::of(view);
    }
    return gallery::of(new os::ImageView(os::Image(picture)));
});

} // namespace
