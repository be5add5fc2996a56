/*
 * Shows one video with its controls and carries an address from request to playback.
 * playVideoWithUrl clears the old player, starts the media server, turns the address into the
 * served one and hands it to the background playlist rewrite; the result goes to startPlayer, or
 * its error to showError. The player's signals then drive refreshControls, which derives the
 * button, times and slider from the player's current state. m_request ties the asynchronous steps
 * together: a result whose number is no longer current is ignored.
 */
#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"

#include "Controllers/Explore/Lesson/TLM3U8Restructuring.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLNetAPIClient.h"
#include "os/media/MediaPlayerView.h"
#include "os/net/LocalFileServer.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Slider.h"

#include <cmath>

namespace {

constexpr double kBarHeight = 44;
constexpr double kTimeWidth = 56;

const QString kPlayTitle = QStringLiteral("播放");
const QString kPauseTitle = QStringLiteral("暂停");

// What a person can act on. The player's and the network's own descriptions
// are technical, in English and name internal addresses: only the log keeps
// which error it was.
QString userTextOf(const os::Error& error) {
    // The domain is tested before the code because codes are numbered per domain and the same
    // number may mean different things in two of them. A player code not listed still gets a
    // general text.
    if (error.domain() == os::kMediaPlayerErrorDomain) {
        switch (error.code()) {
        case os::MediaPlayerErrorStartFailed: return QStringLiteral("播放器无法启动");
        case os::MediaPlayerErrorUnsupportedAddress: return QStringLiteral("视频地址无效");
        case os::MediaPlayerErrorLoadFailed: return QStringLiteral("视频无法打开，请检查网络后重试");
        case os::MediaPlayerErrorPartMissing: return QStringLiteral("视频片段无法读取，请检查网络后重试");
        case os::MediaPlayerErrorPlaybackFailed: return QStringLiteral("视频播放中断，请重试");
        case os::MediaPlayerErrorInvalidRate: return QStringLiteral("不支持该播放速度");
        default: return QStringLiteral("视频播放失败");
        }
    }
    if (error.domain() == os::kURLErrorDomain)
        return TLConnectionFailedText();
    if (error.domain() == os::net::LocalFileServer::kErrorDomain)
        return QStringLiteral("本地视频服务无法启动，请稍后重试");
    // The playlist rewriting speaks the app's own words.
    return error.localizedDescription();
}

}  // namespace

TLVideoPlayerView::TLVideoPlayerView(const os::Rect& frame) : TLVideoPlayerView(frame, Style()) {}

// Builds the controls once; their frames are left to layoutSubviews.
TLVideoPlayerView::TLVideoPlayerView(const os::Rect& frame, const Style& style) : os::View(frame), m_style(style) {
    setBackgroundColor(Qt::black);

    m_topBar = new os::View();
    m_topBar->setBackgroundColor(m_style.barColor);
    addSubview(m_topBar);
    m_backButton = new os::Button();
    m_backButton->setTitle(QStringLiteral("返回"));
    m_backButton->setTitleColor(Qt::white);
    m_backButton->addTarget(
        [this](os::Control&) {
            // The action is looked up at the tap, so setBackAction may be called or changed after
            // construction, and a tap without one does nothing.
            if (m_backAction)
                m_backAction();
        },
        os::ControlEventTouchUpInside);
    m_topBar->addSubview(m_backButton);
    m_titleLabel = new os::Label();
    m_titleLabel->setTextColor(Qt::white);
    m_titleLabel->setTextAlignment(os::TextAlignment::Center);
    m_topBar->addSubview(m_titleLabel);

    m_bottomBar = new os::View();
    m_bottomBar->setBackgroundColor(m_style.barColor);
    addSubview(m_bottomBar);
    m_playButton = new os::Button();
    m_playButton->setTitleColor(Qt::white);
    m_playButton->addTarget([this](os::Control&) { togglePlayback(); }, os::ControlEventTouchUpInside);
    m_bottomBar->addSubview(m_playButton);
    m_currentTimeLabel = new os::Label();
    m_totalTimeLabel = new os::Label();
    for (os::Label* label : {m_currentTimeLabel, m_totalTimeLabel}) {
        label->setTextColor(Qt::white);
        label->setTextAlignment(os::TextAlignment::Center);
        m_bottomBar->addSubview(label);
    }
    m_slider = new os::Slider();
    // The change is reported when the drag ends rather than during it, so one drag causes one seek
    // instead of a stream of them.
    m_slider->setContinuous(false);
    m_slider->setMinimumTrackTintColor(m_style.tintColor);
    m_slider->addTarget([this](os::Control&) { seekToSlider(); }, os::ControlEventValueChanged);
    m_bottomBar->addSubview(m_slider);

    m_errorLabel = new os::Label();
    m_errorLabel->setTextColor(Qt::white);
    m_errorLabel->setTextAlignment(os::TextAlignment::Center);
    m_errorLabel->setNumberOfLines(0);
    m_errorLabel->setHidden(true);
    addSubview(m_errorLabel);

    // Has to come after the controls are made, since it writes to the button, both time labels and
    // the slider without null checks. It gives them their state for no player: play title, button
    // and slider disabled, times at "00:00".
    refreshControls();
}

