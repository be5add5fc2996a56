#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/text/DataDetector.h"
#include "os/ui/TextView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

// A read-only text view that marks what its detector finds in the text:
// links underlined in the tint colour, open through os::UrlOpener on a tap;
// phone numbers and dates underlined only.
class QVDataDetectingTextView : public os::TextView {
    Q_OBJECT
public:
    explicit QVDataDetectingTextView(const os::Rect& frame = {});

    os::DataDetector::Types dataDetectorTypes() const { return m_detector.types(); }
    void setDataDetectorTypes(os::DataDetector::Types types);
    // Sets the text and marks what is detected in it.
    void setDetectedText(const QString& text);
    // The marks of the current text.
    const QList<os::DataDetector::Match>& detectedMatches() const { return m_matches; }
    // The mark under a point of the view, if any.
    std::optional<os::DataDetector::Match> matchAt(os::Point point) const;

    void touchesEnded(const std::vector<os::Touch>& touches) override;

private:
    void markMatches();

    os::DataDetector m_detector;
    QList<os::DataDetector::Match> m_matches;
};

// The text of one message, full screen.
class QVDisplayTextViewController : public os::ViewController {
    Q_OBJECT
public:
    explicit QVDisplayTextViewController(QObject* owner = nullptr);
    ~QVDisplayTextViewController() override;

    std::shared_ptr<QVMessageModel> message() const { return m_message; }
    // Stores the record and shows its text.
    void setMessage(std::shared_ptr<QVMessageModel> message);
    // Made on first use, the size of the controller's view.
    QVDataDetectingTextView* displayTextView();

    void viewDidLoad() override;

private:
    std::shared_ptr<QVMessageModel> m_message;
    QPointer<QVDataDetectingTextView> m_displayTextView;
};
