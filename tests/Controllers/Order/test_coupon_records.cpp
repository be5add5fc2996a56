// The purchase records and their requests against the demo school, and the
// coupon row of the chooser.
#include "Controllers/Common/TLCouponsCell.h"
#include "Controllers/Order/TLOrderMoney.h"
#include "Models/TLDiscountInfoData.h"
#include "Models/TLOrderData.h"
#include "os/ui/Image.h"
#include "tests/Controllers/Order/order_test_support.h"

#include <QColor>

namespace {

using toolstest::str;

// Sends the coupon, order and discount requests to the demo school and checks both ends: the
// record handed to the callback and the request the server recorded. Replies come later than the
// call, so a test raises a flag in its callback and waits for it before reading the captured
// record. A refused order and a reply of the wrong shape must arrive as an error with a null
// record. Two tests make no request: one covers money texts, the other the labels of a coupon
// cell.
class PurchaseRecords : public toolstest::ToolsTest {};

TEST_F(PurchaseRecords, TheCouponListMapsEveryField) {
    // Stays unset until the callback delivers a list, so the check after the wait tells a missing
    // list from an empty one.
    std::optional<QList<std::shared_ptr<TLCouponsData>>> coupons;
    bool called = false;
    TLCouponsData::requestCouponsDataWithToken(QStringLiteral("demo-user-3-token"),
                                               [&](auto list, std::optional<os::Error> error) {
                                                   called = true;
                                                   EXPECT_FALSE(error);
                                                   coupons = std::move(list);
                                               });
    ASSERT_TRUE(tltest::waitUntil([&] { return called; }, 10000));
    ASSERT_TRUE(coupons);
    ASSERT_EQ(coupons->size(), 2);
    const TLCouponsData& first = *coupons->at(0);
    EXPECT_EQ(first.code, QStringLiteral("MINUS10"));
    EXPECT_EQ(first.type, QStringLiteral("minus"));
    EXPECT_EQ(first.status, QStringLiteral("receive"));
    EXPECT_EQ(first.rate, QStringLiteral("10"));
    EXPECT_EQ(first.userId, QStringLiteral("3"));
    // The deadline stays the text the school sent, offset included; the cell turns it into a day
    // when it is shown.
    EXPECT_EQ(first.deadline, QStringLiteral("2027-01-31T23:59:59+08:00"));
    EXPECT_EQ(first.targetType, QStringLiteral("course"));
    EXPECT_EQ(first.targetId, QStringLiteral("0"));
    const demo::RecordedRequest request = requestsTo("GET", "/api/plugins/coupon/coupons").back();
    EXPECT_EQ(request.header("Auth-Token"), "demo-user-3-token");
    EXPECT_EQ(request.header("Accept"), "application/vnd.tolvane.v2+json");
}

TEST_F(PurchaseRecords, CreatingAnOrderSendsTheFormAndReadsTheOrder) {
    std::shared_ptr<TLOrderData> order;
    bool called = false;
    TLOrderData::requestCreatedOrder({{QStringLiteral("targetType"), QStringLiteral("course")},
                                      {QStringLiteral("targetId"), QStringLiteral("1")},
                                      {QStringLiteral("couponCode"), QStringLiteral("MINUS10")}},
                                     QStringLiteral("demo-guest-token"),
                                     [&](std::shared_ptr<TLOrderData> created, std::optional<os::Error> error) {
                                         called = true;
                                         EXPECT_FALSE(error);
                                         order = std::move(created);
                                     });
    ASSERT_TRUE(tltest::waitUntil([&] { return called; }, 10000));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->orderId, QStringLiteral("1"));
    EXPECT_EQ(order->sn, QStringLiteral("202700000001"));
    // One order must exist before index 0 is read; the coupon code is then checked where the
    // server stored it.
    ASSERT_EQ(server_.orderService().orders().size(), 1u);
    EXPECT_EQ(server_.orderService().orders()[0].couponCode, "MINUS10");
    EXPECT_EQ(requestsTo("POST", "/api/orders").back().header("Auth-Token"), "demo-guest-token");

    // The school's error reaches the caller unchanged.
    std::optional<os::Error> refused;
    // Still true from the first request; without the reset the wait would end at once, before the
    // refusal came.
    called = false;
    TLOrderData::requestCreatedOrder({}, QString(), [&](std::shared_ptr<TLOrderData> created, auto error) {
        called = true;
        EXPECT_EQ(created, nullptr);
        refused = error;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return called; }, 10000));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->userInfo().value(QStringLiteral("message")).toString(),
              QString::fromUtf8(demo::OrderService::kMissingFieldMessage));
}

