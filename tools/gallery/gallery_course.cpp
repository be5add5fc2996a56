/*
 * Shows the course page's parts: the detail banner in several states, and the more menu and
 * services panel lying over a sample page. Banner entries come from a table of states, each turned
 * into a record, progress and trial task for the banner. The two panel entries share coursePage as
 * their background and present through a PanelPresenter with animations switched off. Sizes derive
 * from one page width, so banner, rows and menu stay aligned.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Common/TLDetailServiceView.h"
#include "Controllers/Common/TLMorePopView.h"
#include "Controllers/Explore/TLCBannerView.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "os/ui/Animation.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/PanelPresenter.h"

namespace {

constexpr double kGalleryWidth = 375;
// A 16:9 banner: 375 * 9 / 16 = 210.9375. The width is a double, so the division keeps its
// fraction.
constexpr double kGalleryBanner = kGalleryWidth * 9 / 16;

std::shared_ptr<TLLearnProgressData> galleryProgress(const char* finished, const char* total) {
    auto progress = std::make_shared<TLLearnProgressData>();
    // The counts are strings in the model, which is why the helper takes text such as "3" and
    // "10".
    progress->taskResultCount = QString::fromLatin1(finished);
    progress->taskCount = QString::fromLatin1(total);
    // The next task is filled in for all counts, even the finished 10 of 10.
    progress->nextTask = std::make_shared<TLPTaskData>();
    progress->nextTask->title = QStringLiteral("第3课  光圈与景深");
    return progress;
}

std::shared_ptr<TLPTaskData> galleryTrial() {
    auto task = std::make_shared<TLPTaskData>();
    task->title = QStringLiteral("试学  构图的三分法");
    return task;
}

// The detail banner in each of its states.
const bool banners = [] {
    // Progress and trial are functions rather than values, so each build of an entry gets fresh
    // objects, or null where the state has none.
    struct State {
        const char* name;
        bool classroom;
        std::function<std::shared_ptr<TLLearnProgressData>()> progress;
        std::function<std::shared_ptr<TLPTaskData>()> trial;
    };
    // The bare cover has neither progress nor trial. The classroom has both, and is the one state
    // with a different record type.
    const State states[] = {
        {"start", false, [] { return galleryProgress("0", "10"); }, [] { return nullptr; }},
        {"continue", false, [] { return galleryProgress("3", "10"); }, [] { return nullptr; }},
        {"finished", false, [] { return galleryProgress("10", "10"); }, [] { return nullptr; }},
        {"trial", false, [] { return nullptr; }, galleryTrial},
        {"bare-cover", false, [] { return nullptr; }, [] { return nullptr; }},
        {"classroom", true, [] { return galleryProgress("3", "10"); }, galleryTrial},
    };
    for (const State& state : states) {
        // The state is captured by copy because the table is local to this initialiser and is gone
        // once it returns. The name becomes, for example, course/banner-trial.
        gallery::add(QStringLiteral("course/banner-%1").arg(QString::fromLatin1(state.name)), [state] {
            auto* banner = new TLCBannerView(os::Rect(0, 0, kGalleryWidth, kGalleryBanner));
            std::shared_ptr<TLBaseModel> record;
            if (state.classroom)
                record = std::make_shared<TLClassroomData>();
            else
                record = std::make_shared<TLCourseInfoData>();
            banner->updateMediaBannerViewImage(record, state.progress(), state.trial());
            return gallery::of(banner);
        });
    }
    // The value only gives the constant something to hold; the work is in the loop.
    return true;
}();

// A course page's banner with some content under it, for the panels to cover.
os::View* coursePage() {
    auto* root = gallery::canvas(kGalleryWidth, 667);
    auto* banner = new TLCBannerView(os::Rect(0, 0, kGalleryWidth, kGalleryBanner));
    banner->updateMediaBannerViewImage(std::make_shared<TLCourseInfoData>(), galleryProgress("3", "10"), nullptr);
    root->addSubview(banner);
    for (int i = 0; i < 6; ++i) {
        // Rows are 50 points apart, starting 60 below the banner: the first at about 271, the last
        // ending at about 541, well within 667.
        auto* row = new os::Label(os::Rect(15, kGalleryBanner + 60 + i * 50, 345, 20));
        row->setFont(os::systemFont(15));
        row->setTextColor(gallery::kText);
        row->setText(QStringLiteral("第%1课  摄影基础").arg(i + 1));
        root->addSubview(row);
    }
    return root;
}

const bool moreMenu = gallery::add(QStringLiteral("course/more-menu"), [] {
    os::View* root = coursePage();
    // Drawn where it rests, not on its way in.
    os::AnimationsEnabledScope still(false);
    // Starts one point above the banner's lower edge and is one point taller to match, so it still
    // ends at 667.
    auto* menu = new TLMorePopView(os::Rect(0, kGalleryBanner - 1, kGalleryWidth, 667 - kGalleryBanner + 1));
    auto* presenter = new os::PanelPresenter(root);
    os::PanelOptions options{os::PanelStyle::Fade, os::PanelBackdrop::Clear};
    // The host is the canvas itself, the same view that is returned, so the menu appears in the
    // picture.
    options.host = root;
    presenter->present(menu, options);
    return gallery::of(root);
});

const bool servicesPanel = gallery::add(QStringLiteral("course/services-panel"), [] {
    os::View* root = coursePage();
    os::AnimationsEnabledScope still(false);
    // The panel takes the lower two thirds, from about 222 down to 667. The decimal literals keep
    // the divisions from being done in integers.
    auto* panel = new TLDetailServiceView(os::Rect(0, 667.0 / 3, kGalleryWidth, 667.0 * 2 / 3));
    QList<std::shared_ptr<TLPServiceData>> services;
    // Columns are short name, full name and summary, read by position in the loop below.
    const char* const rows[][3] = {{"练", "作业批改", "老师逐题批改作业并给出评语"},
                                   {"疑", "答疑服务", "学习中的问题 24 小时内得到解答"},
                                   {"播", "直播答疑", "每周一次直播，集中讲解难点"}};
    for (const auto& row : rows) {
        auto service = std::make_shared<TLPServiceData>();
        service->shortName = QString::fromUtf8(row[0]);
        service->fullName = QString::fromUtf8(row[1]);
        service->summary = QString::fromUtf8(row[2]);
        services.append(service);
    }
    panel->setServices(services);
    auto* presenter = new os::PanelPresenter(root);
    // Same presentation path as the more menu, but with the other style and a dimmed backdrop.
    os::PanelOptions options{os::PanelStyle::SlideUp, os::PanelBackdrop::Dimmed};
    options.host = root;
    presenter->present(panel, options);
    return gallery::of(root);
});

}  // namespace
