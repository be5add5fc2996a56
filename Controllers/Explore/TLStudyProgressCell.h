#pragma once

#include "Models/TLLearnProgressData.h"
#include "os/foundation/Timer.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ProgressView.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <memory>

// The progress card at the top of the plan intro page: how long the user
// may learn, tasks done against the plan's tasks, and how far the learning
// plan says the user should be. The two bars move to their values 0.3
// seconds after the record is set (a timer that ends with the cell); a plan
// without planned progress loses its bar and line for good.
class TLStudyProgressCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLStudyProgressCell");
    static constexpr double kBarDelay = 0.3;

    explicit TLStudyProgressCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = kReuseIdentifier);
    ~TLStudyProgressCell() override;

    const std::shared_ptr<TLLearnProgressData>& learnProgress() const { return m_learnProgress; }
    void setLearnProgress(std::shared_ptr<TLLearnProgressData> learnProgress);

    double myProgressNumber() const { return m_myProgressNumber; }
    double planProgressNumber() const { return m_planProgressNumber; }

    os::View* bgView() const { return m_bgView; }
    os::ProgressView* myProgress() const { return m_myProgress; }
    // Null once a plan without planned progress removed them.
    os::ProgressView* planProgress() const { return m_planProgress; }
    os::Label* myProgressLabel() const { return m_myProgressLabel; }
    os::Label* planProgressLabel() const { return m_planProgressLabel; }
    os::Label* learnValidity() const { return m_learnValidity; }
    os::ImageView* studyProgressBack() const { return m_studyProgressBack; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    std::shared_ptr<TLLearnProgressData> m_learnProgress;
    double m_myProgressNumber = 0;
    double m_planProgressNumber = 0;
    std::shared_ptr<os::Timer> m_barTimer;
    QPointer<os::View> m_bgView;
    QPointer<os::ProgressView> m_myProgress;
    QPointer<os::ProgressView> m_planProgress;
    QPointer<os::Label> m_myProgressLabel;
    QPointer<os::Label> m_planProgressLabel;
    QPointer<os::Label> m_learnValidity;
    QPointer<os::ImageView> m_studyProgressBack;
};
