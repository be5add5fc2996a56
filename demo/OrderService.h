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
    std::string coinPayAmount;  // the coin way's amount, empty for cash
    std::string payPassword;    // as sent: enciphered
    std::string token;          // the request's "X-Auth-Token"
    bool paid = false;
};

// The school's purchase routes on the REST API (the coupon list and the
// discount campaigns are plain fixtures, routes-order.json):
// - POST "/api/order_info" ("targetType", "targetId"): the order
//   information "order/order_info_<type>_<id>.json" with the coupons the
//   order accepts; a target without a file gets the error "商品不存在".
// - POST "/api/orders" ("targetType", "targetId", optional "couponCode"):
//   records the order and answers {"id", "sn", "paymentUrl"}; a form
//   without a target gets the error "参数缺失".
// - POST "/api/pay_center" ("orderId", "targetType", "payment"): pays an
//   order. "coin" checks the order's "payPassword" (XXTEA under
//   kPayPasswordKey, Base64; error 2002) and the coin balance (error 2008),
//   deducts the order's "coinPayAmount" and answers {"id", "status":"paid"};
//   "alipay" answers {"id", "status":"created", "paymentHtml"}: a page with
//   a link "objc://alipayCallback" (id "pay") and a link to
//   "/pay/center/success/show" (id "done"). A way switched off gets 2007.
// - GET "/pay/center/success/show": a short page.
// The order information of a target with an "account" shows the coin
// balance left (one account per service, kStartCoinBalanceCents at first).
class OrderService {
public:
    static constexpr const char* kOrderInfoPath = "/api/order_info";
    static constexpr const char* kOrdersPath = "/api/orders";
    static constexpr int kNoSuchTargetCode = 4041;
    static constexpr const char* kNoSuchTargetMessage = "商品不存在";
    static constexpr int kMissingFieldCode = 4001;
    static constexpr const char* kMissingFieldMessage = "参数缺失";
    static constexpr const char* kPayCenterPath = "/api/pay_center";
    static constexpr const char* kPaySuccessShowPath = "/pay/center/success/show";
    // The demo account's pay password and the key the app enciphers it with.
    static constexpr const char* kPayPassword = "583904";
    static constexpr const char* kPayPasswordKey = "Tolvane";
    static constexpr int kPayPasswordWrongCode = 2002;
    static constexpr const char* kPayPasswordWrongMessage = "支付密码错误";
    static constexpr int kPayMethodClosedCode = 2007;
    static constexpr const char* kPayMethodClosedMessage = "支付方式未开启, 请先开启";
    static constexpr int kNotEnoughCoinCode = 2008;
    static constexpr const char* kNotEnoughCoinMessage = "余额不足";
    static constexpr int kNoSuchOrderCode = 4042;
    static constexpr const char* kNoSuchOrderMessage = "订单不存在";
    static constexpr long long kStartCoinBalanceCents = 100000;  // 1000.00

    // Answers the routes above on `server` from now on.
    static std::shared_ptr<OrderService> install(SchoolServer& server);

    explicit OrderService(const SchoolServer& server);

    Reply orderInfo(const RecordedRequest& request) const;
    Reply createOrder(const RecordedRequest& request);
    Reply payCenter(const RecordedRequest& request);

    // The coin balance in cents, and its replacement.
    long long coinBalanceCents() const;
    void setCoinBalanceCents(long long cents);
    // Switches a way ("coin", "alipay") on or off (both start on).
    void setPaymentEnabled(const std::string& payment, bool enabled);

    // The orders created so far, oldest first.
    std::vector<CreatedOrder> orders() const;

private:
    const SchoolServer& server_;
    mutable std::mutex mutex_;
    std::vector<CreatedOrder> orders_;
    long long coinBalanceCents_ = kStartCoinBalanceCents;
    bool coinEnabled_ = true;
    bool alipayEnabled_ = true;
};

}  // namespace demo
