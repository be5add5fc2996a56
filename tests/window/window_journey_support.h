#pragma once

// The app in its real window, as a person uses it: an X server of its own
// (Xvfb on a display number it picks itself), the demo school on a free
// port, the mouse, the wheel and the keys driven by xdotool, and a picture
// of the window after every step (build/demo-screenshots/window/, beside the
// walk's). Each step waits for what the window or the school shows.
#include "demo/Accounts.h"
#include "demo/halvic/HalvicProvider.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/VirtualDisplay.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace windowtest {

// A bound on one step (it takes a second or two; this only ends a stuck one).
inline constexpr int kStepTimeoutMs = 30000;

// Until `condition` holds or `timeoutMs` passed (events of this process are
// handled meanwhile: the school answers on its own threads).
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = kStepTimeoutMs) {
    return tltest::waitUntil(condition, timeoutMs);
}

using tltest::VirtualDisplay;

inline VirtualDisplay* g_display = nullptr;
inline std::string g_displayError;

struct Result {
    bool ok = false;
    QByteArray output;
};

inline Result run(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(g_display->name()));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Result result;
    result.ok = process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0;
    result.output = process.readAllStandardOutput();
    return result;
}

inline bool isOrange(QRgb pixel) {
    const QColor c(pixel);
    return c.red() > 230 && c.green() > 90 && c.green() < 140 && c.blue() < 40;
}
inline bool isWhite(QRgb pixel) {
    const QColor c(pixel);
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}
// Pixels of `image` inside `area` that pass `test`.
inline int count(const QImage& image, const QRect& area, bool (*test)(QRgb)) {
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// The app's window on the display: found by the app's process id, driven
// with xdotool in its own coordinates (its points: the window shows them 1:1).
class AppWindow {
public:
    bool find(qint64 pid) {
        m_pid = pid;
        return waitFor([&] {
            const Result found = run(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                      QString::number(pid)});
            const QList<QByteArray> ids = found.output.split('\n');
            for (const QByteArray& id : ids) {
                if (id.trimmed().isEmpty())
                    continue;
                m_id = QString::fromLatin1(id.trimmed());
                if (readGeometry() && m_size == QSize(375, 667))
                    return true;
            }
            return false;
        });
    }
    bool readGeometry() {
        const Result geometry =
            run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_id});
        if (!geometry.ok)
            return findAgain();
        QPoint at;
        QSize size;
        for (const QByteArray& line : geometry.output.split('\n')) {
            const QList<QByteArray> pair = line.split('=');
            if (pair.size() != 2)
                continue;
            const int value = pair[1].trimmed().toInt();
            if (pair[0] == "X")
                at.setX(value);
            else if (pair[0] == "Y")
                at.setY(value);
            else if (pair[0] == "WIDTH")
                size.setWidth(value);
            else if (pair[0] == "HEIGHT")
                size.setHeight(value);
        }
        m_origin = at;
        m_size = size;
        return true;
    }
    QPoint origin() const { return m_origin; }
    QSize size() const { return m_size; }

    // The window's picture as the screen shows it.
    QImage picture() const {
        // The window's own size: a player's full screen turns it to landscape.
        const QSize size = m_size.isValid() ? m_size : QSize(375, 667);
        const Result shot = run(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-f", "x11grab", "-video_size",
                                 QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), "-i",
                                 QStringLiteral("%1+%2,%3").arg(QString::fromStdString(g_display->name())).arg(m_origin.x()).arg(m_origin.y()),
                                 "-frames:v", "1", "-f", "image2", "-c:v", "png", "pipe:1"});
        return shot.ok ? QImage::fromData(shot.output, "PNG").convertToFormat(QImage::Format_RGB32) : QImage();
    }
    // Waits until the picture passes `test`; the last picture is kept.
    // A picture that never passed is kept as "failed-<test>-<n>".
    bool waitForPicture(const std::function<bool(const QImage&)>& test, int timeoutMs = kStepTimeoutMs) {
        const bool passed = waitFor(
            [&] {
                m_last = picture();
                return !m_last.isNull() && test(m_last);
            },
            timeoutMs);
        if (!passed)
            saveFailure();
        return passed;
    }
    // Clicks at `at` until the picture passes `test` (a click the window
    // takes before it handles input is lost: the next one lands).
    bool clickUntil(QPoint at, const std::function<bool(const QImage&)>& test, int tries = 3) {
        for (int i = 0; i < tries; ++i) {
            if (click(at) && waitFor([&] {
                    m_last = picture();
                    return !m_last.isNull() && test(m_last);
                }, 5000))
                return true;
        }
        saveFailure();
        return false;
    }
    // Waits until `area` of the picture differs from `before` and stays the
    // same between two pictures in a row (a page turned and settled).
    bool waitForChangeIn(const QRect& area, const QImage& before) {
        QImage previous;
        return waitForPicture([&](const QImage& image) {
            const QImage now = image.copy(area);
            const bool settled = now == previous;
            previous = now;
            return settled && now != before;
        });
    }
    QImage last(const QRect& area) const { return m_last.copy(area); }
    // The last picture as "failed-<test>-<n>" (journeys run side by side).
    void saveFailure() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        save(QStringLiteral("failed-%1-%2").arg(QString::fromLatin1(test ? test->name() : "journey")).arg(++m_failures));
    }
    void save(const QString& name) const {
        QDir().mkpath(QStringLiteral(TL_WINDOW_PICTURES));
        m_last.save(QStringLiteral(TL_WINDOW_PICTURES "/%1.png").arg(name));
    }

    bool click(QPoint at) { return xdotool({"mousemove", x(at), y(at), "click", "1"}); }
    // The pointer moved to `at` without a click (out of a picture's way).
    bool moveMouse(QPoint at) { return xdotool({"mousemove", x(at), y(at)}); }
    // Keys typed into the focused field, one after another.
    bool type(const QString& text) { return xdotool({"type", "--delay", "30", text}); }
    // One key pressed and released in the focused field (an X key name: "Return").
    bool key(const QString& name) { return xdotool({"key", name}); }
    // A press, moves along the way and a release of the left button.
    bool drag(QPoint from, QPoint to) {
        if (!xdotool({"mousemove", x(from), y(from), "mousedown", "1"}))
            return false;
        for (int i = 1; i <= 8; ++i) {
            const QPoint step = from + (to - from) * i / 8;
            if (!xdotool({"mousemove", x(step), y(step)}))
                return false;
        }
        return xdotool({"mouseup", "1"});
    }
    // Wheel notches: button 4 up, 5 down, 6 left, 7 right.
    bool wheel(QPoint at, int button, int notches) {
        return xdotool({"mousemove", x(at), y(at), "click", "--repeat", QString::number(notches), "--delay", "30",
                        QString::number(button)});
    }
    bool moveTo(QPoint place) {
        return xdotool({"windowmove", m_id, QString::number(place.x()), QString::number(place.y())}) &&
               waitFor([&] { return readGeometry() && m_origin == place; });
    }

