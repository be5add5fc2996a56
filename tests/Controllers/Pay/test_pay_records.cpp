// The records of paying: the order information with its coin account and
// coupons, and the pay centre's answer.
#include "Controllers/Pay/TLPaymentInfoData.h"
#include "Models/TLOrderInfoData.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A text that fails to parse yields an empty object, so a typo in a fixture shows up as missing
// fields and not as a parse error.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The fixture mixes JSON types, and the model turns them into text: the number 12 becomes "12",
// 99.5 becomes "99.5" and account id 7 becomes "7". Text that is already a string keeps its form,
// so cash stays "100.00" with both zeros.
TEST(PayRecords, OrderInformationMapsEveryField) {
    std::optional<os::Error> error;
    auto info = TLOrderInfoData::modelFromJSON(
        json(R"({"targetType":"course","targetId":12,"totalPrice":99.5,"title":"摄影",
                 "account":{"id":7,"userId":"3","cash":"100.00"},"hasPayPassword":1,
                 "verifiedMobile":"13800000003","cashRate":10,"priceType":"RMB",
                 "availableCoupons":[{"code":"MINUS10","type":"minus","rate":"10"}],
                 "fullCoinPayable":true,"coinName":"金币"})"),
        &error);
    // Stops the test before info is dereferenced, and prints the mapping error if there is one.
    ASSERT_TRUE(info) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(info->targetType, QStringLiteral("course"));
    EXPECT_EQ(info->targetId, QStringLiteral("12"));
    EXPECT_EQ(info->totalPrice, QStringLiteral("99.5"));
    EXPECT_EQ(info->title, QStringLiteral("摄影"));
    ASSERT_TRUE(info->account);
    EXPECT_EQ(info->account->Id, QStringLiteral("7"));
    EXPECT_EQ(info->account->userId, QStringLiteral("3"));
    EXPECT_EQ(info->account->cash, QStringLiteral("100.00"));
    EXPECT_TRUE(info->hasPayPassword);
    EXPECT_EQ(info->verifiedMobile, QStringLiteral("13800000003"));
    EXPECT_EQ(info->cashRate, QStringLiteral("10"));
    EXPECT_EQ(info->priceType, QStringLiteral("RMB"));
    // The size must hold before element 0 is read, hence an assertion that ends the test.
    ASSERT_EQ(info->availableCoupons.size(), 1);
    EXPECT_EQ(info->availableCoupons[0]->code, QStringLiteral("MINUS10"));
    EXPECT_TRUE(info->fullCoinPayable);
    EXPECT_EQ(info->coinName, QStringLiteral("金币"));
}

// A flag may arrive as a number, a boolean or a text. Here 1, true, "1", "2", "yes", "YES" and
// "true" read as set, while 0, false, "0", "no", the empty text and null read as unset.
TEST(PayRecords, CoinFlagsReadNumbersBooleansAndTexts) {
    const struct {
        const char* value;  // JSON
        bool flag;
    } cases[] = {
        {"1", true},       {"0", false},     {"true", true},   {"false", false}, {"\"1\"", true},
        {"\"0\"", false},  {"\"yes\"", true}, {"\"YES\"", true}, {"\"true\"", true}, {"\"no\"", false},
        {"\"\"", false},   {"null", false},  {"\"2\"", true},
    };
    for (const auto& c : cases) {
        // The value is pasted in raw, so JSON strings in the table carry their own quotes: the row
        // "0" gives {"fullCoinPayable":"0","hasPayPassword":"0"}. Both flags get the same value
        // and must agree.
        const QByteArray text = QByteArray(R"({"fullCoinPayable":)") + c.value + R"(,"hasPayPassword":)" + c.value + "}";
        auto info = TLOrderInfoData::modelFromJSON(json(text.constData()));
        ASSERT_TRUE(info) << c.value;
        EXPECT_EQ(info->fullCoinPayable, c.flag) << c.value;
        EXPECT_EQ(info->hasPayPassword, c.flag) << c.value;
    }
    // Missing flags are false; a missing account is none.
    auto bare = TLOrderInfoData::modelFromJSON(json("{}"));
    // An empty object still yields a model; absent keys don't make the mapping fail.
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->fullCoinPayable);
    EXPECT_FALSE(bare->account);
}

// The id becomes text whether it arrives as the number 41 or the string "42". A reply without
// paymentHtml leaves that field empty, and markup that is present is kept unchanged.
TEST(PayRecords, PaymentInformationMapsIdStatusAndPage) {
    auto paid = TLPaymentInfoData::modelFromJSON(json(R"({"id":41,"status":"paid"})"));
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->Id, QStringLiteral("41"));
    EXPECT_EQ(paid->status, QStringLiteral("paid"));
    EXPECT_TRUE(paid->paymentHtml.isEmpty());
    auto created = TLPaymentInfoData::modelFromJSON(
        json(R"({"id":"42","status":"created","paymentHtml":"<a href='objc://alipayCallback'>pay</a>"})"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, QStringLiteral("created"));
    EXPECT_EQ(created->paymentHtml, QStringLiteral("<a href='objc://alipayCallback'>pay</a>"));
}

}  // namespace
