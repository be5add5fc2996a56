#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/ui/ImageView.h"
#include "os/ui/ViewController.h"

#include <QPointer>

#include <memory>

namespace os {
class MediaPlayer;
}

// A photo or video message full screen: a video plays over and over, a
// photo fills the screen (its remote picture loads over the placeholder).
class QVDisplayMediaViewController : public os::ViewController {
    Q_OBJECT
public:
    explicit QVDisplayMediaViewController(QObject* owner = nullptr);
    ~QVDisplayMediaViewController() override;

    std::shared_ptr<QVMessageModel> message() const { return m_message; }
    void setMessage(std::shared_ptr<QVMessageModel> message);

    // Made on first use, the size of the controller's view.
    os::MediaPlayer* moviePlayerController();
    os::ImageView* photoImageView();

    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<QVMessageModel> m_message;
    std::unique_ptr<os::MediaPlayer> m_moviePlayerController;
    QPointer<os::ImageView> m_photoImageView;
};
