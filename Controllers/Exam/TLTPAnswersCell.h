#pragma once

#include "Controllers/Exam/TLTPRichTextCell.h"

#include "os/ui/ImageView.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class TLHEQuestionData;
class TLTPQuestionData;

// The result summary of one question: the right answer, the user's answer
// and, for an objective question, the verdict image on the left, or, for a
// subjective one, the teacher's comment.
class TLTPAnswersCell : public TLTPRichTextCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("answerCell");

    explicit TLTPAnswersCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                             const QString& reuseIdentifier = kReuseIdentifier);

    // Fills the cell from a testpaper question (its testResult) or a homework
    // or exercise question (its result).
    void questionData(const std::shared_ptr<TLTPQuestionData>& question);
    void questionData(const std::shared_ptr<TLHEQuestionData>& question);

    const std::shared_ptr<TLTPQuestionData>& questionData() const { return m_questionData; }
    const std::shared_ptr<TLHEQuestionData>& heQuestionData() const { return m_heQuestionData; }
    QString type() const { return m_type; }
    QStringList answers() const { return m_answers; }
    QString status() const { return m_status; }
    QStringList questionAnswers() const { return m_questionAnswers; }
    // The verdict image of an objective question; null for a subjective one.
    os::ImageView* verdictImageView() const { return m_verdictImage; }

    // The text's height, and for an objective question at least the
    // verdict picture's with a margin above and below.
    double heightForWidth(double width) const override;
    // The verdict picture on the left, centred in the cell's real height.
    void layoutSubviews() override;

    // The verdict picture's side and left edge, and where the text begins.
    static constexpr double kVerdictSide = 88;
    static constexpr double kVerdictLeft = 15;
    static constexpr double kTextLeft = kVerdictLeft + kVerdictSide + 35;

protected:
    double pictureMargin() const override { return 65; }

private:
    void fill(const QString& teacherSay);

    std::shared_ptr<TLTPQuestionData> m_questionData;
    std::shared_ptr<TLHEQuestionData> m_heQuestionData;
    QString m_type;
    QStringList m_answers;
    QString m_status;
    QStringList m_questionAnswers;
    QPointer<os::ImageView> m_verdictImage;
};