private:
    // Qt makes the app's window anew (a new X id at the same place) when the
    // window first holds a GL-drawn view, such as a class's web page: the
    // app's one visible window is then this one.
    bool findAgain() {
        const Result found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                             QStringLiteral("--pid"), QString::number(m_pid)});
        const QList<QByteArray> ids = found.output.trimmed().split('\n');
        if (!found.ok || ids.size() != 1 || ids.front().trimmed().isEmpty() || ids.front().trimmed() == m_id.toLatin1())
            return false;
        m_id = QString::fromLatin1(ids.front().trimmed());
        return readGeometry();
    }
    QString x(QPoint at) const { return QString::number(m_origin.x() + at.x()); }
    QString y(QPoint at) const { return QString::number(m_origin.y() + at.y()); }
    bool xdotool(const QStringList& arguments) { return run(QStringLiteral("xdotool"), arguments).ok; }

    qint64 m_pid = 0;
    QString m_id;
    QPoint m_origin;
    QSize m_size;
    QImage m_last;
    int m_failures = 0;
};

// The tab bar along the bottom, white.
inline bool isInk(QRgb pixel) { return qGray(pixel) < 110; }

inline bool showsTabsBar(const QImage& image) { return count(image, QRect(120, 662, 240, 4), isWhite) > 800; }
// The tab bar along the bottom: white, its first item (selected) orange.
inline bool showsTabs(const QImage& image) {
    return count(image, QRect(20, 625, 55, 35), isOrange) > 40 && count(image, QRect(120, 662, 240, 4), isWhite) > 800;
}
// The course page's tabs: the orange underline under the left or the right
// title, whole (a pager between two pages draws it across both).
inline bool underlineUnder(const QImage& image, int page) {
    const QRect left(0, 312, 187, 8), right(188, 312, 187, 8);
    const int onLeft = count(image, left, isOrange), onRight = count(image, right, isOrange);
    return page == 0 ? onLeft > 150 && onRight < 10 : onRight > 150 && onLeft < 10;
}
// The login page's 登录 button, light orange until both fields are filled.
inline bool showsLoginPage(const QImage& image) {
    return count(image, QRect(40, 240, 290, 30), [](QRgb p) {
               const QColor c(p);
               return c.red() > 240 && c.green() > 150 && c.green() < 200 && c.blue() > 70 && c.blue() < 140;
           }) > 5000;
}
// The way from the explore tab to the demo school's live plan, shared by the
// class journeys (outside `windowtest` itself so no journey's own helper
// clashes with them).
namespace liveplan {
inline bool isTeal(QRgb pixel) {
    const QColor c(pixel);
    return std::abs(c.red() - 79) < 12 && std::abs(c.green() - 227) < 12 && std::abs(c.blue() - 193) < 12;
}
inline bool isPurple(QRgb pixel) {
    const QColor c(pixel);
    return std::abs(c.red() - 141) < 12 && std::abs(c.green() - 107) < 12 && std::abs(c.blue() - 191) < 12;
}
// A picture of the media (colour bars, a test pattern), not the screens' greys.
inline bool isVivid(QRgb pixel) {
    const QColor c(pixel);
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100 &&
           !isOrange(pixel);
}
// The middle of the 近期直播 column's first course set (course set 3, teal,
// beside the purple one) once it lies in the list, else -1.
inline int liveColumnRow(const QImage& image) {
    for (int y = 80; y + 60 < 600; y += 4)
        if (count(image, QRect(40, y, 100, 60), isTeal) > 5500 && count(image, QRect(205, y, 100, 60), isPurple) > 5500)
            return y + 30;
    return -1;
}
// The course and lesson pages' bottom bar, orange.
inline bool showsBottomBar(const QImage& image) { return count(image, QRect(0, 622, 375, 40), isOrange) > 13000; }
// The lowest task row of a directory: its orange kind tag on the left.
inline int lowestTaskRow(const QImage& image) {
    for (int y = 655; y > 100; y -= 2)
        if (count(image, QRect(15, y - 8, 40, 16), isOrange) > 40)
            return y;
    return -1;
}
// The rows of a directory's tasks from the top: their kind tags' middles
// (orange on the left only, unlike the banner of the plan's term above).
inline QList<int> taskRows(const QImage& image) {
    QList<int> rows;
    for (int y = 100; y < 660; y += 2) {
        const int tag = count(image, QRect(15, y - 8, 40, 16), isOrange);
        const bool banner = count(image, QRect(100, y - 8, 200, 16), isOrange) > 100;
        if (tag > 40 && !banner && (rows.isEmpty() || y - rows.back() > 30))
            rows.append(y);
    }
    return rows;
}
}  // namespace liveplan

