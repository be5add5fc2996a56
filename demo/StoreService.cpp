/*
 * Sells a single product and turns signed receipts into coins. A payment appends a transaction to
 * the client's record and returns the whole record as a signed receipt; validation takes such a
 * receipt back, recomputes the signature, looks up the transaction and credits the token's account
 * once per transaction. The signing key is fixed at construction, so signing needs no lock, while
 * the purchases, the credited transactions and the id counter are used under the mutex.
 */
#include "demo/StoreService.h"

#include "demo/Accounts.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cctype>
#include <ctime>
#include <stdexcept>

namespace demo {

namespace {

constexpr size_t kKeyBytes = 32;

// Whatever is not an object goes through toArray(), so a scalar would come out as "[]"; the
// callers here pass only objects.
std::string compact(const QJsonValue& value) {
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
}

// {"error":{"code":n,"message":"..."}}
std::string errorBody(int code, const char* message) {
    return compact(QJsonObject{{"error", QJsonObject{{"code", code}, {"message", QString::fromUtf8(message)}}}});
}

// The store answers its errors with the HTTP status; the school's mobile API
// answers them in a 200 reply, as the app's API client reads them.
Reply storeError(int status, const char* message) { return Reply::json(status, errorBody(status, message)); }
Reply schoolError(int code, const char* message) { return Reply::json(200, errorBody(code, message)); }

QJsonObject productJson() {
    return QJsonObject{{"id", StoreService::kProductId},
                       {"title", QStringLiteral("98 虚拟货币")},
                       {"description", QStringLiteral("充值98个虚拟货币")},
                       {"price", "6.00"},
                       {"currency", "CNY"}};
}

// Accepts exactly 32 characters, digits or the letters a to f. The casts are needed because the
// cctype functions are undefined for negative char values, which the bytes of non-ASCII text can
// be.
bool isClientId(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The high half of a byte comes first, so 0x3f gives "3f".
std::string lowerHex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0xf];
    }
    return hex;
}

// The URL-safe alphabet has no '.', so the dot between payload and signature cannot occur inside
// the encoded payload.
const auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

}  // namespace

StoreService::StoreService(Accounts& accounts)
    : accounts_(accounts), key_(kKeyBytes), nextTransaction_(1000000000000001ULL) {
    // Each service draws its own key, so a receipt signed by one instance fails validation in
    // another. Construction fails rather than go on with a key that was not filled at random.
    if (RAND_bytes(key_.data(), int(key_.size())) != 1) throw std::runtime_error("no random bytes for the store's key");
}

// A plain memset just before the memory is freed may be optimised away; OPENSSL_cleanse is not.
StoreService::~StoreService() { OPENSSL_cleanse(key_.data(), key_.size()); }

std::shared_ptr<StoreService> StoreService::install(SchoolServer& server, Accounts& accounts) {
    auto service = std::make_shared<StoreService>(accounts);
    const std::string base = kStoreBase;
    server.setHandler("GET", base + "products", [service](const RecordedRequest& r) { return service->products(r); });
    server.setHandler("POST", base + "payments", [service](const RecordedRequest& r) { return service->payments(r); });
    server.setHandler("POST", kValidatePath, [service](const RecordedRequest& r) { return service->validateReceipt(r); });
    return service;
}

Reply StoreService::products(const RecordedRequest& request) const {
    QJsonArray products;
    QJsonArray invalid;
    const QString ids = QString::fromStdString(request.queryValue("ids"));
    // Empty parts are dropped, so "a,,b" asks for two ids, and an empty "ids" gives two empty
    // lists with status 200. An id given twice is answered twice.
    for (const QString& id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (id == QLatin1String(kProductId))
            products.append(productJson());
        else
            invalid.append(id);
    }
    return Reply::json(200, compact(QJsonObject{{"products", products}, {"invalid", invalid}}));
}

Reply StoreService::payments(const RecordedRequest& request) {
    const std::string client = request.header(kClientHeader);
    if (!isClientId(client)) return storeError(400, "the request names no store client");
    QJsonParseError parseError{};
    const QJsonDocument body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &parseError);
    if (parseError.error != QJsonParseError::NoError || !body.isObject())
        return storeError(400, "the payment is not a JSON object");
    const QJsonObject payment = body.object();
    const QJsonValue quantity = payment.value("quantity");
    // The quantity may be absent. toInt() gives 0 for a number that is not a whole int, so 1.5 is
    // refused because 1.5 != 0, and so is a number beyond the int range.
    if (!payment.value("product").isString() ||
        (!quantity.isUndefined() && (!quantity.isDouble() || quantity.toDouble() < 1 ||
                                     quantity.toDouble() != double(quantity.toInt()))))
        return storeError(400, "the payment needs a product and a whole quantity of at least 1");
    if (payment.value("product").toString() != QLatin1String(kProductId))
        return storeError(404, "the store does not sell this product");

    // One lock covers taking the id, storing the purchase and building the receipt, because
    // receiptOf() reads purchases_ without locking and the receipt has to include this purchase.
    std::lock_guard lock(mutex_);
    Purchase purchase{std::to_string(nextTransaction_++), kProductId, static_cast<long long>(std::time(nullptr))};
    purchases_[client].push_back(purchase);
    return Reply::json(200, compact(QJsonObject{{"transaction", QString::fromStdString(purchase.transaction)},
                                                {"date", purchase.date},
                                                {"receipt", QString::fromStdString(receiptOf(client))}}));
}

