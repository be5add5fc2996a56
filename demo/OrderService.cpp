#include "demo/OrderService.h"

#include "demo/JsonText.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace demo {

namespace {

// Names that can only pick a fixture file of the order folder.
bool isPlainName(const std::string& text) {
    return !text.empty() && text.size() <= 32 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

std::shared_ptr<OrderService> OrderService::install(SchoolServer& server) {
    auto service = std::make_shared<OrderService>(server);
    server.setHandler("POST", kOrderInfoPath, [service](const RecordedRequest& r) { return service->orderInfo(r); });
    server.setHandler("POST", kOrdersPath, [service](const RecordedRequest& r) { return service->createOrder(r); });
    return service;
}

OrderService::OrderService(const SchoolServer& server) : server_(server) {}

Reply OrderService::orderInfo(const RecordedRequest& request) const {
    const std::string type = request.formValue("targetType");
    const std::string id = request.formValue("targetId");
    if (!isPlainName(type) || !isPlainName(id))
        return Reply::error(kNoSuchTargetCode, kNoSuchTargetMessage);
    std::ifstream file(server_.fixturesDir() + "/order/order_info_" + type + "_" + id + ".json", std::ios::binary);
    if (!file)
        return Reply::error(kNoSuchTargetCode, kNoSuchTargetMessage);
    std::ostringstream body;
    body << file.rdbuf();
    return Reply::json(200, body.str());
}

Reply OrderService::createOrder(const RecordedRequest& request) {
    CreatedOrder order;
    order.targetType = request.formValue("targetType");
    order.targetId = request.formValue("targetId");
    order.couponCode = request.formValue("couponCode");
    if (order.targetType.empty() || order.targetId.empty())
        return Reply::error(kMissingFieldCode, kMissingFieldMessage);
    std::lock_guard lock(mutex_);
    order.id = std::to_string(orders_.size() + 1);
    orders_.push_back(order);
    const std::string sn = "2027" + std::string(8 - std::min<size_t>(8, order.id.size()), '0') + order.id;
    return Reply::json(200, compactJson(QJsonObject{{"id", QString::fromStdString(order.id)}, {"sn", QString::fromStdString(sn)}, {"paymentUrl", ""}}));
}

std::vector<CreatedOrder> OrderService::orders() const {
    std::lock_guard lock(mutex_);
    return orders_;
}

}  // namespace demo
