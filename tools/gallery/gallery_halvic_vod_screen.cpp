// The recorded-class screen playing a lecture on the fake core: in portrait
// the picture with its toolbar over a page, in landscape the picture alone.
#include "tools/gallery/Gallery.h"

#include "Controllers/Live/TLHVPVodController.h"
#include "fakecore.h"
#include "fakeplayers.h"
#include "halvic/sdk/vod/VodDataBase.h"
#include "halvic/sdk/vod/VodPlayer.h"
#include "os/foundation/Paths.h"
#include "os/ui/Animation.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <vector>

namespace {

// The fake core the gallery's lectures play on; it stays for the process,
// since screens built here may still call their core player when they go.
hvfake::FakeCore& hvvodCore()
{
    static auto* core = new hvfake::FakeCore([](const std::string&) {});
    return *core;
}

// A 640 x 360 RGB24 picture: a teacher's silhouette at a green board.
std::vector<uint8_t> hvvodFrame()
{
    constexpr int w = 640, h = 360;
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool board = x > 60 && x < 580 && y > 40 && y < 250;
            const bool head = (x - 470) * (x - 470) + (y - 190) * (y - 190) < 1600;
            const bool body = x > 420 && x < 520 && y > 225;
            const QColor c = head || body ? QColor(60, 60, 80) : board ? QColor(40, 100, 70) : QColor(205, 190, 160);
            uint8_t* p = &pixels[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(c.red()), p[1] = uint8_t(c.green()), p[2] = uint8_t(c.blue());
        }
    return pixels;
}

// A page as JPEG: a title and three lines of text.
QByteArray hvvodPage()
{
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.fillRect(QRect(0, 0, 800, 110), QColor(47, 111, 191));
    painter.setPen(Qt::white);
    QFont title = painter.font();
    title.setPixelSize(52);
    painter.setFont(title);
    painter.drawText(QRect(40, 20, 720, 80), Qt::AlignVCenter, QStringLiteral("二次函数的图像"));
    painter.setPen(QColor(40, 40, 40));
    title.setPixelSize(36);
    painter.setFont(title);
    const char* lines[] = {"y = a(x − h)² + k", "顶点 (h, k)", "对称轴 x = h"};
    for (int i = 0; i < 3; ++i)
        painter.drawText(QPoint(60, 200 + i * 90), QString::fromUtf8(lines[i]));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "JPEG", 90);
    return bytes;
}

gallery::Built hvvodScreen(bool landscape)
{
    os::AnimationsEnabledScope atOnce(false);
    hvfake::FakeCore& core = hvvodCore();
    // The lecture lives in a download list of the gallery's own.
    static QTemporaryDir root;
    const QString previousRoot = os::paths::dataRoot();
    os::paths::setDataRoot(root.path());
    VodDataBase::resetShared();
    downItem item;
    item.strDownloadID = QStringLiteral("gallery-1");
    item.strURL = QStringLiteral("https://127.0.0.1:9/record.xml");
    item.mDomain = QStringLiteral("127.0.0.1:9");
    VodDataBase::shareMyDdataBase().insertVodItem(item);

    auto* screen = new TLHVPVodController(QVariantMap{});
    screen->view()->setFrame(os::Rect(0, 0, 375, 667));
    screen->view();
    screen->onAddItemResult(1, item);
    os::paths::setDataRoot(previousRoot);
    VodDataBase::resetShared();

    IOfflinePlayerSink* sink = core.Player() ? core.Player()->Sink() : nullptr;
    if (sink) {
        sink->OnInit(0, true, 3725000, nullptr, 0, true);
        sink->OnVideoParam(0, 360, 640, true);
        sink->OnVideoParam(0, 360, 480, false);
        const std::vector<uint8_t> frame = hvvodFrame();
        sink->OnVideo(1456000, frame.data(), uint32_t(frame.size()));
        const QByteArray page = hvvodPage();
        sink->OnPageEx(1450000, reinterpret_cast<const uint8_t*>(page.constData()), uint32_t(page.size()), 800, 600,
                       std::string());
    }
    if (landscape) {
        screen->totationVideoView();
        // Drawn as it is seen with the phone turned: upright.
        screen->view()->setTransform(QTransform());
    } else {
        screen->showVideoToolbar();  // as after a tap
    }
    return gallery::ofController(screen);
}

const bool hvvodPortrait = gallery::add(QStringLiteral("halvic/vod-screen-portrait"), [] { return hvvodScreen(false); });
const bool hvvodLandscape = gallery::add(QStringLiteral("halvic/vod-screen-landscape"), [] { return hvvodScreen(true); });

}  // namespace
