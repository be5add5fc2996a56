/*
 * Fills a table row with the outcome of one answered question. Both questionData overloads copy
 * their source into the same fields and end in fill, which gets the HTML and the verdict picture's
 * name from TLAnswerForm and hands the HTML to the rich-text base class. Whether m_verdictImage is
 * null then tells heightForWidth and layoutSubviews if room for a picture is needed, so their
 * results hold for the last question filled in.
 */
#include "Controllers/Exam/TLTPAnswersCell.h"

#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLHEContentData.h"
#include "Controllers/Exam/TLTPContentData.h"
#include "Helpers/NSString+Extensions.h"
#include "os/ui/Color.h"

#include <algorithm>

TLTPAnswersCell::TLTPAnswersCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLTPRichTextCell(style, reuseIdentifier) {}

// Drops the other kind of question, so at most one of the two pointers is set. A null question, or
// one without a result, gives empty strings and lists, so nothing of a reused row's previous
// question stays behind.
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
    // Deleting the old picture view also clears the QPointer, which therefore stays null in the
    // subjective branch.
    delete m_verdictImage;
    // The cell is filled before the table gives it its size: the insets do
    // not depend on it, and the picture takes its place in layoutSubviews.
    if (content.subjective) {
        setContentInsets({20, 15, 10, 15});
    } else {
        m_verdictImage = new os::ImageView(os::Rect(kVerdictLeft, 0, kVerdictSide, kVerdictSide));
        m_verdictImage->setContentMode(os::ContentMode::ScaleAspectFit);
        m_verdictImage->setImage(os::Image::named(content.verdictImage));
        contentView()->addSubview(m_verdictImage);
        // The text starts at 15 + 88 + 35 = 138, to the right of the picture.
        setContentInsets({20, kTextLeft, 10, 15});
    }
    setNeedsLayout();
    QString html = content.html;
    const QStringList pictures = NSStringExtensions::imageURLsInHtmlTag(html, false);
    if (!pictures.isEmpty())
        html = TLAnswerForm::absolutePictureAddresses(html, pictures);
    os::RichTextOptions options;
    options.defaultFontSize = 16;
    setHTML(html, options);
}

double TLTPAnswersCell::heightForWidth(double width) const {
    const double text = TLTPRichTextCell::heightForWidth(width);
    // At least 88 + 20 = 108: a text 60 high gives 108, one 150 high gives 150.
    return m_verdictImage ? std::max(text, kVerdictSide + 20) : text;
}

void TLTPAnswersCell::layoutSubviews() {
    TLTPRichTextCell::layoutSubviews();
    if (!m_verdictImage)
        return;
    const double height = contentView()->bounds().height();
    // Shrinks the picture in a cell lower than 88. A height of 108 gives side 88 and top 10; a
    // height of 60 gives side 60 and top 0.
    const double side = std::min(kVerdictSide, height);
    m_verdictImage->setFrame(os::Rect(kVerdictLeft, (height - side) / 2, side, side));
}
