#pragma once

#include "TolvaneIM/TLIMRecordValues.h"
#include "os/foundation/KeyedArchiver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// What every IM record shares: the once-only archive registration, the
// reading rule behind objectOrNilForKey and the indented JSON description.
// `Record` names its archive class in `kArchiveClassName` and gives
// `dictionaryRepresentation()`; a record whose archive holds other records
// registers their classes in its own `registerNestedArchiveClasses()`.
template <class Record>
class TLIMRecord : public os::Archivable {
public:
    // The shared reading rule (numbers become their decimal text). A record
    // that reads differently declares its own.
    static QJsonValue objectOrNilForKey(const QString& key, const QJsonObject& dictionary) {
        return tl_im_values::objectOrNilForKey(key, dictionary);
    }

    // Indented JSON text of the dictionary representation.
    QString description() const {
        return tl_im_values::jsonText(static_cast<const Record&>(*this).dictionaryRepresentation(),
                                      QJsonDocument::Indented);
    }

    QString archiveClassName() const override { return Record::kArchiveClassName; }

    // Makes the class known to os::KeyedArchiver (done by every constructor).
    static void registerArchiveClass() {
        static const bool registered = [] {
            os::KeyedArchiver::registerClass(Record::kArchiveClassName, [] { return std::make_shared<Record>(); });
            Record::registerNestedArchiveClasses();
            return true;
        }();
        (void)registered;
    }

    // Nothing nested by default.
    static void registerNestedArchiveClasses() {}

protected:
    TLIMRecord() { registerArchiveClass(); }
};
