/*
 * Shows the entry screen as it starts and with search results filled in, each inside a navigation
 * controller. The second entry drives the screen through its own methods and supplies the schools
 * directly.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Enter/TLEnterViewController.h"
#include "Models/TLSchoolResultData.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Animation.h"
#include "os/ui/NavigationController.h"

namespace {

std::shared_ptr<TLSchoolResultData> school(const QString& name) {
    auto data = std::make_shared<TLSchoolResultData>();
    data->siteName = name;
    return data;
}

const bool startRegistered = gallery::add(QStringLiteral("enter/start"), [] {
    return gallery::ofController(new os::NavigationController(new TLEnterViewController));
});

const bool searchRegistered = gallery::add(QStringLiteral("enter/search-results"), [] {
    os::AnimationsEnabledScope animationsOff(false);
    // The tap is counted, but not into the statistics log.
    os::RecordingUsageStatistics statistics;
    // Declared after the recorder, so it is destroyed first and the recorder outlives its use as
    // the current instance.
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope(statistics);
    auto* screen = new TLEnterViewController;
    auto* navigation = new os::NavigationController(screen);
    // The view is loaded before the calls below work on its controls.
    screen->loadViewIfNeeded();
    screen->searchSchoolButtonClicked();
    screen->topSearchBar()->setText(QString::fromUtf8("学院"));
    screen->setShouldBeSearchButton(true);
    screen->topSearchBar()->textField()->resignFirstResponder();
    // The last name is long on purpose, to test a row with little room.
    screen->setSearchResultArray({school(QStringLiteral("Tolvane Demo School")), school(QString::fromUtf8("北方摄影学院")),
                                  school(QString::fromUtf8("环球英语网校：雅思、托福与商务英语的在线课程与直播小班"))});
    return gallery::ofController(navigation);
});

}  // namespace
