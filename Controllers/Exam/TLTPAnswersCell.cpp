#include "Controllers/Exam/TLTPAnswersCell.h"

#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLHEContentData.h"
#include "Controllers/Exam/TLTPContentData.h"
#include "Helpers/NSString+Extensions.h"
#include "os/ui/Color.h"

TLTPAnswersCell::TLTPAnswersCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLTPRichTextCell(style, reuseIdentifier) {}

void TLTPAnswersCell::questionData(const std::shared_ptr<TLTPQuestionData>& question) {
    m_heQuestionData.reset();
    m_questionData = question;
    const TLTestResultData* result = question ? question->testResult.get() : nullptr;
    m_type = question ? question->type : QString();
    m_questionAnswers = question ? question->answer : QStringList();
    m_answers = result ? result->answer : QStringList();
    m_status = result ? result->status : QString();
    fill(result ? result->teacherSay : QString());
}

void TLTPAnswersCell::questionData(const std::shared_ptr<TLHEQuestionData>& question) {
    m_questionData.reset();
    m_heQuestionData = question;
    const TLHEResultData* result = question ? question->result.get() : nullptr;
    m_type = question ? question->type : QString();
    m_questionAnswers = question ? question->answer : QStringList();
    m_answers = result ? result->answer : QStringList();
    m_status = result ? result->status : QString();
    fill(result ? result->teacherSay : QString());
}

void TLTPAnswersCell::fill(const QString& teacherSay) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    contentView()->setBackgroundColor(os::rgb(246, 246, 246));
    const TLAnswerForm::AnswerCellContent content =
        TLAnswerForm::answerCellContent(m_type, m_answers, m_status, m_questionAnswers, teacherSay);
    delete m_verdictImage;
    const double w = bounds().width();
    const double h = bounds().height();
    if (content.subjective) {
        setContentInsets({20, 15, 10, 15});
    } else {
        m_verdictImage = new os::ImageView(os::Rect(15, 0, 2 * h, 2 * h));
        m_verdictImage->setContentMode(os::ContentMode::ScaleAspectFit);
        m_verdictImage->setImage(os::Image::named(content.verdictImage));
        contentView()->addSubview(m_verdictImage);
        setContentInsets({20, w - 3 * h - 50, 10, 15});
    }
    QString html = content.html;
    const QStringList pictures = NSStringExtensions::imageURLsInHtmlTag(html, false);
    if (!pictures.isEmpty())
        html = TLAnswerForm::absolutePictureAddresses(html, pictures);
    os::RichTextOptions options;
    options.defaultFontSize = 16;
    setHTML(html, options);
}