// Also raises m_request and releases the player while the subviews it touches still exist.
TLVideoPlayerView::~TLVideoPlayerView() { shutdownPlayer(); }

void TLVideoPlayerView::playVideoWithUrl(const QString& url) {
    shutdownPlayer();
    clearError();
    // shutdownPlayer has already raised the number once, so a request made at 4 runs as 6. A
    // rewrite begun under 4 then finds 6 and is dropped.
    const quint64 request = ++m_request;
    m_requestedUrl = url;
    // Stays empty if the server fails to start, so servedUrl() never reports the address of an
    // earlier request.
    m_servedUrl.clear();
    // The server is started for a plain media address too, before servedAddress is asked, because
    // the port is known only once it runs.
    if (std::optional<os::Error> error = TLDownloadTasks::shareTasks()->startHttpServer()) {
        showError(*error);
        return;
    }
    // A cached lesson's address is the media server's as stored: the player
    // gets the port the server got and its secret.
    m_servedUrl = TLDownloadTasks::servedAddress(url);
    // The rewrite can outlast the view, so the callback holds a guarded pointer and tests it
    // before reading m_request.
    QPointer<TLVideoPlayerView> self(this);
    TLM3U8Restructuring::restructureInBackground(m_servedUrl, [self, request](TLM3U8Restructuring::Result result) {
        if (!self || request != self->m_request)
            return;
        if (result.error) {
            self->showError(*result.error);
            return;
        }
        self->startPlayer(result.address);
    });
}

void TLVideoPlayerView::startPlayer(const QString& address) {
    m_player = os::makeMediaPlayer();
    os::MediaPlayer* player = m_player.get();
    os::MediaPlayerView* video = player->view();
    // Index 0 puts the picture behind the bars and the error label, which were added in the
    // constructor.
    insertSubview(video, 0);
    video->setFrame(bounds());
    // The signals are connected before load() so that a change or failure reported during loading
    // is not missed. They use this view as context, which is what lets shutdownPlayer cut them all
    // with one disconnect.
    connect(player, &os::MediaPlayer::playbackStateChanged, this, [this] { refreshControls(); });
    connect(player, &os::MediaPlayer::loadStateChanged, this, [this] { refreshControls(); });
    connect(player, &os::MediaPlayer::positionChanged, this, [this] { refreshControls(); });
    connect(player, &os::MediaPlayer::durationChanged, this, [this] { refreshControls(); });
    connect(player, &os::MediaPlayer::failed, this, [this](const os::Error& error) { showError(error); });
    player->load(address);
    player->play();
    refreshControls();
    emit playerStarted();
}

void TLVideoPlayerView::shutdownPlayer() {
    // Raised before the early return, so that a rewrite still running is cancelled even though
    // there is no player to stop.
    ++m_request;
    if (!m_player)
        return;
    // Taking the player out of the member first means that anything called during the teardown
    // sees no player, not one half stopped.
    std::unique_ptr<os::MediaPlayer> player = std::move(m_player);
    // Disconnecting before stop() keeps the signals of stopping from refreshing the controls or
    // showing an error for a player on its way out.
    player->disconnect(this);
    player->stop();
    // The video view comes from the player, so it leaves the view tree before the player is
    // destroyed.
    if (os::MediaPlayerView* video = player->view())
        video->removeFromSuperview();
    // The player is destroyed before the server stops below, so nothing here is still reading from
    // it.
    player.reset();
    refreshControls();
    TLDownloadTasks::shareTasks()->stopHttpServer();
}

void TLVideoPlayerView::play() {
    if (m_player)
        m_player->play();
}

void TLVideoPlayerView::pause() {
    if (m_player)
        m_player->pause();
}

// Visibility decides, not the label's text: a hidden label reports no error.
QString TLVideoPlayerView::errorText() const { return m_errorLabel->isHidden() ? QString() : m_errorLabel->text(); }

void TLVideoPlayerView::setTitle(const QString& title) { m_titleLabel->setText(title); }

QString TLVideoPlayerView::title() const { return m_titleLabel->text(); }

