// The demo school's store and its receipt check, over HTTP as the app meets them.
#include "demo/Accounts.h"
#include "demo/StoreService.h"
#include "tests/support/DemoServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

namespace {

using demo::Accounts;
using demo::StoreService;

// Two ids in the form the store accepts, 32 lower-case hex digits; an id such as "XYZ" is turned
// away with 400 further down. They differ so that a test can tell one client's receipt from
// another's.
const std::string kClient = "0123456789abcdef0123456789abcdef";
const std::string kOtherClient = "fedcba9876543210fedcba9876543210";

// A body that does not parse is recorded as a failure, with the body in the message, but the test
// goes on with an empty object. Lookups in it then give empty strings, zeros and empty arrays, so
// the checks after it fail too instead of crashing.
QJsonObject objectOf(const std::string& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body;
    return doc.object();
}

// The JSON payload of a receipt "<base64url payload>.<hex signature>".
QJsonObject payloadOf(const std::string& receipt) {
    // With no dot, find gives npos and the substr below takes the whole text, so the failure is
    // recorded and decoding still runs on something.
    const size_t dot = receipt.find('.');
    EXPECT_NE(dot, std::string::npos) << receipt;
    // Without AbortOnBase64DecodingErrors Qt skips characters outside the alphabet, and a payload
    // in the wrong alphabet could still seem to decode. With it the result tests false.
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(receipt.substr(0, dot)),
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_TRUE(bool(decoded)) << receipt;
    return QJsonDocument::fromJson(decoded.decoded).object();
}

// Ordinary base64 with padding, unlike the base64url inside the receipt. validate() wraps the
// whole receipt, dot and signature included, so its payload travels encoded twice.
std::string base64(const std::string& text) { return QByteArray::fromStdString(text).toBase64().toStdString(); }

// GoogleTest builds a new fixture for each test, so payments and credits made in one test do not
// count in the next.
class StoreServiceTest : public ::testing::Test {
protected:
    // The server has to be declared first: members are initialised in declaration order, and both
    // the store reference and the client's port are taken from it.
    tltest::DemoServer server;
    StoreService& store = server.installStore();
    httplib::Client client{"127.0.0.1", server.port()};

    // Five seconds without an answer end a request with an empty result, which the tests report as
    // a failure instead of hanging.
    void SetUp() override { client.set_read_timeout(5, 0); }

    // A payment of the coin pack by `clientId`: {"transaction", "date", "receipt"}.
    QJsonObject pay(const std::string& clientId = kClient) {
        auto result = client.Post("/store/payments", {{StoreService::kClientHeader, clientId}},
                                  R"({"product":"com.drovalune.coursess","quantity":1})", "application/json");
        EXPECT_TRUE(result);
        // EXPECT_TRUE does not leave the function, so this return keeps the lines below from
        // reading a reply that never came.
        if (!result) return {};
        EXPECT_EQ(result->status, 200) << result->body;
        return objectOf(result->body);
    }

    // Order/validateIAPReceipt with the receipt text, the transaction and the token (none when empty).
    std::string validate(const std::string& receipt, const std::string& transaction, const std::string& token) {
        httplib::Headers headers;
        // An empty token sends no header at all, which is how the "no token" case differs from the
        // one with an unknown token.
        if (!token.empty()) headers.emplace("token", token);
        auto result = client.Post(StoreService::kValidatePath, headers,
                                  httplib::Params{{"receipt-data", base64(receipt)}, {"transaction_id", transaction}});
        EXPECT_TRUE(result);
        if (!result) return {};
        // Refusals are expected to come with status 200 as well. The outcome is in the body, the
        // bare text "true" or an error object, so the body is returned unparsed.
        EXPECT_EQ(result->status, 200);
        return result->body;
    }