// at() throws for a client without purchases, so payments() stores the purchase before it calls
// this. As the record only grows, a client's later receipt also holds its earlier transactions.
std::string StoreService::receiptOf(const std::string& client) const {
    QJsonArray purchases;
    for (const Purchase& p : purchases_.at(client)) {
        purchases.append(QJsonObject{{"transaction", QString::fromStdString(p.transaction)},
                                     {"product", QString::fromStdString(p.product)},
                                     {"date", p.date}});
    }
    const std::string payload =
        compact(QJsonObject{{"client", QString::fromStdString(client)}, {"purchases", purchases}});
    return receiptFor(payload);
}

std::string StoreService::receiptFor(const std::string& payload) const {
    // The signature covers the raw payload bytes, not their Base64 text, so validation has to
    // decode the payload before it can check it.
    return QByteArray::fromStdString(payload).toBase64(kBase64Url).toStdString() + "." + sign(payload);
}

// SHA-256 yields 32 bytes, so the result is 64 hex characters.
std::string StoreService::sign(const std::string& payload) const {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key_.data(), int(key_.size()), reinterpret_cast<const unsigned char*>(payload.data()),
         payload.size(), mac, &size);
    return lowerHex(mac, size);
}

Reply StoreService::validateReceipt(const RecordedRequest& request) {
    const std::string token = request.header("token");
    if (!accounts_.findByToken(token)) return schoolError(kErrorNotLoggedIn, "用户未登录");

    // Base64 of the receipt text "<payload>.<signature>".
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(request.formValue("receipt-data")),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // A decoding error becomes an empty receipt, which the next check rejects along with a text
    // that has no dot.
    const std::string receipt = decoded ? decoded.decoded.toStdString() : std::string();
    const size_t dot = receipt.rfind('.');
    if (receipt.empty() || dot == std::string::npos) return schoolError(kErrorBadReceipt, "收据无效");
    const std::string encodedPayload = receipt.substr(0, dot);
    const std::string signature = receipt.substr(dot + 1);
    const auto payload = QByteArray::fromBase64Encoding(QByteArray::fromStdString(encodedPayload),
                                                        kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload) return schoolError(kErrorBadReceipt, "收据无效");
    // The payload is not parsed as JSON until its signature matches. The sizes are compared first
    // because CRYPTO_memcmp reads the same number of bytes from both sides.
    const std::string expected = sign(payload.decoded.toStdString());
    if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
        return schoolError(kErrorBadReceipt, "收据无效");

    const QJsonDocument document = QJsonDocument::fromJson(*payload);
    const QString transaction = QString::fromStdString(request.formValue("transaction_id"));
    const QJsonObject* found = nullptr;
    QJsonObject match;
    for (const QJsonValue& p : document.object().value("purchases").toArray()) {
        // The test for an empty id matters: toString() of a missing "transaction" is empty too and
        // would otherwise match a request without "transaction_id".
        if (!transaction.isEmpty() && p.toObject().value("transaction").toString() == transaction) {
            match = p.toObject();
            found = &match;
        }
    }
    if (!found) return schoolError(kErrorUnknownTransaction, "收据中没有这笔交易");
    if (found->value("product").toString() != QLatin1String(kProductId))
        return schoolError(kErrorWrongProduct, "这笔交易不是虚拟货币充值");

    std::lock_guard lock(mutex_);
    // insert() reports false for a transaction already credited; that skips the credit and still
    // answers true, so a client can repeat a request whose reply was lost. Marking and crediting
    // share one lock so that two simultaneous requests cannot both credit. When crediting fails
    // the mark is taken back, or a later attempt would answer true without adding coins.
    if (credited_.insert(transaction.toStdString()).second && !accounts_.creditCoins(token, kCoinsPerPack)) {
        credited_.erase(transaction.toStdString());
        return schoolError(kErrorNotLoggedIn, "用户未登录");
    }
    return Reply::json(200, "true");
}

size_t StoreService::creditedCount() const {
    std::lock_guard lock(mutex_);
    return credited_.size();
}

}  // namespace demo