// Cuts fractions off, and shows NaN, infinite and negative values as zero. For 3725.9 whole is
// 3725: 1 hour, 62 % 60 = 2 minutes and 5 seconds, giving "1:02:05". For 59.9 it is "00:59".
QString TLVideoPlayerView::timeText(double seconds) {
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const qint64 hours = whole / 3600;
    const QString minutesSeconds =
        QStringLiteral("%1:%2").arg(whole / 60 % 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:").arg(hours) + minutesSeconds : minutesSeconds;
}

void TLVideoPlayerView::layoutSubviews() {
    const os::Rect b = bounds();
    const double w = b.size.width;
    const double h = b.size.height;
    // The video view is not resized by the bars' layout, so it is fitted here on each pass;
    // startPlayer sets only its first frame.
    if (m_player)
        m_player->view()->setFrame(b);
    m_topBar->setFrame(os::Rect(0, 0, w, kBarHeight));
    m_backButton->setFrame(os::Rect(0, 0, kBarHeight + 16, kBarHeight));
    // Leaves the back button's 60 points free on both sides, so the title is centred on the whole
    // bar.
    m_titleLabel->setFrame(os::Rect(kBarHeight + 16, 0, std::max(0.0, w - 2 * (kBarHeight + 16)), kBarHeight));
    m_bottomBar->setFrame(os::Rect(0, h - kBarHeight, w, kBarHeight));
    m_playButton->setFrame(os::Rect(0, 0, kBarHeight + 8, kBarHeight));
    m_currentTimeLabel->setFrame(os::Rect(kBarHeight + 8, 0, kTimeWidth, kBarHeight));
    m_totalTimeLabel->setFrame(os::Rect(w - kTimeWidth - 8, 0, kTimeWidth, kBarHeight));
    const double sliderX = kBarHeight + 8 + kTimeWidth;
    // Fills what the fixed parts leave. At a width of 320 it starts at 44 + 8 + 56 = 108 and is
    // 320 - 108 - 56 - 8 = 148 wide, ending at 256 where the total time begins. The max keeps a
    // very narrow view from giving a negative width.
    m_slider->setFrame(os::Rect(sliderX, 0, std::max(0.0, w - sliderX - kTimeWidth - 8), kBarHeight));
    m_errorLabel->setFrame(os::Rect(16, kBarHeight, std::max(0.0, w - 32), std::max(0.0, h - 2 * kBarHeight)));
}

// Only shows the error; a player that exists is neither stopped nor released. The label is filled
// and visible before errorShown goes out, so a listener already reads the same text from
// errorText().
void TLVideoPlayerView::showError(const os::Error& error) {
    qWarning("lesson player: %s error %d", qPrintable(error.domain()), error.code());
    const QString text = userTextOf(error);
    m_errorLabel->setText(text);
    m_errorLabel->setHidden(false);
    bringSubviewToFront(m_errorLabel);
    refreshControls();
    emit errorShown(text);
}

void TLVideoPlayerView::clearError() {
    m_errorLabel->setText(QString());
    m_errorLabel->setHidden(true);
}

void TLVideoPlayerView::refreshControls() {
    const bool playing = m_player && m_player->isPlaying();
    m_playButton->setTitle(playing ? kPauseTitle : kPlayTitle);
    m_playButton->setEnabled(m_player != nullptr);
    const double position = m_player ? m_player->position() : 0;
    const double duration = m_player ? m_player->duration() : 0;
    m_currentTimeLabel->setText(timeText(position));
    m_totalTimeLabel->setText(timeText(duration));
    // A duration of 0 means there is no player or the length is not known, so there is nothing to
    // seek in.
    m_slider->setEnabled(duration > 0);
    // While a finger holds the thumb, position updates must not pull it away. Otherwise the value
    // is the played fraction: 30 of 120 seconds gives 0.25, and the clamp holds a position past
    // the end at 1.
    if (!m_slider->tracking())
        m_slider->setValue(duration > 0 ? std::clamp(position / duration, 0.0, 1.0) : 0);
}

void TLVideoPlayerView::togglePlayback() {
    if (!m_player)
        return;
    // The play state is read from the player at the tap, not from the button's title.
    if (m_player->isPlaying()) {
        m_player->pause();
    } else if (m_player->playbackState() == os::MediaPlaybackState::Ended) {
        // An ended medium plays again from the start.
        m_player->load(m_player->address());
        m_player->play();
    } else {
        m_player->play();
    }
}

void TLVideoPlayerView::seekToSlider() {
    // The reverse of the fraction in refreshControls: 0.25 of 120 seconds seeks to 30. Without a
    // known duration the product would be meaningless, so nothing happens.
    if (m_player && m_player->duration() > 0)
        m_player->seek(m_slider->value() * m_player->duration());
}

// Alpha 204 of 255 makes these bars 80 percent opaque, against 60 percent for the default style's
// 153.
V9TLVideoPlayerView::V9TLVideoPlayerView(const os::Rect& frame)
    : TLVideoPlayerView(frame, Style{QColor(0x33, 0x33, 0x33, 204), QColor(0x1c, 0xa0, 0xe6)}) {}
