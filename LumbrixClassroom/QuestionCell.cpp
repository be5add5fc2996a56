/*
 * A thin table cell that hands the live question row to QuestionRowDesign. setModel() gathers the
 * list's measurements and the model's values into two plain structs and has them drawn into the
 * content view; the static helpers use the same live variant.
 */
#include "LumbrixClassroom/QuestionCell.h"

#include "LumbrixClassroom/LumbrixMessageText.h"
#include "LumbrixClassroom/QuestionRowDesign.h"

QuestionCell::QuestionCell() : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier()) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
}

void QuestionCell::setModel(std::shared_ptr<QuestionModel> model) {
    m_model = std::move(model);
    // A null model is stored but draws nothing.
    if (!m_model)
        return;
    QuestionRowDesign::Row row;
    row.number = number;
    row.heightArray = heightArray;
    row.answerHeightDict = answerHeightDict;
    row.xid = xid;
    // The whole dictionary goes along because the name-and-time function takes a record, not
    // single fields.
    QuestionRowDesign::Question question{m_model->keyValues(), m_model->role,      m_model->content,
                                         m_model->xid,         m_model->hasAnswer(), m_model->answerList()};
    QuestionRowDesign::draw(QuestionRowDesign::live(), row, question, contentView(), frame().width());
}

QString QuestionCell::getUserNameAndTimeWith(const QJsonObject& record) {
    return QuestionRowDesign::live().nameAndTime(record);
}

void QuestionCell::getImageRange(const QString& text, QStringList& pieces) {
    LumbrixMessageText::appendPieces(text, pieces);
}

os::View* QuestionCell::assembleMessageAtIndex(const QString& text) {
    return QuestionRowDesign::assembleMessage(QuestionRowDesign::live(), text);
}
