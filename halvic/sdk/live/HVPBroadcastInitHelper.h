#pragma once

#include "halvic/sdk/live/HVPJoinParam.h"

#include <QByteArray>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace hvkit::https {
struct Reply;
}

// The live pre-flight: asks the provider's site (HTTPS, form POSTs) which
// class a room number stands for and logs the user in to it. At most two
// requests: "site/accessInfo" (only without a class id), then "site/loginInfo"
// or "site/loginInfoEnhanced". Exactly one of the two handlers runs once per
// successful start, on the main thread. The object keeps itself alive while
// a request is in flight.
//
// Error codes: 1 transport failure (a certificate that does not verify
// included), 2 room look-up refused (result other than 1, or no JSON),
// 10 mobile joining not allowed; login results 5->4, 2->6, 3->3, 4->5,
// 10->8, anything else but 1 -> 9.
class HVPBroadcastInitHelper : public std::enable_shared_from_this<HVPBroadcastInitHelper> {
public:
    static std::shared_ptr<HVPBroadcastInitHelper> initWithJoinParam(HVPJoinParam joinParam);

    const HVPJoinParam& joinParam() const { return joinParam_; }
    // The site's path word: "webcast" for service type 0, "training" for 1;
    // absent for any other type.
    const std::optional<QString>& service() const { return service_; }

    std::function<void(const QVariantMap& reply)> completionHandler;
    std::function<void(unsigned code)> errorHander;

    // False, sending nothing, without a domain, without both a class id and
    // a room number, or with an unknown service type.
    bool startFetching();
    void fetchBroadcastInitParamWithRoomNumber(const QString& roomNumber);
    void fetchBroadcastInitParamWithWebcastID(const QString& webcastID);

    // The reply body as a dictionary: line breaks, tabs and vertical tabs
    // removed everywhere (also inside strings), then JSON; empty when it is
    // not a JSON object.
    static QVariantMap parseReply(const QByteArray& body);

private:
    explicit HVPBroadcastInitHelper(HVPJoinParam joinParam);
    void accessInfoCompleted(const hvkit::https::Reply& reply);
    void loginCompleted(const hvkit::https::Reply& reply);
    void fail(unsigned code);

    HVPJoinParam joinParam_;
    std::optional<QString> service_;
};
