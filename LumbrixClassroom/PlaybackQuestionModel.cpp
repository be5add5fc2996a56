/*
 * Maps a recorded question between JSON and a typed model, adding two fields of its own to the set
 * it shares with the live question.
 */
#include "LumbrixClassroom/PlaybackQuestionModel.h"

#include "LumbrixClassroom/LumbrixKeyValues.h"
#include "LumbrixClassroom/QuestionFields.h"

TLModelSchema PlaybackQuestionModel::buildModelSchema() {
    using S = PlaybackQuestionModel;
    // Needs a name because addQuestionFields() takes a non-const reference, which a temporary
    // cannot bind to.
    TLSchemaBuilder<S> builder(QStringLiteral("PlaybackQuestionModel"));
    return addQuestionFields(builder)
        .field<&S::expressionDict>(QStringLiteral("expressionDict"))
        .field<&S::heightArray>(QStringLiteral("heightArray"))
        .build();
}

std::shared_ptr<PlaybackQuestionModel> PlaybackQuestionModel::modelWithDictionary(const QJsonObject& record,
                                                                                  std::optional<os::Error>* error) {
    return modelFromJSON(record, error);
}

QJsonObject PlaybackQuestionModel::keyValues() const { return lumbrixKeyValues(*this); }
