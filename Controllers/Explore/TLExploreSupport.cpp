/*
 * Holds the rules that explore pages share: which page a banner or a header's link opens, how
 * large cards and gaps are, and how pages are pushed. A banner tap is resolved into a target first
 * and opened by the caller, while a column link is turned into a web address and pushed straight
 * away. The functions keep no state of their own; settings and the web page factory are looked up
 * when needed.
 */
#include "Controllers/Explore/TLExploreSupport.h"

#include "Controllers/Common/routes/WebRoutes.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Helpers/TLConfig.h"
#include "Models/TLCourseSettingData.h"
#include "os/foundation/NumberConversion.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/Screen.h"
#include "os/ui/ScrollView.h"

#include <QUrl>

namespace tl_explore {

os::Image untintedImage(const QString& name) {
    return os::Image::named(name).withRenderingMode(os::Image::RenderingMode::AlwaysOriginal);
}

// Reports false once the content is pulled at least 45 points past its top, and true when an
// upward or resting finger leaves it scrolled below the top. Between the two nothing is reported:
// moving down at an offset of 20 calls nothing.
void reportScrollToTop(os::ScrollView* scrollView, os::View* pageView, const std::function<void(bool)>& block) {
    constexpr double kPulledDown = -45;
    if (!block || !scrollView)
        return;
    const double translation = scrollView->panGestureRecognizer()->translationInView(pageView).y;
    const double offset = scrollView->contentOffset().y;
    if (translation > 0 && offset <= kPulledDown)
        block(false);
    else if (translation <= 0 && offset > 0)
        block(true);
}

void pushSiblingPlan(os::NavigationController* navigation, const QList<std::shared_ptr<TLCProjectData>>& plans,
                     int row, const std::shared_ptr<TLCProjectData>& current) {
    // An index out of range gives null here, so removeAt further down gets a valid row.
    const std::shared_ptr<TLCProjectData> tapped = plans.value(row);
    if (!navigation || !tapped)
        return;
    QList<std::shared_ptr<TLCProjectData>> siblings = plans;
    // With plans A, B, C, row 1 and current D, B opens with A, C, D as its siblings; the caller's
    // list stays untouched.
    siblings.removeAt(row);
    if (current)
        siblings.append(current);
    navigation->pushViewController(TLCourseViewController::initWithCProjectData(tapped, siblings), true);
}

os::View* relatedPlansHeader(double height, const QString& fontName) {
    const double width = os::Screen::main().bounds().width();
    auto* header = new os::View(os::Rect(0, 0, width, height));
    auto* label = new os::Label(os::Rect(15, 25, width, 15));
    label->setText(QStringLiteral("相关学习计划"));
    label->setFont(os::fontWithName(fontName, 15));
    label->setTextColor(os::rgb(43, 51, 59));
    header->addSubview(label);
    return header;
}

// Takes the page over: without a navigation controller it is deleted, so callers need not keep or
// free it.
void pushHidingTabBar(os::NavigationController* navigation, os::ViewController* page) {
    if (!navigation) {
        delete page;
        return;
    }
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

void pushWebPage(os::NavigationController* navigation, const QString& address) {
    const auto& makeWebPage = WebRoutes::installed().makeWebPage;
    if (navigation && makeWebPage)
        pushHidingTabBar(navigation, makeWebPage(address));
}

// Decides by the first character after leading spaces, one sign and zeros: " +007" and "0y" are
// yes, "-0", "no" and a text without characters are not.
bool textIsYes(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

bool shouldShowStudentNumSetting() {
    const auto& setting = TLConfig::sharedConfig()->courseSetting();
    return setting && textIsYes(setting->showStudentNumEnabled);
}

os::Size columnItemSize(double viewWidth, bool tablet, bool classroomColumn) {
    // Takes off the two side insets of 15 and a gap of 15 between cards: three cards on a tablet,
    // two otherwise.
    const double d = tablet ? (viewWidth - 60) / 3 : (viewWidth - 45) * 0.5;
    const int w = std::max(0, int(d));
    // Division comes before multiplication and drops the rest: at a phone width of 375 w is 165, a
    // course card is 10 * 9 + 56 = 146 high and a classroom card 55 * 2 + 52 = 162. Multiplying
    // first would change the heights.
    const int h = classroomColumn ? w / 3 * 2 + 52 : w / 16 * 9 + 56;
    return os::Size(w, h);
}

QString columnMoreAddress(const QString& type, const QString& categoryId, const QString& orderType,
                          bool shouldShowStudentNum) {
    const QString base = TLConfig::sharedConfig()->apiBaseURLString();
    const int showNum = shouldShowStudentNum ? 1 : 0;
    if (type == QLatin1String("course"))
        return QStringLiteral("%1/mobile/main#/courselist/normal/?categoryId=%2&orderType=%3&shouldShowStudentNum=%4")
            .arg(base, categoryId, orderType)
            .arg(showNum);
    if (type == QLatin1String("live"))
        return QStringLiteral("%1/mobile/main#/courselist/live/?categoryId=%2&orderType=%3&shouldShowStudentNum=%4")
            .arg(base, categoryId, orderType)
            .arg(showNum);
    if (type == QLatin1String("classroom"))
        return QStringLiteral("%1/mobile/main#/classroomlist/?categoryId=%2&orderType=%3").arg(base, categoryId, orderType);
    // An unknown type still gives an address to open, the bare base.
    return base;
}

QString searchAddress(bool shouldShowStudentNum) {
    return QStringLiteral("%1/mobile/main#/search?&shouldShowStudentNum=%2")
        .arg(TLConfig::sharedConfig()->apiBaseURLString())
        .arg(shouldShowStudentNum ? 1 : 0);
}

BannerTarget bannerTarget(const QString& action, const QString& params) {
    BannerTarget target;
    if (action == QLatin1String("course")) {
        target.kind = BannerTarget::Course;
        target.identifier = params;
        return target;
    }
    if (action != QLatin1String("webview"))
        return target;
    const bool hasScheme = params.startsWith(QLatin1String("http://")) || params.startsWith(QLatin1String("https://"));
    // Without a scheme QUrl would read the host as the start of the path, and the search for a
    // number would look at it too.
    const QString address = hasScheme ? params : QStringLiteral("http://%1").arg(params);
    const QString path = QUrl(address).path();
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
        // Zero also stands for text without a number, hence the separate test for "0". A path of
        // /course_set/12/tasks/7 gives 12.
        if (os::integerValueOfText(component) != 0 || component == QLatin1String("0")) {
            target.identifier = component;
            break;
        }
    }
    // The slashes on both sides keep /course_set/ from matching the /course/ test.
    if (path.contains(QLatin1String("/course_set/"))) {
        target.kind = BannerTarget::CourseSet;
    } else if (path.contains(QLatin1String("/course/"))) {
        target.kind = BannerTarget::Course;
    } else if (path.contains(QLatin1String("/classroom/"))) {
        target.kind = BannerTarget::Classroom;
    } else {
        target.kind = BannerTarget::WebPage;
        // The loop may have picked a number out of an unrelated path.
        target.identifier.clear();
        target.address = address;
    }
    return target;
}

void openColumnMore(os::NavigationController* navigation, const QString& type, const QString& categoryId,
                    const QString& orderType, bool shouldShowStudentNum) {
    os::UsageStatistics::current().event(QStringLiteral("find_moreButton"));
    pushWebPage(navigation, columnMoreAddress(type, categoryId, orderType, shouldShowStudentNum));
}

os::EdgeInsets sectionInset(bool fixedSection) {
    return fixedSection ? os::EdgeInsets(0, 0, 0, 0) : os::EdgeInsets(0, 15, 0, 15);
}

double sectionLineSpacing(bool fixedSection) { return fixedSection ? 0.0 : 15.0; }

double sectionHeaderHeight(bool fixedSection) { return fixedSection ? 0 : 50; }

void countBannerTap(int index, const QString& action) {
    // Reports the action as received, so kinds that open nothing are told apart too.
    os::UsageStatistics::current().event(
        QStringLiteral("find_topPoster"),
        {{QStringLiteral("index"), QStringLiteral("第%1张轮播图").arg(index)}, {QStringLiteral("type"), action}});
}

}  // namespace tl_explore
