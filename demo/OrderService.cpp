/*
 * Serves the purchase routes of the demo school from memory: an order is created, then paid by a
 * second request that names its id. install() puts the routes on the server as handlers which
 * share one service. orderInfo() reads a fixture file and puts the current coin balance into it,
 * createOrder() appends to the order list, and payCenter() finds the order there, checks it and
 * either deducts coins or answers a payment page. The order list, the balance and the two payment
 * switches are shared between requests, so they are read and changed under mutex_.
 */
#include "demo/OrderService.h"

#include "demo/JsonText.h"
#include "demo/PasswordField.h"

#include <QJsonDocument>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

namespace demo {

namespace {

// Names that can only pick a fixture file of the order folder.
bool isPlainName(const std::string& text) {
    // The name becomes part of a file path, so slashes and dots are refused, as are underscores,
    // which separate the parts of the file name. The unsigned char parameter matters: isalnum is
    // undefined for negative char values, which UTF-8 bytes can be.
    return !text.empty() && text.size() <= 32 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// An amount such as "100.00" or "12.5" in cents; nothing for anything else.
std::optional<long long> amountCents(const std::string& text) {
    // Whole digits first, then up to two decimals, in integers throughout so that nothing is
    // rounded. "12.5" gives whole 12, fraction 5 and places 1, so 12 * 100 + 50 = 1250. A sign is
    // no digit, so "-5" is refused and a payment cannot raise the balance.
    long long whole = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Twelve whole digits at most: the largest value, times 100, still fits a long long.
        if (i >= 12)
            return std::nullopt;
        whole = whole * 10 + (text[i] - '0');
    }
    // At least one digit must come before the point: ".5" is refused, while "5." passes as 500.
    if (i == 0)
        return std::nullopt;
    long long fraction = 0;
    int places = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            if (++places > 2)
                return std::nullopt;
            fraction = fraction * 10 + (text[i] - '0');
        }
    }
    // Text left over, such as the "x" of "12x", makes the whole amount invalid.
    if (i != text.size())
        return std::nullopt;
    // One decimal means tenths: the 5 of "12.5" is 50 cents.
    if (places == 1)
        fraction *= 10;
    return whole * 100 + fraction;
}

// The reverse of amountCents(), with two decimals: 5 gives "0.05" and 100000 gives "1000.00".
std::string centsText(long long cents) {
    std::string fraction = std::to_string(cents % 100);
    return std::to_string(cents / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
}

}  // namespace

std::shared_ptr<OrderService> OrderService::install(SchoolServer& server) {
    // The handlers hold the service by shared_ptr, so it lives on when the caller drops the
    // returned pointer. It keeps a reference to the server, which therefore has to outlive its
    // use.
    auto service = std::make_shared<OrderService>(server);
    server.setHandler("POST", kOrderInfoPath, [service](const RecordedRequest& r) { return service->orderInfo(r); });
    server.setHandler("POST", kOrdersPath, [service](const RecordedRequest& r) { return service->createOrder(r); });
    server.setHandler("POST", kPayCenterPath, [service](const RecordedRequest& r) { return service->payCenter(r); });
    server.setHandler("GET", kPaySuccessShowPath, [](const RecordedRequest&) {
        Reply reply = Reply::json(200, "<!DOCTYPE html><html><body><p>支付成功</p></body></html>");
        reply.contentType = "text/html; charset=utf-8";
        return reply;
    });
    return service;
}

OrderService::OrderService(const SchoolServer& server) : server_(server) {}

Reply OrderService::orderInfo(const RecordedRequest& request) const {
    const std::string type = request.formValue("targetType");
    const std::string id = request.formValue("targetId");
    // Both names are checked before they reach the path. A refused name gets the same error as a
    // target without a file.
    if (!isPlainName(type) || !isPlainName(id))
        return Reply::error(kNoSuchTargetCode, kNoSuchTargetMessage);
    std::ifstream file(server_.fixturesDir() + "/order/order_info_" + type + "_" + id + ".json", std::ios::binary);
    if (!file)
        return Reply::error(kNoSuchTargetCode, kNoSuchTargetMessage);
    std::ostringstream body;
    body << file.rdbuf();
    // A file that does not parse as a JSON object yields an empty object here, and the reply is
    // then "{}".
    QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(body.str())).object();
    if (info.contains("account")) {
        // toObject() returns a copy, so the changed account has to be inserted again to reach the
        // reply.
        QJsonObject account = info.value("account").toObject();
        // The file is read before this lock; the balance alone needs it.
        std::lock_guard lock(mutex_);
        account.insert("cash", QString::fromStdString(centsText(coinBalanceCents_)));
        info.insert("account", account);
    }
    return Reply::json(200, compactJson(info));
}

