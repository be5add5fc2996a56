#pragma once

#include "Models/TLOrderInfoData.h"
#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCouponsData.h"
#include "Models/TLCourseInfoData.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

// The confirm-order page between joining and paying: what is bought (a
// teaching plan of a course set, or a classroom), the coupon applied and
// the total. It loads the school's order information (with the coupons the
// order accepts), applies the first coupon, lets the buyer choose another
// or none, and hands the order information, the coupon and the amount to
// the pay screen.
//
// Amounts are exact decimals rounded half-up to cents (TLOrderMoney).
// Main thread only.
class TLConfirmOrderViewController : public os::ViewController {
    Q_OBJECT
public:
    static TLConfirmOrderViewController* initWithProjectData(std::shared_ptr<TLCProjectData> projectData,
                                                             std::shared_ptr<TLCourseInfoData> courseInfoData);
    static TLConfirmOrderViewController* initWithClassroomData(std::shared_ptr<TLClassroomData> classroomData);

    const std::shared_ptr<TLCProjectData>& projectData() const { return m_projectData; }
    const std::shared_ptr<TLCourseInfoData>& courseInfoData() const { return m_courseInfoData; }
    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }

    // The state changes; each updates the screen at once.
    const std::shared_ptr<TLOrderInfoData>& orderInfoData() const { return m_orderInfoData; }
    void setOrderInfoData(std::shared_ptr<TLOrderInfoData> orderInfoData);
    const QList<std::shared_ptr<TLCouponsData>>& couponsData() const { return m_couponsData; }
    void setCouponsData(QList<std::shared_ptr<TLCouponsData>> couponsData);
    // A negative index is no coupon.
    int selectedCouponNum() const { return m_selectedCouponNum; }
    void setSelectedCouponNum(int selectedCouponNum);
    const std::shared_ptr<TLCouponsData>& coupon() const { return m_coupon; }
    void setCoupon(std::shared_ptr<TLCouponsData> coupon);
    // The amount to pay, as text.
    const QString& realPay() const { return m_realPay; }

    // The price display: the struck list price (hidden when null) and the total.
    void configOrderOriginaPrice(const QString& originalPrice, const QString& currenPrice);

    // The coupon row's action: the coupon chooser.
    void selectCoupons(os::Button* sender = nullptr);
    // The submit button's action: pushes the pay screen.
    void submitOrder(os::Button* sender = nullptr);

    // Outlets (null before the view loads; the course-set row's are null
    // once a classroom order removed them).
    os::ImageView* orderImage() const { return m_orderImage; }
    os::Label* orderNmae() const { return m_orderNmae; }
    os::Label* orderPrice() const { return m_orderPrice; }
    os::View* fromLine() const { return m_fromLine; }
    os::Label* fromTitle() const { return m_fromTitle; }
    os::Label* coureseName() const { return m_coureseName; }
    os::Button* coupons() const { return m_coupons; }
    os::Label* originalPrice() const { return m_originalPrice; }
    os::Label* currentPrice() const { return m_currentPrice; }
    os::View* couponView() const { return m_couponView; }
    os::Button* submitButton() const { return m_submitButton; }

    void loadView() override;
    void viewDidLoad() override;

private:
    TLConfirmOrderViewController(std::shared_ptr<TLCProjectData> projectData,
                                 std::shared_ptr<TLCourseInfoData> courseInfoData,
                                 std::shared_ptr<TLClassroomData> classroomData);

    void congfigView();
    void requestOrderInfo();
    QString itemPrice() const;
    QString itemTitle() const;
    QString itemPicture() const;

    std::shared_ptr<TLCProjectData> m_projectData;
    std::shared_ptr<TLCourseInfoData> m_courseInfoData;
    std::shared_ptr<TLClassroomData> m_classroomData;
    std::shared_ptr<TLOrderInfoData> m_orderInfoData;
    QList<std::shared_ptr<TLCouponsData>> m_couponsData;
    std::shared_ptr<TLCouponsData> m_coupon;
    int m_selectedCouponNum = -1;
    QString m_realPay;

    QPointer<os::ImageView> m_orderImage;
    QPointer<os::Label> m_orderNmae;
    QPointer<os::Label> m_orderPrice;
    QPointer<os::View> m_fromLine;
    QPointer<os::Label> m_fromTitle;
    QPointer<os::Label> m_coureseName;
    QPointer<os::Button> m_coupons;
    QPointer<os::Label> m_originalPrice;
    QPointer<os::Label> m_currentPrice;
    QPointer<os::View> m_couponView;
    QPointer<os::Button> m_submitButton;
};
