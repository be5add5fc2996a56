/*
 * Decodes a segment's script tag in stages, filling in one more field at each, so the fields of an
 * early return show how far the tag could be read.
 */
#include "httpmetadata.h"

#include <cstdint>

#include "amf.h"
#include "datapackage.h"
#include "flashstream.h"
#include "resultcode.h"
#include "rtmppdu.h"

SegmentMetaData ReadSegmentMetaData(const std::string& inBody)
{
    SegmentMetaData out;
    // Three bytes are the end code, so a 4-byte body leaves 1 to decode; a shorter one would leave
    // nothing or wrap the unsigned subtraction.
    if (inBody.size() < 4)
        return out;
    // The script data's end code goes; the rest is a name and its values.
    const uint32_t length = static_cast<uint32_t>(inBody.size() - 3);
    CDataPackage package(length, inBody.data(), 1, length);
    CFlashStream stream(&package, false);
    CRtmpNotify notify;
    if (notify.Decode(stream) != RV_OK)
        return out;
    out.decoded = true;
    out.paramCount = notify.GetParamNum();
    if (out.paramCount == 0)
        return out;
    const CAmfType* first = notify.GetParam(0);
    const CAmfPropertyList* members = nullptr;
    if (const auto* array = dynamic_cast<const CAmfECMAArray*>(first))
        members = array;
    else if (const auto* object = dynamic_cast<const CAmfSimpleObject*>(first))
        members = object;
    if (!members)
        return out;
    out.memberCount = members->GetPropertyCount();
    if (out.memberCount == 0)
        return out;
    // front() needs a non-empty list, which the count test above ensures. Other value types leave
    // xml unset while decoded stays true.
    const CAmfType* value = members->GetProperties().front()->GetValue();
    if (!value || (value->GetType() != AMF_STRING && value->GetType() != AMF_LONG_STRING))
        return out;
    out.xml = static_cast<const CAmfString*>(value)->GetString();
    return out;
}