Reply OrderService::createOrder(const RecordedRequest& request) {
    CreatedOrder order;
    order.targetType = request.formValue("targetType");
    order.targetId = request.formValue("targetId");
    order.couponCode = request.formValue("couponCode");
    order.coinPayAmount = request.formValue("coinPayAmount");
    order.payPassword = request.formValue("payPassword");
    order.token = request.header("X-Auth-Token");
    // The required fields are checked before an order is recorded, so a refused form uses up no
    // id.
    if (order.targetType.empty() || order.targetId.empty())
        return Reply::error(kMissingFieldCode, kMissingFieldMessage);
    std::lock_guard lock(mutex_);
    // Ids count from 1 in order of creation. Orders are not removed, so the list size plus one is
    // unused; taking the size and appending under one lock keeps two requests from getting the
    // same id.
    order.id = std::to_string(orders_.size() + 1);
    orders_.push_back(order);
    // The id is padded with zeros to eight digits after the prefix: id "1" gives "202700000001".
    // min() keeps the subtraction from wrapping when an id is longer than eight digits.
    const std::string sn = "2027" + std::string(8 - std::min<size_t>(8, order.id.size()), '0') + order.id;
    return Reply::json(200, compactJson(QJsonObject{{"id", QString::fromStdString(order.id)}, {"sn", QString::fromStdString(sn)}, {"paymentUrl", ""}}));
}

Reply OrderService::payCenter(const RecordedRequest& request) {
    const std::string orderId = request.formValue("orderId");
    const std::string payment = request.formValue("payment");
    // Held to the end: `order` points into orders_, where an append could move the elements, and
    // the balance check and the deduction must be one step.
    std::lock_guard lock(mutex_);
    auto order = std::find_if(orders_.begin(), orders_.end(), [&](const CreatedOrder& o) { return o.id == orderId; });
    // A paid order is answered like an unknown one, so it cannot be charged twice.
    if (order == orders_.end() || order->paid)
        return Reply::error(kNoSuchOrderCode, kNoSuchOrderMessage);
    const QString id = QString::fromStdString(order->id);
    if (payment == "coin") {
        if (!coinEnabled_)
            return Reply::error(kPayMethodClosedCode, kPayMethodClosedMessage);
        // A field that cannot be deciphered comes back as nothing, which differs from the expected
        // password and so gets the same error as a wrong one.
        if (decryptPasswordField(order->payPassword, kPayPasswordKey) != std::optional<std::string>(kPayPassword))
            return Reply::error(kPayPasswordWrongCode, kPayPasswordWrongMessage);
        const std::optional<long long> amount = amountCents(order->coinPayAmount);
        // An empty or malformed amount ends here too. With 100000 cents left, "100.00" passes as
        // 10000 and leaves 90000; the exact balance may be spent.
        if (!amount || *amount > coinBalanceCents_)
            return Reply::error(kNotEnoughCoinCode, kNotEnoughCoinMessage);
        // Nothing is changed before this point, so an order refused by a check above can be paid
        // by a later request.
        coinBalanceCents_ -= *amount;
        order->paid = true;
        return Reply::json(200, compactJson(QJsonObject{{"id", id}, {"status", "paid"}}));
    }
    if (payment == "alipay") {
        if (!alipayEnabled_)
            return Reply::error(kPayMethodClosedCode, kPayMethodClosedMessage);
        // This way leaves the order unpaid: the reply carries a page whose links lead on.
        // baseUrl() ends in a slash, so the path is appended without one.
        const std::string html =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>收银台</title></head>"
            "<body style=\"font-family:sans-serif;padding:24px\"><h3>订单 " + order->id + "</h3>"
            "<p><a id=\"pay\" href=\"objc://alipayCallback\">确认支付</a></p>"
            "<p><a id=\"done\" href=\"" + server_.baseUrl() + "pay/center/success/show\">已完成支付</a></p>"
            "</body></html>";
        return Reply::json(200, compactJson(QJsonObject{
                                    {"id", id}, {"status", "created"}, {"paymentHtml", QString::fromStdString(html)}}));
    }
    // A payment name that is neither of the two is answered like a way switched off.
    return Reply::error(kPayMethodClosedCode, kPayMethodClosedMessage);
}

long long OrderService::coinBalanceCents() const {
    std::lock_guard lock(mutex_);
    return coinBalanceCents_;
}

void OrderService::setCoinBalanceCents(long long cents) {
    std::lock_guard lock(mutex_);
    coinBalanceCents_ = cents;
}

// Another name than these two changes nothing.
void OrderService::setPaymentEnabled(const std::string& payment, bool enabled) {
    std::lock_guard lock(mutex_);
    if (payment == "coin")
        coinEnabled_ = enabled;
    else if (payment == "alipay")
        alipayEnabled_ = enabled;
}

std::vector<CreatedOrder> OrderService::orders() const {
    std::lock_guard lock(mutex_);
    return orders_;
}

}  // namespace demo
