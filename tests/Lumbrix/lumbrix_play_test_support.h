#pragma once

#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixWebView.h"
#include "demo/live/RoomStream.h"
#include "demo/live/RtmpLiveSource.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MpvMediaPlayer.h"
#include "tests/Lumbrix/lumbrix_web_test_support.h"
#include "tests/support/Programs.h"

#include <QDir>
#include <QTemporaryDir>
#include <clocale>
#include <memory>

namespace lumbrixtest {

// The one RTMP class stream of the program (nginx-rtmp fed by ffmpeg),
// stopped with the program; none without nginx's RTMP module.
inline demo::RoomStream* roomStream() {
    static const std::unique_ptr<demo::RoomStream> stream(demo::RtmpLiveSource::Available() ? new demo::RoomStream()
                                                                                             : nullptr);
    return stream.get();
}

// Clips made once per program by ffmpeg (160x120 camera pictures of 2 s
// and 3 s, a 320x180 desktop picture of 2 s, H.264/AAC), served by the
// provider under its media base.
class PlayClips {
public:
    // Made on first use; the folder goes with the program.
    static PlayClips& shared() {
        static PlayClips clips;
        return clips;
    }
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString folder() const { return dir_.path(); }

private:
    PlayClips() {
        make("cam2.mp4", 2, "160x120");
        make("cam3.mp4", 3, "160x120");
        make("desk2.mp4", 2, "320x180");
    }
    void make(const QString& name, int seconds, const QString& size) {
        if (!error_.isEmpty())
            return;
        const QString duration = QString::number(seconds);
        const tltest::ProgramOutput out = tltest::runProgram(
            "ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=10:duration=" + duration,
                       "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration, "-c:v", "libx264", "-preset",
                       "ultrafast", "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac", "-shortest", "-movflags", "+faststart",
                       dir_.filePath(name)});
        if (out.exitCode != 0)
            error_ = "ffmpeg " + name + ": " + QString::fromUtf8(out.err);
    }
    QTemporaryDir dir_;
    QString error_;
};

// A driver test: the provider's page in a web view of the driver, libmpv
// with null outputs, the manual clock, the provider's media. The app's
// events are recorded as "NAME DATA" lines.
class PlayTest : public LumbrixWebViewTest {
protected:
    void SetUp() override {
        LumbrixWebViewTest::SetUp();
        ASSERT_TRUE(PlayClips::shared().ok()) << PlayClips::shared().error().toStdString();
        provider().setMediaFolder(PlayClips::shared().folder().toStdString());
        std::setlocale(LC_NUMERIC, "C");
        camera_ = std::make_unique<os::View>(os::Rect{0, 0, 320, 240});
        desktop_ = std::make_unique<os::View>(os::Rect{0, 0, 400, 300});
    }
    void TearDown() override {
        tltest::drainEvents();
        camera_.reset();
        desktop_.reset();
        LumbrixWebViewTest::TearDown();
    }

    static QString media(const QString& name) { return QString::fromStdString(provider().mediaBase()) + "/media/" + name; }

    // Waits until the driver's page answered its verification.
    bool pageReady(LumbrixWebView* view) {
        view_ = view;
        bool verified = false;
        const QMetaObject::Connection c =
            QObject::connect(view, &LumbrixWebView::verified, view, [&verified](bool) { verified = true; });
        const bool ok = tltest::waitUntil([&] { return verified; }, 20000);
        QObject::disconnect(c);
        return ok;
    }
    void record(LumbrixWebView* view, const QStringList& names) {
        for (const QString& name : names)
            view->on(name, [this, name](const QJsonValue& data) {
                events_ << name + " " + (data.isUndefined() ? QString("-") : compact(data));
            });
    }
    int count(const QString& line) const { return int(events_.count(line)); }
    // The page's script calls named `name`, their first argument as text.
    QStringList pageScripts(const std::string& token, const QString& name) const {
        QStringList found;
        for (const std::string& call : provider().pageCalls(token)) {
            const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(call)).object();
            if (object.value("name") == name)
                found << compact(object.value("args").toArray().at(0));
        }
        return found;
    }
    // Ticks the manual clock on by `seconds` in steps of 0.5 s.
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            clock_.advanceSeconds(0.5);
    }
    static bool playing(LumbrixPlayer* player) {
        const os::MediaPlayer* movie = player->existingPlayer();
        return movie && movie->playbackState() == os::MediaPlaybackState::Playing && player->playStatus() == 1;
    }

    tltest::ManualClockScope clock_;
    os::MpvMediaPlayerFactory mpv_{os::MpvOutputs{"null", "null"}};
    os::MediaPlayerFactoryOverride real_{mpv_};
    std::unique_ptr<os::View> camera_;
    std::unique_ptr<os::View> desktop_;
    QStringList events_;
};

}  // namespace lumbrixtest
