#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One chapter of a recorded class as the room lists it: the course title,
// the slide page, where it starts (whole seconds into the recording, as
// text), the slide thumbnail's address and the chapter title. The last
// three fields are kept for the list and not mapped.
class ChapterModel : public TLModel<ChapterModel> {
public:
    QString course;
    QString page;
    QString starttime;
    QString thumb;
    QString title;
    bool rotated = false;
    QList<int> selectedArray;
    qint64 number = 0;

    static TLModelSchema buildModelSchema();
    static std::shared_ptr<ChapterModel> modelWithDictionary(const QJsonObject& chapter,
                                                             std::optional<os::Error>* error = nullptr);
    QJsonObject keyValues() const;
};