// The Halvic provider in this process (its site over TLS, the live class
// over RTMP when asked); the app's core finds its ports in the run folder.
class HalvicRun {
public:
    bool start(bool liveClass, const QString& folder, std::string& error) {
        demo::HalvicProvider::Options options;
        options.site = true;
        options.liveClass = liveClass;
        if (!provider.Start(options)) {
            error = provider.Error();
            return false;
        }
        run = folder;
        if (!provider.Site().WriteRunFolder(run.toStdString(), provider.RtmpPort(), provider.MediaPort())) {
            error = "the run folder could not be written";
            return false;
        }
        QFile file(run + QStringLiteral("/settings.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            error = "no settings in the run folder";
            return false;
        }
        settings = QJsonDocument::fromJson(file.readAll()).object();
        return !settings.isEmpty();
    }

    demo::HalvicProvider provider;
    QString run;
    QJsonObject settings;
};

class WindowJourneys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_display = new VirtualDisplay;
        if (!g_display->start("1024x768x24", g_displayError)) {
            delete g_display;
            g_display = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete g_display;
        g_display = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(g_display, nullptr) << "the window tests need an X server: " << g_displayError;
        ASSERT_TRUE(folder_.isValid());
    }
    void TearDown() override {
        if (app_.state() != QProcess::NotRunning) {
            app_.terminate();
            if (!app_.waitForFinished(5000)) {
                app_.kill();
                app_.waitForFinished();
            }
        }
    }

