#pragma once

#include "demo/SchoolServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

// An order as "orders" created it.
struct CreatedOrder {
    std::string id;
    std::string targetType;
    std::string targetId;
    std::string couponCode;  // empty: none
};

// The school's purchase routes on the REST API (the coupon list and the
// discount campaigns are plain fixtures, routes-order.json):
// - POST "/api/order_info" ("targetType", "targetId"): the order
//   information "order/order_info_<type>_<id>.json" with the coupons the
//   order accepts; a target without a file gets the error "商品不存在".
// - POST "/api/orders" ("targetType", "targetId", optional "couponCode"):
//   records the order and answers {"id", "sn", "paymentUrl"}; a form
//   without a target gets the error "参数缺失".
class OrderService {
public:
    static constexpr const char* kOrderInfoPath = "/api/order_info";
    static constexpr const char* kOrdersPath = "/api/orders";
    static constexpr int kNoSuchTargetCode = 4041;
    static constexpr const char* kNoSuchTargetMessage = "商品不存在";
    static constexpr int kMissingFieldCode = 4001;
    static constexpr const char* kMissingFieldMessage = "参数缺失";

    // Answers the routes above on `server` from now on.
    static std::shared_ptr<OrderService> install(SchoolServer& server);

    explicit OrderService(const SchoolServer& server);

    Reply orderInfo(const RecordedRequest& request) const;
    Reply createOrder(const RecordedRequest& request);

    // The orders created so far, oldest first.
    std::vector<CreatedOrder> orders() const;

private:
    const SchoolServer& server_;
    mutable std::mutex mutex_;
    std::vector<CreatedOrder> orders_;
};

}  // namespace demo