    // The token must belong to an account, because the result of the lookup is dereferenced at
    // once. The balance is read from the server's accounts directly and not over HTTP.
    int coins(const char* token) { return server.accounts().coinsOf(server.accounts().findByToken(token)->id); }
};

TEST_F(StoreServiceTest, ProductsListTheCoinPackAndTheIdsTheStoreDoesNotSell) {
    // The comma separates two ids. The plus sign is written as %2B because a bare "+" in a query
    // reads as a space; the reply must name the id decoded, as "com.example+other".
    auto result = client.Get("/store/products?ids=com.drovalune.coursess,com.example%2Bother",
                             {{StoreService::kClientHeader, kClient}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const QJsonObject reply = objectOf(result->body);
    const QJsonArray products = reply.value("products").toArray();
    // An ASSERT, since products[0] is read next and needs the entry to be there.
    ASSERT_EQ(products.size(), 1);
    const QJsonObject product = products[0].toObject();
    EXPECT_EQ(product.value("id").toString(), "com.drovalune.coursess");
    EXPECT_EQ(product.value("title").toString(), QStringLiteral("98 虚拟货币"));
    EXPECT_EQ(product.value("description").toString(), QStringLiteral("充值98个虚拟货币"));
    // The price is text with two decimals. A JSON number 6 would make toString() return an empty
    // string and fail here.
    EXPECT_EQ(product.value("price").toString(), "6.00");
    EXPECT_EQ(product.value("currency").toString(), "CNY");
    EXPECT_EQ(reply.value("invalid").toArray(), QJsonArray{"com.example+other"});
}

TEST_F(StoreServiceTest, APaymentAnswersItsTransactionAndTheClientsWholeReceipt) {
    const QJsonObject first = pay();
    // Another client pays between the two payments of kClient, so a receipt that simply listed the
    // latest payments would hold the wrong ones.
    const QJsonObject other = pay(kOtherClient);
    const QJsonObject second = pay();
    const QString firstId = first.value("transaction").toString();
    const QString secondId = second.value("transaction").toString();
    EXPECT_FALSE(firstId.isEmpty());
    EXPECT_NE(firstId, secondId);
    EXPECT_NE(other.value("transaction").toString(), firstId);
    bool decimal = false;
    // The flag turns true only if the whole text is a base-10 number that fits 64 bits, so letters
    // or an empty id fail.
    secondId.toULongLong(&decimal);
    EXPECT_TRUE(decimal) << secondId.toStdString();
    // In seconds since 1970, 1.6e9 falls in September 2020. A missing date reads as 0 and fails.
    EXPECT_GT(second.value("date").toDouble(), 1.6e9);

    const std::string receipt = second.value("receipt").toString().toStdString();
    const std::string signature = receipt.substr(receipt.find('.') + 1);
    // 64 hex digits make 32 bytes. The next check also turns away upper-case digits.
    EXPECT_EQ(signature.size(), 64u);
    EXPECT_EQ(signature.find_first_not_of("0123456789abcdef"), std::string::npos) << signature;
    const QJsonObject payload = payloadOf(receipt);
    EXPECT_EQ(payload.value("client").toString().toStdString(), kClient);
    const QJsonArray purchases = payload.value("purchases").toArray();
    ASSERT_EQ(purchases.size(), 2);
    // Purchases are listed oldest first, and the second payment's receipt repeats the first.
    EXPECT_EQ(purchases[0].toObject().value("transaction").toString(), firstId);
    EXPECT_EQ(purchases[1].toObject().value("transaction").toString(), secondId);
    for (const QJsonValue& p : purchases) {
        EXPECT_EQ(p.toObject().value("product").toString(), "com.drovalune.coursess");
        EXPECT_TRUE(p.toObject().value("date").isDouble());
    }
    // Another client's receipt holds only its own payment.
    EXPECT_EQ(payloadOf(other.value("receipt").toString().toStdString()).value("purchases").toArray().size(), 1);
}

TEST_F(StoreServiceTest, PaymentsItCannotTakeGetTheStoresErrorObject) {
    struct Case {
        const char* name;
        std::string clientId;  // empty: no header
        std::string body;
        int status;
    };
    // Each case spoils one part of an otherwise good request, so the status can be put down to
    // that part. A known product with a bad quantity gives 400, an unknown product with a good
    // quantity 404.
    const Case cases[] = {
        {"no client", "", R"({"product":"com.drovalune.coursess","quantity":1})", 400},
        {"not a client id", "XYZ", R"({"product":"com.drovalune.coursess","quantity":1})", 400},
        {"not JSON", kClient, "product=com.drovalune.coursess", 400},
        {"no product", kClient, R"({"quantity":1})", 400},
        {"no whole quantity", kClient, R"({"product":"com.drovalune.coursess","quantity":0.5})", 400},
        {"quantity 0", kClient, R"({"product":"com.drovalune.coursess","quantity":0})", 400},
        {"unknown product", kClient, R"({"product":"com.example.other","quantity":1})", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Headers headers;
        if (!c.clientId.empty()) headers.emplace(StoreService::kClientHeader, c.clientId);
        auto result = client.Post("/store/payments", headers, c.body, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        const QJsonObject error = objectOf(result->body).value("error").toObject();
        // The error object repeats the HTTP status as its code.
        EXPECT_EQ(error.value("code").toInt(), c.status);
        EXPECT_FALSE(error.value("message").toString().isEmpty());
        EXPECT_FALSE(objectOf(result->body).contains("receipt"));
    }
    // None of them was a payment: the next one is the client's first.
    EXPECT_EQ(payloadOf(pay().value("receipt").toString().toStdString()).value("purchases").toArray().size(), 1);
}

TEST_F(StoreServiceTest, ValidationCreditsNinetyEightCoinsOncePerTransaction) {
    const QJsonObject first = pay();
    const QJsonObject second = pay();
    // The second receipt holds both purchases, so it can serve to claim either transaction.
    const std::string receipt = second.value("receipt").toString().toStdString();
    const std::string firstId = first.value("transaction").toString().toStdString();
    const std::string secondId = second.value("transaction").toString().toStdString();

    EXPECT_EQ(validate(receipt, firstId, Accounts::kStudentToken), "true");
    EXPECT_EQ(coins(Accounts::kStudentToken), 98);
    // Again, also with the older receipt that holds it: true, nothing more credited.
    EXPECT_EQ(validate(receipt, firstId, Accounts::kStudentToken), "true");
    // This receipt has a different text and signature but names the same transaction, so the
    // credit must be remembered by transaction and not by receipt.
    EXPECT_EQ(validate(first.value("receipt").toString().toStdString(), firstId, Accounts::kStudentToken), "true");
    EXPECT_EQ(coins(Accounts::kStudentToken), 98);

    EXPECT_EQ(validate(receipt, secondId, Accounts::kStudentToken), "true");
    EXPECT_EQ(coins(Accounts::kStudentToken), 196);
    EXPECT_EQ(coins(Accounts::kGuestToken), 0);
    // Four validations answered "true", yet two transactions were credited: 2 x 98 = 196 coins.
    EXPECT_EQ(store.creditedCount(), 2u);
}

TEST_F(StoreServiceTest, TheGuestTokenCreditsTheGuest) {
    // The payment comes from kClient, as in the student's test, so the token alone decides whose
    // balance grows.
    const QJsonObject payment = pay();
    EXPECT_EQ(validate(payment.value("receipt").toString().toStdString(),
                       payment.value("transaction").toString().toStdString(), Accounts::kGuestToken),
              "true");
    EXPECT_EQ(coins(Accounts::kGuestToken), 98);
    EXPECT_EQ(coins(Accounts::kStudentToken), 0);
}

TEST_F(StoreServiceTest, ReceiptsThatDoNotCheckOutAreRefusedWithTheSchoolsErrorObject) {
    const QJsonObject payment = pay();
    const std::string receipt = payment.value("receipt").toString().toStdString();
    const std::string transaction = payment.value("transaction").toString().toStdString();
    const size_t dot = receipt.find('.');

    // The payload with another transaction id, under the real signature.
    QJsonObject payload = payloadOf(receipt);
    QJsonArray purchases = payload.value("purchases").toArray();
    // Qt's JSON values are copies: a change to the purchase must be put back into the array, and
    // the array into the payload, or the payload would stay as it was.
    QJsonObject changed = purchases[0].toObject();
    changed.insert("transaction", "4242");
    purchases[0] = changed;
    payload.insert("purchases", purchases);
    const std::string changedPayload =
        QJsonDocument(payload).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding |
                                                                     QByteArray::OmitTrailingEquals).toStdString();
    std::string flipped = receipt;
    // The last digit becomes '1' if it was '0' and '0' otherwise, so it surely changes while the
    // signature keeps its length and alphabet.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    // A purchase of another product under the store's own key.
    const std::string otherProduct = store.receiptFor(
        R"({"client":")" + kClient + R"(","purchases":[{"transaction":"777","product":"com.example.other","date":1}]})");

    struct Case {
        const char* name;
        std::string receipt;
        std::string transaction;
        const char* token;
        int code;
    };
    // The changed payload is claimed with "4242", the id it now holds, so nothing but the
    // signature can give it away. The cut signature loses two digits, one byte. The wrong product
    // is properly signed and its transaction is found, which leaves the product as the reason.
    const Case cases[] = {
        {"payload changed", changedPayload + receipt.substr(dot), "4242", Accounts::kStudentToken,
         StoreService::kErrorBadReceipt},
        {"signature changed", flipped, transaction, Accounts::kStudentToken, StoreService::kErrorBadReceipt},
        {"signature cut", receipt.substr(0, receipt.size() - 2), transaction, Accounts::kStudentToken,
         StoreService::kErrorBadReceipt},
        {"no signature", receipt.substr(0, dot), transaction, Accounts::kStudentToken, StoreService::kErrorBadReceipt},
        {"no receipt", "", transaction, Accounts::kStudentToken, StoreService::kErrorBadReceipt},
        {"unknown transaction", receipt, "999", Accounts::kStudentToken, StoreService::kErrorUnknownTransaction},
        {"no transaction", receipt, "", Accounts::kStudentToken, StoreService::kErrorUnknownTransaction},
        {"wrong product", otherProduct, "777", Accounts::kStudentToken, StoreService::kErrorWrongProduct},
        {"no token", receipt, transaction, "", StoreService::kErrorNotLoggedIn},
        {"unknown token", receipt, transaction, "not-a-token", StoreService::kErrorNotLoggedIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Had a receipt been accepted, the body "true" would hold no error object and the message
        // check would fail.
        const QJsonObject reply = objectOf(validate(c.receipt, c.transaction, c.token));
        const QJsonObject error = reply.value("error").toObject();
        EXPECT_EQ(error.value("code").toInt(), c.code);
        EXPECT_FALSE(error.value("message").toString().isEmpty());
    }
    EXPECT_EQ(coins(Accounts::kStudentToken), 0);
    EXPECT_EQ(coins(Accounts::kGuestToken), 0);
    EXPECT_EQ(store.creditedCount(), 0u);
    // The real receipt still counts afterwards.
    EXPECT_EQ(validate(receipt, transaction, Accounts::kStudentToken), "true");
    // Several refused tries named this same transaction; the 98 coins show that they did not use
    // it up.
    EXPECT_EQ(coins(Accounts::kStudentToken), 98);
}

}  // namespace