    // Starts the app in the window against `school`, on a first launch;
    // `extraSettings` (a provider's hosts and CA) come on top of its settings.
    void launch(tltest::DemoServer& school, const QJsonObject& extraSettings = {}) {
        QFile settings(folder_.filePath(QStringLiteral("settings.json")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The maker's cloud and statistics on the school too: nothing leaves the machine.
        QJsonObject values{{QStringLiteral("storeBaseURLString"), school.urlString("store/")},
                           {QStringLiteral("makerOpenAPIBaseURLString"), school.urlString()},
                           {QStringLiteral("makerSiteBaseURLString"), school.urlString()},
                           {QStringLiteral("makerStatisticsBaseURLString"), school.urlString()}};
        for (auto it = extraSettings.begin(); it != extraSettings.end(); ++it)
            values.insert(it.key(), it.value());
        settings.write(QJsonDocument(values).toJson());
        settings.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(g_display->name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app_.setProcessEnvironment(environment);
        app_.setProcessChannelMode(QProcess::MergedChannels);
        app_.start(QStringLiteral(TL_APP_PROGRAM),
                   {"--school", school.urlString(), "--data-root", folder_.filePath(QStringLiteral("data")),
                    "--settings", settings.fileName()});
        ASSERT_TRUE(app_.waitForStarted()) << "the app did not start";
        ASSERT_TRUE(window_.find(app_.processId())) << "the app's window did not show";
    }
    // From the tabs: the Me tab asks a visitor to log in; the demo student's
    // name and password typed show in the fields; logged in, back on the tabs.
    void logInFromTheMeTab(tltest::DemoServer& school, const QString& picture) {
        ASSERT_TRUE(window_.clickUntil({112, 640}, showsLoginPage)) << "the login page";  // 我, the second of five tabs
        ASSERT_TRUE(window_.click({187, 127}));
        ASSERT_TRUE(window_.type(QString::fromLatin1(demo::Accounts::kStudentEmail)));
        ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return count(i, QRect(30, 112, 280, 30), isInk) > 150; }))
            << "the typed name shows";
        ASSERT_TRUE(window_.click({187, 183}));
        ASSERT_TRUE(window_.type(QString::fromLatin1(demo::Accounts::kStudentPassword)));
        ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return count(i, QRect(30, 168, 280, 30), isInk) > 30; }))
            << "the password's dots show";
        window_.save(picture);
        ASSERT_TRUE(window_.click({187, 256}));
        ASSERT_TRUE(requested(school, "POST", "/mapi_v2/User/login"));
        ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return !showsLoginPage(i) && showsTabsBar(i); }))
            << "logged in, back on the tabs";
    }
    // Logged in as the demo student, the explore tab's 近期直播 column, its
    // course set 3 (its plan 5 the student's), 进入学习 and the plan's 目录.
    void openTheLivePlanDirectory(tltest::DemoServer& school, const QString& picturePrefix) {
        using namespace liveplan;
        ASSERT_TRUE(window_.waitForPicture(showsTabs)) << "the first launch reaches the tabs";
        ASSERT_NO_FATAL_FAILURE(logInFromTheMeTab(school, picturePrefix + QStringLiteral("-01-login")));
        ASSERT_TRUE(window_.clickUntil({37, 640}, showsTabs)) << "the explore tab";
        // The wheel takes the list down until the 近期直播 column shows, settled.
        int row = -1;
        for (int turns = 0; turns < 12 && row < 0; ++turns) {
            ASSERT_TRUE(window_.wheel({187, 400}, 5, 5));
            ASSERT_TRUE(waitUntilSettled());
            row = liveColumnRow(window_.last(QRect(0, 0, 375, 667)));
        }
        ASSERT_GT(row, 0) << "the 近期直播 column";
        window_.save(picturePrefix + QStringLiteral("-02-live-column"));
        ASSERT_TRUE(window_.click({97, row}));
        ASSERT_TRUE(requested(school, "GET", "/api/me/course_sets/3/course_members"));
        ASSERT_TRUE(window_.waitForPicture(showsBottomBar)) << "进入学习 along the bottom";
        window_.save(picturePrefix + QStringLiteral("-03-course-set"));
        ASSERT_TRUE(window_.click({187, 642}));
        ASSERT_TRUE(requested(school, "GET", "/api/courses/5"));
        // 目录, the middle tab, lists the plan's tasks.
        ASSERT_TRUE(window_.clickUntil({187, 296}, [](const QImage& i) {
            return count(i, QRect(125, 312, 125, 8), isOrange) > 100 && lowestTaskRow(i) > 0;
        })) << "the plan's directory";
    }
    // Until two pictures in a row are the same (a list's scroll ended).
    bool waitUntilSettled() {
        QImage previous;
        return window_.waitForPicture([&](const QImage& i) {
            const bool settled = i == previous;
            previous = i;
            return settled;
        });
    }
    // The app on `school` with the Halvic provider's class: the school names
    // the provider's site, the app's core finds its ports in the run folder.
    void launchWithHalvic(tltest::DemoServer& school, const HalvicRun& halvic) {
        school.setHalvicDomain(halvic.provider.Site().Domain());
        school.installLive();
        qputenv("HV_RUN_HOME", halvic.run.toUtf8());
        launch(school, halvic.settings);
        qunsetenv("HV_RUN_HOME");
    }
    bool requested(tltest::DemoServer& school, const char* method, const char* path) {
        return waitFor([&] { return !school.requestsTo(method, path).empty(); });
    }

    QTemporaryDir folder_;
    QProcess app_;
    AppWindow window_;
};

}  // namespace windowtest