TEST_F(PurchaseRecords, ADiscountCampaignByIdAndAReplyThatDoesNotMap) {
    std::shared_ptr<TLDiscountInfoData> discount;
    bool called = false;
    TLDiscountInfoData::requestDicscountInfoDataByDiscountId(QStringLiteral("1"), [&](auto record, auto error) {
        called = true;
        EXPECT_FALSE(error);
        discount = std::move(record);
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return called; }, 10000));
    ASSERT_TRUE(discount);
    EXPECT_EQ(discount->discountId, QStringLiteral("1"));
    EXPECT_EQ(discount->name, QStringLiteral("新年特惠"));
    EXPECT_EQ(discount->globalDiscount, QStringLiteral("8"));
    EXPECT_EQ(discount->status, QStringLiteral("running"));
    EXPECT_FALSE(requestsTo("GET", "/api/plugins/discount/discounts/1").back().hasHeader("Auth-Token"));

    // Valid JSON with status 200, but an array where a record is expected: the request succeeds
    // and the mapping is what fails.
    server_.setReply("GET", "/api/plugins/discount/discounts/2", 200, R"(["not", "a", "record"])");
    std::optional<os::Error> mappingError;
    called = false;
    TLDiscountInfoData::requestDicscountInfoDataByDiscountId(QStringLiteral("2"), [&](auto record, auto error) {
        called = true;
        EXPECT_EQ(record, nullptr);
        mappingError = error;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return called; }, 10000));
    EXPECT_TRUE(mappingError);
}

TEST(OrderMoney, ReadsLeadingNumbersAndRoundsHalfUpToCents) {
    struct Row {
        const char* text;
        const char* twoDecimals;
    };
    // Half a cent rounds away from zero on the decimal digits: 9.995 is 999.5 cents and gives
    // 10.00, -1.005 gives -1.01. A double holds 1.005 as slightly less, so going through one could
    // give -1.00. Reading stops at the first character that cannot belong to the number, so 12abc
    // is 12. Text without a number counts as zero, and so does the thirteen-digit amount.
    const Row rows[] = {
        {"8.5", "8.50"},   {" 9.995", "10.00"}, {"-1.005", "-1.01"}, {"12abc", "12.00"},
        {"abc", "0.00"},   {"", "0.00"},        {".5", "0.50"},      {"1234567890123", "0.00"},
        {"0.004", "0.00"}, {"+3.1", "3.10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TLOrderMoney::twoDecimals(QString::fromUtf8(row.text)), QString::fromUtf8(row.twoDecimals));
    }
    // The rate counts out of ten, so 0.9999999 of 99999999999999 cents is left:
    // 99999989999999.0000001, rounded to 99999989999999. Scaled to whole numbers the product is
    // near 10^21, which a 64-bit multiplication cannot hold.
    EXPECT_EQ(TLOrderMoney::discountCents(QStringLiteral("999999999999.99"), QStringLiteral("9.999999")),
              99999990000000LL - 1);
}

class CouponRow : public toolstest::ToolsTest {};

TEST_F(CouponRow, ShowsValueUnitDayAndScope) {
    struct Row {
        const char* type;
        const char* rate;
        const char* targetId;
        const char* unit;
        const char* scope;
    };
    // The unit follows the type, 折 for a discount and 元 for the other two. The scope follows the
    // target, where "0" means the whole site.
    const Row rows[] = {
        {"discount", "8.5", "0", "折", "全站通用"},
        {"minus", "10", "12", "元", "本课程适应"},
        {"voucher", "5", "0", "元", "全站通用"},
    };
    // One cell takes the coupons in turn, as a table reuses its rows, so text left over from the
    // coupon before fails the next check.
    TLCouponsCell cell;
    cell.setFrame(os::Rect(0, 0, 375, TLCouponsCell::kRowHeight));
    EXPECT_EQ(cell.couponsView()->borderWidth(), 0.5);
    EXPECT_EQ(cell.couponsView()->borderColor(), os::rgb(216, 216, 216));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        auto coupon = TLCouponsData::modelFromJSON(
            ordertest::coupon(QString::fromUtf8(row.type), QString::fromUtf8(row.rate), QStringLiteral("C"),
                              QString::fromUtf8(row.targetId)));
        ASSERT_TRUE(coupon);
        // A local time without an offset reads back as the same day in whatever zone the tests
        // run.
        coupon->deadline = QDateTime(QDate(2027, 3, 9), QTime(12, 0)).toString(Qt::ISODateWithMs);
        cell.setCouponData(coupon);
        EXPECT_EQ(cell.priceLabel()->text(), QString::fromUtf8(row.rate));
        EXPECT_EQ(cell.unitLabel()->text(), QString::fromUtf8(row.unit));
        EXPECT_EQ(cell.usingRange()->text(), QString::fromUtf8(row.scope));
        EXPECT_EQ(cell.effectiveDate()->text(), QStringLiteral("有效日期至2027-03-09"));
    }
    {
        // A deadline that is not a time leaves the day empty.
        auto coupon = std::make_shared<TLCouponsData>();
        coupon->deadline = QStringLiteral("soon");
        // The cell still shows 2027-03-09 from the last row, so the old day must be cleared while
        // the caption stays.
        cell.setCouponData(coupon);
        EXPECT_EQ(cell.effectiveDate()->text(), QStringLiteral("有效日期至"));
    }

    cell.setIsSelected(true);
    EXPECT_EQ(cell.selectImageView()->image().name(), QStringLiteral("DownloadSelect"));
    // The point sampled below lies in the middle column, a tenth of the height down: row 4 of an
    // image 40 pixels high.
    const QImage ticked = cell.selectImageView()->image().pixels();
    // The ring of the tick is drawn orange.
    const QColor ring = ticked.pixelColor(ticked.width() / 2, 2 * ticked.height() / 20);
    EXPECT_EQ(ring.rgb(), os::rgb(255, 114, 0).rgb());
    cell.setIsSelected(false);
    EXPECT_EQ(cell.selectImageView()->image().name(), QStringLiteral("DownloadUnSelect"));
}

}  // namespace
