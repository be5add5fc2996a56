#pragma once

#include "Lumbrix/LumbrixSDK.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Control.h"
#include "os/ui/Geometry.h"
#include "os/ui/ScrollView.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class BaseTableViewController;
class LumbrixDownloadManager;
class LumbrixFunctionView;
class LumbrixPlaybackMessageView;
class LumbrixVideoControlView;
class NetworkDetector;
namespace os {
class Button;
class GestureRecognizer;
class View;
}  // namespace os

// The Lumbrix recorded-class screen: created plainly, given the provider's
// access token as its playback id (or a class description with `setRes`)
// before it is pushed. It runs one session of the provider in playback
// mode and drives it through the session's operations and named events:
// the slide area with its title bar, function column and play bar on top,
// a floating camera window, and under the slides four paging tabs (chat,
// questions, chapters, album) fed by notifications, plus the download
// button of the offline list. The screen turns itself between portrait and
// landscape right, puts the slides or the camera full screen and moves out
// of the keyboard's way. Main thread.
class LumbrixPlaybackViewController : public os::ViewController, public os::ScrollViewDelegate {
    Q_OBJECT
public:
    // Tags the screen finds its views by.
    static constexpr int kTabButtonTag = 100;
    static constexpr int kTabPageTag = 300;
    static constexpr int kNetworkLinesTag = 123;
    static constexpr int kModeChangeLabelTag = 222;
    // The tab pages, in page order.
    enum Tab { ChatTab = 0, QuestionTab = 1, ChapterTab = 2, AlbumTab = 3 };

    LumbrixPlaybackViewController();
    ~LumbrixPlaybackViewController() override;

    // Inputs, set before the screen loads.
    void setPlaybackID(const QString& playbackID) { m_playbackID = playbackID; }
    const QString& playbackID() const { return m_playbackID; }
    // The class's description: "data"/"access_token" is the token, its
    // "offlineKey" goes to the session.
    void setRes(const QVariantMap& res) { m_res = res; }
    const std::optional<QVariantMap>& res() const { return m_res; }

    // The session; none without a token.
    LumbrixSDK* lumbrixSDK() const { return m_lumbrixSDK; }
    // Views, each made on first use (frames as the screen opens).
    os::View* pptView();
    os::View* cameraView();
    os::View* desktopShareView() const { return m_desktopShareView; }
    LumbrixPlaybackMessageView* messageView();
    LumbrixFunctionView* functionView();
    LumbrixVideoControlView* videoControlView();
    os::ScrollView* scrollView();
    os::View* shadowView();
    os::View* btnView();
    os::View* selectView();
    // The download button; none once the class is in the download list.
    os::Button* downloadBtn();
    LumbrixDownloadManager& downloadManager();
    NetworkDetector* networkDetector();
    // The tab page at `index` (0 to 3), none before the view loads.
    BaseTableViewController* tabPage(int index) const;

    qint64 tableViewNum() const { return m_tableViewNum; }
    bool isExchanged() const { return m_isExchanged; }
    // The titles of the tabs offered: the album's only while the class has one.
    QStringList& btnNames();
    os::Rect originPPTFrame() const { return m_originPPTFrame; }
    // Slides full screen: the screen's double-tap count is odd.
    bool pptFullScreen() const { return m_doubleTapCount % 2 == 1; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

    // Session and events.
    void getAccessToken();
    void configViewWithAccessToken(const QString& token);
    void createUI();
    void createScrollView();
    void onSomething();
    void SDKError(const os::Notification& notification);
    void onUIApplicationDidEnterBackgroundNotification(const os::Notification& notification);

    // Controls.
    void pptsButtonClicked(os::Control& sender);
    void playBtnClicked(os::Control& sender);
    void btnViewButtonsClicked(os::Control& sender);
    void scrollViewDidScroll(os::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(os::ScrollView* scrollView) override;

    // Offline download.
    void downloadBtnClicked(os::Control& sender);
    void networkAlertShow();

    // Layout.
    void orientationPortrait();
    void orientationLandscape();
    void orientationPortrait(bool portrait);
    void keyBoardDidShow(const os::Notification& notification);
    void keyBoardDidHide(const os::Notification& notification);

    // Gestures.
    void addGesture();
    void pptTapGR(os::GestureRecognizer& recognizer);
    void pptDoubleTapGR(os::GestureRecognizer& recognizer);
    void tap(os::GestureRecognizer& recognizer);
    void pinchGR(os::GestureRecognizer& recognizer);
    void objectDidDragged(os::GestureRecognizer& recognizer);

private:
    // Leaves the screen: dismissed when presented on its own, else popped.
    void leave();
    // The rule of getAccessToken, without its side effects.
    QString accessToken() const;
    void subscribe(const QString& event, void (LumbrixPlaybackViewController::*handler)(const QVariant&));
    void cameraShow(const QVariant&);
    void cameraHide(const QVariant&);
    void liveModeChange(const QVariant& value);
    void playEvent(const QVariant&);
    void vodStart(const QVariant&);
    void vodStop(const QVariant&);
    void liveDuration(const QVariant& value);
    void liveInfo(const QVariant& value);
    void questionsAppend(const QVariant& value);
    void messageAppend(const QVariant& value);
    void chapterList(const QVariant& value);
    void networkChanged(qint64 status);
    // The play button's two states: playing (not selected, "pause") and paused.
    void setPlayButtonPlaying(bool playing);
    void updateControlBar(double position);
    // Tab selection by the scroll view's offset.
    void selectTabForOffset();
    void showToast(const QString& text);
    void appendDownload();
    void startDownload();
    void showNetworkLines();
    void hideCameraClicked(os::Button& button);
    // Every subview of the screen's view moved up by `lift` points.
    void liftSubviews(double lift);
    os::Rect cameraFrameOnScreen() const;

    QString m_playbackID;
    std::optional<QVariantMap> m_res;
    QPointer<LumbrixSDK> m_lumbrixSDK;
    QPointer<os::View> m_pptView;
    QPointer<os::View> m_cameraView;
    QPointer<os::View> m_desktopShareView;
    QPointer<LumbrixPlaybackMessageView> m_messageView;
    QPointer<LumbrixFunctionView> m_functionView;
    QPointer<LumbrixVideoControlView> m_videoControlView;
    QPointer<os::ScrollView> m_scrollView;
    QPointer<os::View> m_shadowView;
    QPointer<os::View> m_btnView;
    QPointer<os::View> m_selectView;
    QPointer<os::Button> m_downloadBtn;
    std::unique_ptr<NetworkDetector> m_networkDetector;
    QList<QPointer<BaseTableViewController>> m_pages;
    qint64 m_tableViewNum = 0;
    bool m_isExchanged = false;
    std::optional<QStringList> m_btnNames;
    os::Rect m_originPPTFrame;
    // Full-screen slides toggle on each double tap of this screen.
    qint64 m_doubleTapCount = 0;
    // The camera window's frame before it went full screen.
    os::Rect m_cameraSavedFrame;
    double m_lastPinchScale = 1;
};
