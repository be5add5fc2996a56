/*
 * Carries a message's sender or receiver between JSON, archive and record. Since all its fields
 * are texts, one table serves reading, writing, copying and archiving, and the archive form is
 * simply the dictionary.
 */
#include "TolvaneIM/TLMBTarget.h"

#include "TolvaneIM/TLIMRecordValues.h"

using namespace tl_im_values;

namespace {
// Pairs each JSON key with its member. A field added to the class needs a row here, or it is
// neither read, written nor copied.
const TextField<TLMBTarget> kMBTargetTextFields[] = {
    {QStringLiteral("id"), &TLMBTarget::uId},
    {QStringLiteral("type"), &TLMBTarget::type},
    {QStringLiteral("nickname"), &TLMBTarget::nickName},
    {QStringLiteral("image"), &TLMBTarget::image},
};
}  // namespace

const QString TLMBTarget::kArchiveClassName = QStringLiteral("TLMBTarget");

std::shared_ptr<TLMBTarget> TLMBTarget::modelObjectWithDictionary(const QJsonValue& dictionary) {
    if (!dictionary.isObject())
        return nullptr;
    auto target = std::make_shared<TLMBTarget>();
    readTextFields(*target, dictionary.toObject(), kMBTargetTextFields);
    return target;
}

QJsonObject TLMBTarget::dictionaryRepresentation() const {
    QJsonObject dictionary;
    putTextFields(dictionary, *this, kMBTargetTextFields);
    return dictionary;
}

std::shared_ptr<TLMBTarget> TLMBTarget::copy() const {
    auto copied = std::make_shared<TLMBTarget>();
    copyTextFields(*copied, *this, kMBTargetTextFields);
    return copied;
}

QJsonObject TLMBTarget::encodeWithCoder() const { return dictionaryRepresentation(); }

bool TLMBTarget::decodeWithCoder(const QJsonObject& fields, int) {
    decodeTextFields(*this, fields, kMBTargetTextFields);
    // Nothing to report: a target has no value besides its texts that could fail to decode.
    return true;
}
