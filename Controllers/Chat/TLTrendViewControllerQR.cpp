// The messages tab's QR code entry: a scanned page of the current school
// opens the course set, course or classroom it leads to.
#include "Controllers/Chat/TLTrendViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Common/routes/LoginRoutes.h"
#include "Helpers/TLConfig.h"
#include "Models/TLClassroomData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/UsageStatistics.h"
#include "os/net/HttpClient.h"
#include "os/ui/NavigationController.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Codes of the school that are no pages to open.
const char* const kRefusedPrefixes[] = {"/User/loginWithToken", "/mobile/download", "/mapi_v2/User/loginWithToken"};

// The host as written in the address: the URL parser lower-cases hosts,
// and a host written otherwise names another school.
QString writtenHost(const QString& address) {
    const int scheme = address.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return QString();
    QString authority = address.mid(scheme + 3);
    static const QRegularExpression end(QStringLiteral("[/?#]"));
    // The cut comes first, so that an "@" or ":" in the path, query or fragment is not taken for
    // part of the authority.
    const int cut = authority.indexOf(end);
    if (cut >= 0)
        authority.truncate(cut);
    // Without an "@" lastIndexOf gives -1, so mid(0) keeps the whole authority.
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    // A bracketed IPv6 host has colons of its own, so it returns here, brackets included, before
    // the port search.
    if (authority.startsWith(QLatin1Char('[')))
        return authority.left(authority.indexOf(QLatin1Char(']')) + 1);
    // Ports are dropped: "Host:8080" gives "Host", so a differing port alone does not make another
    // school.
    const int port = authority.indexOf(QLatin1Char(':'));
    return port >= 0 ? authority.left(port) : authority;
}

// The leading integer of a text, as a number reads it: blanks, a sign,
// then digits; 0 when there are none.
qint64 leadingInteger(const QString& text) {
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leading.match(text);
    return match.hasMatch() ? match.captured(1).left(19).toLongLong() : 0;
}

// The first path component that is a number (or "0"), as text; empty when
// none is.
QString identifierOf(const QString& path) {
    // "/course/12/lesson/34" gives "12". "0" needs its own test because leadingInteger also
    // answers 0 for text without digits. A component such as "12abc" counts too and is returned
    // whole.
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (component == QLatin1String("0") || leadingInteger(component) != 0)
            return component;
    return QString();
}

}  // namespace

// The event is recorded even when no scanner is installed; then nothing is presented. Each of the
// three blocks dismisses the scanner, and only a scanned text goes on to openScannedCode.
void TLTrendViewController::QRScanIconTapped() {
    os::UsageStatistics::current().event(QStringLiteral("dynamic_sweepButton"));
    const LoginRoutes& routes = LoginRoutes::installed();
    if (!routes.makeQRScanner)
        return;
    QPointer<TLTrendViewController> self(this);
    LoginRoutes::QRScanBlocks blocks;
    blocks.scanned = [self](os::ViewController* scanner, const QString& text) {
        // The text is handled once the dismissal has finished, so messages and pushed pages do not
        // meet a scanner still on screen. The tab may be gone by then, hence the test inside.
        scanner->dismissViewControllerAnimated(true, [self, text] {
            if (self)
                self->openScannedCode(text);
        });
    };
    blocks.failed = [](os::ViewController* scanner) {
        QPointer<os::ViewController> page(scanner);
        // The scanner stays up with the message and is dismissed from the message's callback. The
        // weak pointer covers a scanner destroyed in between.
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("二维码信息有误"), [page] {
            if (page)
                page->dismissViewControllerAnimated(true);
        });
    };
    blocks.cancelled = [](os::ViewController* scanner) { scanner->dismissViewControllerAnimated(true); };
    presentViewController(new os::NavigationController(routes.makeQRScanner(std::move(blocks))), true);
}

void TLTrendViewController::openScannedCode(const QString& text) {
    // The comparison is case-sensitive: "School" and "school" count as different hosts.
    if (writtenHost(text) != writtenHost(TLConfig::sharedConfig()->apiBaseURLString())) {
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("非当前网校教学内容"));
        return;
    }
    const QUrl address(text);
    for (const char* prefix : kRefusedPrefixes) {
        // Only the path is tested, so a query makes no difference, and a longer path that begins
        // with one of the prefixes is refused as well.
        if (address.path().startsWith(QLatin1String(prefix))) {
            TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("错误的二维码"));
            return;
        }
    }
    TLHUDView::showLoading();
    // A plain client: the school's page, without the user's token.
    auto client = std::make_shared<os::net::HttpClient>();
    QPointer<TLTrendViewController> self(this);
    // The completion's copy of the client keeps it alive after this method returns and the local
    // pointer goes.
    client->request(os::net::Method::Get, address.toString(QUrl::FullyEncoded), {},
                    [self, client](const os::net::Response& response, std::optional<os::Error> error) {
                        // A status other than 200, even another 2xx, counts as an invalid code.
                        if (!error && response.status == 200) {
                            // The path comes from the response's address, not from the scanned
                            // text. The loading indicator is dismissed even when the tab is gone,
                            // because it is shared and would otherwise stay up.
                            if (self)
                                self->openScannedPage(response.url.path());
                            TLHUDView::dismiss();
                        } else {
                            TLHUDView::sharedInstance()->showText(QStringLiteral("无效的二维码"));
                        }
                        // The client goes after its completion has returned.
                        os::dispatchMain([client] {});
                    });
}

// The path's segments choose the kind of page and its first number is the identifier:
// "/course/12/show" leads to course 12. A path with none of the known segments opens nothing.
void TLTrendViewController::openScannedPage(const QString& path) {
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const QString identifier = identifierOf(path);
    const ExploreRoutes& routes = ExploreRoutes::installed();
    if (m_secondGeneration) {
        // The slash after "course" keeps "/course_set/" from matching. This generation has no
        // branch for course sets, so such a path opens nothing.
        if (path.contains(QLatin1String("/course/"))) {
            auto course = std::make_shared<V9TLCourseData>();
            course->courseId = identifier;
            ExploreRoutes::pushV9CoursePage(navigation, course, QString());
        } else if (path.contains(QLatin1String("/classroom/"))) {
            auto classroom = std::make_shared<V9TLClassroomData>();
            classroom->classroomIdentifier = identifier;
            ExploreRoutes::pushV9ClassroomPage(navigation, classroom);
        }
        return;
    }
    if (path.contains(QLatin1String("/course_set/"))) {
        ExploreRoutes::pushCourseSetPage(navigation, identifier);
    } else if (path.contains(QLatin1String("/course/"))) {
        if (!routes.makeThreadOrigin)
            return;
        // The factory may return null, and then nothing is pushed. The bottom bar flag is set
        // before the push so that it holds for the transition.
        if (os::ViewController* page = routes.makeThreadOrigin(QStringLiteral("course"), identifier, true)) {
            page->setHidesBottomBarWhenPushed(true);
            navigation->pushViewController(page, true);
        }
    } else if (path.contains(QLatin1String("/classroom/"))) {
        auto classroom = std::make_shared<TLClassroomData>();
        classroom->classroomIdentifier = identifier;
        ExploreRoutes::pushClassroomPage(navigation, classroom);
    }
}
