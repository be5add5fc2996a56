// A school API reply as a hostile server could send it, through the mapping
// every model uses: the reply's JSON (fragments allowed, as the API client
// reads it), the list and record shapes, each field's conversion, key paths,
// nested models and lists; then the mapped record's archive and back.
#include "Models/TLBaseModel.h"
#include "Models/TLListReply.h"
#include "Models/TLPServiceData.h"
#include "Models/TLRecordReply.h"
#include "Models/TLVIPData.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/net/JsonFragment.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>

namespace {

// One field of every kind the models declare, some under key paths.
class FuzzRecord : public TLModel<FuzzRecord> {
public:
    QString plain;
    QString number;
    QString textOnly;
    QString address;
    QUrl link;
    // The plain number and flag members need these starting values: a reply may lack their keys,
    // and isEqual() would otherwise compare unset memory.
    bool flag = false;
    qint64 count = 0;
    quint64 total = 0;
    double price = 0;
    int level = 0;
    QDateTime created;
    QStringList tags;
    QStringList tagText;
    QStringList tagList;
    QJsonArray rawList;
    QJsonObject rawObject;
    QVariantList variants;
    QVariantMap variantMap;
    QJsonValue anything;
    QString nickname;
    std::shared_ptr<TLVIPData> vip;
    // Has the same type as vip but names TLConversion::model(), so one run takes a nested record
    // through both the default and the explicit conversion.
    std::shared_ptr<TLVIPData> vipLenient;
    QList<std::shared_ptr<TLPServiceData>> services;
    // The record contains its own type, so the input decides how deep the mapping goes: "courses"
    // inside "courses" maps another level.
    QList<std::shared_ptr<FuzzRecord>> children;

    // Each entry gives the property's name, then the reply's key where it differs, then a
    // conversion where the type's default is not wanted. A dotted key walks nested objects, so
    // "user.profile.nickname" reads three levels down. For vipLevel, "low" gives 1, "high" gives 2
    // and 0 is the fallback.
    static TLModelSchema buildModelSchema() {
        using S = FuzzRecord;
        return TLSchemaBuilder<S>(QStringLiteral("FuzzRecord"))
            .field<&S::plain>(QStringLiteral("plain"), QStringLiteral("title"))
            .field<&S::number>(QStringLiteral("number"), QStringLiteral("id"), TLConversion::textFromNumberOrText())
            .field<&S::textOnly>(QStringLiteral("textOnly"), QStringLiteral("about"), TLConversion::textOnly())
            .field<&S::address>(QStringLiteral("address"), QStringLiteral("cover"), TLConversion::address())
            .field<&S::link>(QStringLiteral("link"), QStringLiteral("url"))
            .field<&S::flag>(QStringLiteral("flag"), QStringLiteral("isFree"), TLConversion::flag())
            .field<&S::count>(QStringLiteral("count"), QStringLiteral("studentNum"))
            .field<&S::total>(QStringLiteral("total"))
            .field<&S::price>(QStringLiteral("price"))
            .field<&S::level>(QStringLiteral("level"), QStringLiteral("vipLevel"),
                               TLConversion::enumeration({{QStringLiteral("low"), 1}, {QStringLiteral("high"), 2}}, 0))
            .field<&S::created>(QStringLiteral("created"), QStringLiteral("createdTime"))
            .field<&S::tags>(QStringLiteral("tags"))
            .field<&S::tagText>(QStringLiteral("tagText"), QStringLiteral("tagIds"), TLConversion::listFromText())
            .field<&S::tagList>(QStringLiteral("tagList"), QStringLiteral("goals"), TLConversion::listOnly())
            .field<&S::rawList>(QStringLiteral("rawList"), QStringLiteral("items"))
            .field<&S::rawObject>(QStringLiteral("rawObject"), QStringLiteral("paging"))
            .field<&S::variants>(QStringLiteral("variants"), QStringLiteral("resources"))
            .field<&S::variantMap>(QStringLiteral("variantMap"), QStringLiteral("data"))
            .field<&S::anything>(QStringLiteral("anything"), QStringLiteral("error"))
            .field<&S::nickname>(QStringLiteral("nickname"), QStringLiteral("user.profile.nickname"))
            .field<&S::vip>(QStringLiteral("vip"), QStringLiteral("user.vip"))
            .field<&S::vipLenient>(QStringLiteral("vipLenient"), QStringLiteral("teacher"), TLConversion::model())
            .field<&S::services>(QStringLiteral("services"), QStringLiteral("services"))
            .field<&S::children>(QStringLiteral("children"), QStringLiteral("courses"))
            .build();
    }
};

// Takes a mapped model through archive bytes and back to a model. A null model is a normal result
// of a failed mapping and is skipped. The comparison's result is dropped on purpose: it is run to
// read every restored value, not to demand equality.
template <class T>
void archiveAndBack(const std::shared_ptr<T>& model) {
    if (!model)
        return;
    const QByteArray data = os::KeyedArchiver::archivedData(T::archivedValue(model));
    const auto back = T::fromArchivedValue(os::KeyedArchiver::unarchive(data));
    // Unarchiving may give no model, so the result is checked before it is used.
    if (back)
        (void)back->isEqual(*model);
}

}  // namespace

// One input is mapped three ways: as a list, as an optional record and as a record of another
// type. Mapping errors are ordinary outcomes here, so only a crash or a sanitizer report counts as
// a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fuzzer's buffer has no terminating zero, so the size is passed along; QByteArray makes
    // its own copy.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QJsonValue> reply = os::net::parseJSONFragment(bytes);
    // Input that is not JSON ends here, before any mapping.
    if (!reply)
        return 0;
    // The input's length picks the list shape, so that plain replies serve as seeds.
    const auto shape = static_cast<TLListReplyShape>(size % 4);
    // A reply of 10 bytes gets shape 2 (10 % 4), and one more trailing space makes it 11 bytes and
    // shape 3 with the same JSON. Padding a seed thus takes it through all four shapes.
    const auto list = TLMapListReply<FuzzRecord>(*reply, shape, std::nullopt);
    // The list can be absent after an error or present but empty, and first() needs at least one
    // element.
    if (list.models && !list.models->isEmpty())
        archiveAndBack(list.models->first());
    const auto record = TLMapOptionalRecordReply<FuzzRecord>(*reply, std::nullopt);
    archiveAndBack(record.model);
    // The same reply is also read as TLVIPData, so a real model's schema meets JSON that was not
    // shaped for it.
    archiveAndBack(TLMapRecordReply<TLVIPData>(*reply, std::nullopt).model);
    return 0;
}
