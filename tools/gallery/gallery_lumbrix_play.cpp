// The Lumbrix player's pictures from real frames: a 16:9 camera picture in
// a square camera view, and a desktop picture fitted into its backdrop.
#include "tools/gallery/Gallery.h"

#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/Paths.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/ui/Color.h"
#include "os/ui/View.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

const QString kLumbrixPlayClass = QStringLiteral("gallery-class");

// A data root of the gallery's own whose class folder holds the clips,
// made once by ffmpeg: "camera.mp4" (16:9) and "desktop.mp4" (16:10).
QString lumbrixPlayRoot() {
    // Static, so both clips last until the program ends and the folder is then removed.
    static QTemporaryDir root;
    // Runs once, on the first call. A failure is remembered too: later calls return an empty path
    // without trying again.
    static const bool made = [] {
        const QString folder = root.filePath(QStringLiteral("clips"));
        QDir().mkpath(folder);
        const auto make = [&](const QString& name, const QString& source) {
            QProcess ffmpeg;
            ffmpeg.setStandardInputFile(QProcess::nullDevice());
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", QDir(folder).filePath(name)});
            // False if ffmpeg cannot be started, takes longer than 60 seconds or exits with an
            // error.
            return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
        };
        // 320x180 is 16:9 and 320x200 is 16:10. The second clip is not tried if the first fails.
        return make("camera.mp4", "testsrc2=size=320x180:rate=10:duration=1") &&
               make("desktop.mp4", "smptebars=size=320x200:rate=10:duration=1");
    }();
    return made ? root.path() : QString();
}

// Plays `clip` of the class folder into `root` through the SDK's player on
// the gallery's data root, until its first frame is drawn.
LumbrixPlayer* lumbrixPlayFirstFrame(os::View* root, const QString& clip, const std::function<void(LumbrixPlayer&)>& setUp) {
    const QString dataRoot = lumbrixPlayRoot();
    // Leaves before any shared setting is changed. The entries ignore the returned pointer, so
    // without clips they still give their plain canvas.
    if (dataRoot.isEmpty())
        return nullptr;
    // The data root and playback id are shared by the process, so both are saved here and put back
    // at the end.
    const QString previousRoot = os::paths::dataRoot();
    const QString previousID = LumbrixTools::shareTools().playbackID;
    os::paths::setDataRoot(dataRoot);
    LumbrixTools::shareTools().playbackID = kLumbrixPlayClass;
    // Worked out after the switch above, so that it is based on the gallery's own data root.
    const QString classFolder =
        LumbrixTools::stringWithDirectory(LumbrixShareData::share().cachePath()) + QLatin1Char('/') + kLumbrixPlayClass;
    QDir().mkpath(classFolder);
    // An existing file is not overwritten; the copy then fails and the earlier one is used.
    QFile::copy(QDir(dataRoot).filePath("clips/" + clip), QDir(classFolder).filePath(clip));

    // Pictures only: nothing is heard while the gallery renders.
    os::MpvMediaPlayerFactory mpv(os::MpvOutputs{QStringLiteral("libmpv"), QStringLiteral("null")});
    // In force until the function returns. It is declared after the factory it refers to, so it is
    // destroyed first.
    os::MediaPlayerFactoryOverride silent(mpv);
    auto* player = new LumbrixPlayer(root, {{QStringLiteral("LumbrixIsPlayback"), true}});
    // The canvas becomes the owner, so the player lives on after this function and goes with the
    // canvas.
    player->setParent(root);
    // The entry's settings go in before playback starts.
    setUp(*player);
    player->audioStart(QDir(classFolder).filePath(clip));
    const QDeadlineTimer deadline(20000);
    // Three things must hold: the media player exists, its view has a frame, and the picture size
    // is known.
    const auto drawn = [player] {
        os::MediaPlayer* movie = player->existingPlayer();
        return movie && !movie->view()->frameImage().isNull() && !movie->naturalSize().isEmpty();
    };
    // Keeps the event loop turning while it waits, since frames arrive through it. After 20
    // seconds it gives up and the picture is taken as it stands.
    while (!drawn() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Stops the clip near its first frame, so the picture does not move on before it is taken.
    if (os::MediaPlayer* movie = player->existingPlayer())
        movie->pause();
    QCoreApplication::processEvents();

    os::paths::setDataRoot(previousRoot);
    LumbrixTools::shareTools().playbackID = previousID;
    return player;
}

const bool lumbrixPlayCamera = gallery::add(QStringLiteral("lumbrix-play/camera-16x9-in-square"), [] {
    os::View* root = gallery::canvas(300, 300);
    root->setBackgroundColor(os::black());
    lumbrixPlayFirstFrame(root, QStringLiteral("camera.mp4"), [](LumbrixPlayer& player) {
        // The same 16:9 shape as the clip, while the canvas is square.
        player.config({{QStringLiteral("cameraWidth"), 16}, {QStringLiteral("cameraHeight"), 9}});
    });
    return gallery::of(root);
});

const bool lumbrixPlayDesktop = gallery::add(QStringLiteral("lumbrix-play/desktop-in-backdrop"), [] {
    os::View* root = gallery::canvas(320, 240);
    auto* backdrop = new os::View;
    backdrop->setBackgroundColor(os::black());
    root->addSubview(backdrop);
    lumbrixPlayFirstFrame(root, QStringLiteral("desktop.mp4"), [backdrop](LumbrixPlayer& player) {
        // The 16:10 clip and the 320 by 240 canvas differ in shape, so the picture has to be
        // fitted. Backdrop and mode are both set before playback.
        player.setBackView(backdrop);
        player.setLiveMode(2);
    });
    return gallery::of(root);
});

}  // namespace
