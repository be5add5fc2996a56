/*
 * Builds an RTMP command from plain argument values and sends it in the same call. Each argument
 * becomes its own heap-allocated AMF value, pushed in list order, and all of them are released
 * when the function returns.
 */
#include "rtmpcommand.h"

#include <memory>
#include <vector>

#include "amf.h"
#include "resultcode.h"
#include "rtmpclisession.h"
#include "rtmppdu.h"

namespace {

// Marker 6, written like null.
class CAmfUndefined : public CAmfType {
public:
    CAmfUndefined() : CAmfType(AMF_UNDEFINED) {}
    int Encode(CFlashStream& aStream) const override { return EncodeType(aStream); }
    uint32_t GetLength() const override { return 1; }
    int Decode(CFlashStream&) override { return RV_OK; }
};

std::unique_ptr<CAmfType> MakeValue(const RtmpArg& inArg)
{
    switch (inArg.kind) {
    case RtmpArg::Kind::kNull:
        return std::make_unique<CAmfNull>();
    case RtmpArg::Kind::kUndefined:
        return std::make_unique<CAmfUndefined>();
    case RtmpArg::Kind::kNumber:
        return std::make_unique<CAmfNumber>(inArg.number);
    case RtmpArg::Kind::kString:
        return std::make_unique<CAmfString>(inArg.text);
    case RtmpArg::Kind::kBoolean:
        // RtmpArg has no bool field: Boolean(true) arrives as 1.0 and Boolean(false) as 0.0.
        return std::make_unique<CAmfBoolean>(inArg.number != 0);
    }
    return std::make_unique<CAmfNull>();
}

}  // namespace

int SendRtmpCommand(IUCRtmpCliSession* ioSession, const std::string& inName, uint32_t inTransactionId, RtmpForm inForm,
                    std::initializer_list<RtmpArg> inArgs)
{
    if (!ioSession)
        return RV_ERROR_FAILURE;
    // The command borrows its values: they live until it has been sent.
    std::vector<std::unique_ptr<CAmfType>> values;
    // Declared after the values, so it is destroyed before them and its borrowed pointers never
    // dangle.
    CRtmpInvoke invoke(inName, inTransactionId, inForm == RtmpForm::kAmf0);
    for (const RtmpArg& arg : inArgs) {
        // When the vector grows it moves the owning pointers, not the values, so those already
        // pushed stay valid.
        values.push_back(MakeValue(arg));
        invoke.PushArg(values.back().get());
    }
    return ioSession->SendPdu(&invoke);
}
