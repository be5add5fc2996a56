/*
 * Maps a live question between JSON and a typed model using only the shared question fields, so a
 * field added to addQuestionFields() needs a member of the same name here.
 */
#include "LumbrixClassroom/QuestionModel.h"

#include "LumbrixClassroom/LumbrixKeyValues.h"
#include "LumbrixClassroom/QuestionFields.h"

TLModelSchema QuestionModel::buildModelSchema() {
    TLSchemaBuilder<QuestionModel> builder(QStringLiteral("QuestionModel"));
    return addQuestionFields(builder).build();
}

std::shared_ptr<QuestionModel> QuestionModel::modelWithDictionary(const QJsonObject& record,
                                                                  std::optional<os::Error>* error) {
    return modelFromJSON(record, error);
}

QJsonObject QuestionModel::keyValues() const { return lumbrixKeyValues(*this); }
