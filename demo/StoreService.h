#pragma once

#include "demo/SchoolServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace demo {

class Accounts;

// The demo school's store: the one coin pack it sells, payments, and the
// signed receipts the school checks before it credits the coins.
//
// Store service (JSON; every request names its client with "X-Store-Client"):
//   GET  /store/products?ids=<id>,<id>  -> {"products":[...],"invalid":[...]}
//   POST /store/payments {"product":..,"quantity":1}
//        -> {"transaction":"<id>","date":<unix s>,"receipt":"<receipt>"}
//        400/404 {"error":{"code":..,"message":..}} (bad body, no client, unknown product)
// A receipt is the whole record of one client: base64url (no padding) of
// {"client":..,"purchases":[{"transaction":..,"product":..,"date":n},...]},
// ".", and the lower-case hex HMAC-SHA256 of those payload bytes under a key
// made at random when the service is made and never given out.
//
// School (mobile API, POST form "receipt-data" = Base64 of the receipt,
// "transaction_id"; the user's token in the "token" header):
//   /mapi_v2/Order/validateIAPReceipt -> true, after crediting 98 coins to the
//   token's account the first time the transaction is validated; the school's
//   error object {"error":{"code":..,"message":..}} for a missing or unknown
//   token, a receipt that does not check out, a transaction the receipt does
//   not hold or one of another product.
//
// Handlers run on the server's threads; the service guards its state.
class StoreService {
public:
    static constexpr const char* kProductId = "com.drovalune.coursess";
    static constexpr int kCoinsPerPack = 98;
    static constexpr const char* kStoreBase = "/store/";
    static constexpr const char* kValidatePath = "/mapi_v2/Order/validateIAPReceipt";
    static constexpr const char* kClientHeader = "X-Store-Client";
    // Codes of the school's error object.
    static constexpr int kErrorNotLoggedIn = 5;
    static constexpr int kErrorBadReceipt = 2101;
    static constexpr int kErrorUnknownTransaction = 2102;
    static constexpr int kErrorWrongProduct = 2103;

    // `accounts` must outlive the service's use by a running server.
    explicit StoreService(Accounts& accounts);
    ~StoreService();
    StoreService(const StoreService&) = delete;
    StoreService& operator=(const StoreService&) = delete;

    // Makes a service and answers the store's and the school's routes with it
    // on `server` (the handlers keep it alive).
    static std::shared_ptr<StoreService> install(SchoolServer& server, Accounts& accounts);

    Reply products(const RecordedRequest& request) const;
    Reply payments(const RecordedRequest& request);
    Reply validateReceipt(const RecordedRequest& request);

    // How many transactions were credited so far.
    size_t creditedCount() const;
    // A receipt of `payload` (JSON text) signed with the store's key: for
    // tests of receipts the store itself never makes.
    std::string receiptFor(const std::string& payload) const;

private:
    struct Purchase {
        std::string transaction;
        std::string product;
        long long date = 0;
    };
    std::string receiptOf(const std::string& client) const;  // caller holds the mutex
    std::string sign(const std::string& payload) const;

    Accounts& accounts_;
    std::vector<unsigned char> key_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Purchase>> purchases_;  // by client
    std::set<std::string> credited_;
    unsigned long long nextTransaction_;
};

}  // namespace demo
