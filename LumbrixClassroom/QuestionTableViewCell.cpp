/*
 * Fills a recorded question's cell by handing the model and the fields set by the list to the
 * shared row drawing in its recorded variant. The list has to assign number, heights, expression
 * table and selection first and call setModel last, because setModel is what draws.
 */
#include "LumbrixClassroom/QuestionTableViewCell.h"

#include "LumbrixClassroom/LumbrixMessageText.h"
#include "LumbrixClassroom/QuestionRowDesign.h"

QuestionTableViewCell::QuestionTableViewCell()
    : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier()) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
}

void QuestionTableViewCell::setModel(std::shared_ptr<PlaybackQuestionModel> model) {
    m_model = std::move(model);
    // A null model draws nothing and changes no highlight, although the previous model has already
    // been let go.
    if (!m_model)
        return;
    const QuestionRowDesign::Variant variant = QuestionRowDesign::recorded();
    QuestionRowDesign::Row row;
    row.number = number;
    row.heightArray = heightArray;
    row.answerHeightDict = answerHeightDict;
    row.expressionDict = expressionDict;
    QuestionRowDesign::Question question{m_model->keyValues(), m_model->role,      m_model->content,
                                         m_model->xid,         m_model->hasAnswer(), m_model->answerList()};
    // This adds views without removing earlier ones, so a reused cell must be emptied before
    // setModel.
    QuestionRowDesign::draw(variant, row, question, contentView(), frame().width());
    LumbrixRowDesign::applyHighlight(variant.row, *this, selectedArray, number);
}

QString QuestionTableViewCell::getUserNameAndTimeWith(const QJsonObject& record) {
    return QuestionRowDesign::recorded().nameAndTime(record);
}

void QuestionTableViewCell::getImageRange(const QString& text, QStringList& pieces) {
    LumbrixMessageText::appendPieces(text, pieces);
}

os::View* QuestionTableViewCell::assembleMessageAtIndex(const QString& text) {
    return QuestionRowDesign::assembleMessage(QuestionRowDesign::recorded(), text);
}
