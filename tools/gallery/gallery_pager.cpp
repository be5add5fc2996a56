/*
 * Registers a tab pager resting on its second page and a banner resting on one of four painted
 * pictures. Categories supplies the titles and creates a CategoryPage on request, and the page
 * builds its rows once its view has loaded. GalleryPager keeps that data source as a member, so
 * the two travel as one object. Both entries move to their position without animation, which fixes
 * what is drawn.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/Color.h"
#include "os/ui/CyclingBanner.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/TabPagerController.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// A page of a course category: a few course rows under the titles.
class CategoryPage : public os::ViewController {
public:
    CategoryPage(QString category, QObject* owner = nullptr) : os::ViewController(owner), m_category(std::move(category)) {}

    void viewDidLoad() override {
        view()->setBackgroundColor(os::rgb(246, 246, 246));
        for (int row = 0; row < 5; ++row) {
            // Rows are 70 high at a pitch of 78, which leaves gaps of 8. They start at y = 10, 88,
            // 166, 244 and 322.
            auto* cell = new os::View(os::Rect(0, 10 + row * 78, 375, 70));
            cell->setBackgroundColor(os::white());
            auto* cover = new os::View(os::Rect(15, 10, 80, 50));
            // Steps of 53 give hues 20, 73, 126, 179 and 232, so neighbouring covers differ
            // clearly. The remainder keeps the hue valid if rows are added.
            cover->setBackgroundColor(QColor::fromHsv((row * 53 + 20) % 360, 90, 230));
            cover->setCornerRadius(4);
            cell->addSubview(cover);
            auto* title = new os::Label(os::Rect(105, 12, 255, 20));
            title->setText(QStringLiteral("%1 · 第 %2 课").arg(m_category).arg(row + 1));
            title->setFont(os::systemFont(15));
            title->setTextColor(gallery::kText);
            cell->addSubview(title);
            auto* detail = new os::Label(os::Rect(105, 38, 255, 18));
            // Falls from 1200 to 508 over the five rows. It would turn negative from an eighth row
            // on.
            detail->setText(QStringLiteral("%1 人在学").arg(1200 - row * 173));
            detail->setFont(os::systemFont(12));
            detail->setTextColor(os::rgb(153, 153, 153));
            cell->addSubview(detail);
            view()->addSubview(cell);
        }
    }

private:
    QString m_category;
};

// The page count is taken from titles, so adding a title adds a page. The index is not checked and
// must lie between 0 and that count less one. A new page is made at each request; none is kept
// here.
class Categories : public os::TabPagerDataSource {
public:
    QStringList titles{QStringLiteral("推荐"), QStringLiteral("职业技能"), QStringLiteral("语言"),
                       QStringLiteral("IT互联网"), QStringLiteral("考研"), QStringLiteral("兴趣")};
    int numberOfPagesInTabPager(os::TabPagerController*) override { return int(titles.size()); }
    QString tabPagerTitleForPage(os::TabPagerController*, int index) override { return titles[index]; }
    os::ViewController* tabPagerControllerForPage(os::TabPagerController*, int index) override {
        return new CategoryPage(titles[index]);
    }
};

// The data source lives as long as the pager that reads it.
class GalleryPager : public os::TabPagerController {
public:
    // Members are constructed before this body runs, so the pager receives the address of a
    // finished object.
    GalleryPager() { setDataSource(&m_categories); }

private:
    Categories m_categories;
};

const bool pager = gallery::add(QStringLiteral("pager/tab-pager-second-page"), [] {
    auto* controller = new GalleryPager();
    gallery::Built built = gallery::ofController(controller);
    // The page is changed after the controller has been wrapped; built refers to the same
    // controller, so it shows the change. The layout pass then settles the views before the entry
    // is returned.
    controller->selectPage(1, false);
    controller->view()->layoutIfNeeded();
    return built;
});

// A banner picture: a gradient with a headline.
os::Image bannerPicture(int hue, const QString& headline) {
    // At scale 2 the 750 × 300 pixels make 375 × 150 points, exactly the banner's frame, so the
    // picture needs no scaling there.
    QImage pixels(750, 300, QImage::Format_RGB32);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 750, 300);
    // The first hue is used as given and must be below 360; the second is wrapped, so 340 would
    // end at 20.
    fill.setColorAt(0, QColor::fromHsv(hue, 160, 235));
    fill.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 190));
    painter.fillRect(pixels.rect(), fill);
    painter.setPen(Qt::white);
    QFont font = os::boldSystemFont(30);
    // Replaces the size the font was made with. Text is laid out in bitmap pixels here, so 56
    // appears as 28 points.
    font.setPixelSize(56);
    painter.setFont(font);
    painter.drawText(QRectF(60, 80, 630, 80), Qt::AlignLeft | Qt::AlignVCenter, headline);
    font.setPixelSize(30);
    painter.setFont(font);
    painter.drawText(QRectF(60, 165, 630, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("名师直播 · 立即报名"));
    painter.end();
    return os::Image(pixels, 2);
}

const bool banner = gallery::add(QStringLiteral("pager/banner-dots"), [] {
    auto* root = gallery::canvas(375, 170);
    auto* banner = new os::CyclingBanner(os::Rect(0, 10, 375, 150));
    // Turned off so that the banner stays on the picture chosen below.
    banner->setTurnsAutomatically(false);
    banner->setImages({bannerPicture(20, QStringLiteral("暑期特训营")), bannerPicture(200, QStringLiteral("英语四六级冲刺")),
                       bannerPicture(120, QStringLiteral("新课上线")), bannerPicture(280, QStringLiteral("考研数学"))});
    // Comes after setImages, since there is no picture to scroll to before that.
    banner->scrollToIndex(1, false);
    root->addSubview(banner);
    return gallery::of(root);
});

}  // namespace
