#pragma once

// The app in its real window, as a person uses it: an X server of its own
// (Xvfb on a display number it picks itself), the demo school on a free
// port, the mouse, the wheel and the keys driven by xdotool, and a picture
// of the window after every step (build/demo-screenshots/window/, beside the
// walk's). Each step waits for what the window or the school shows.
#include "demo/Accounts.h"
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

#include <chrono>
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
            return false;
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

    // The window's picture as the screen shows it.
    QImage picture() const {
        const Result shot = run(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-f", "x11grab", "-video_size", "375x667", "-i",
                                 QStringLiteral("%1+%2,%3").arg(QString::fromStdString(g_display->name())).arg(m_origin.x()).arg(m_origin.y()),
                                 "-frames:v", "1", "-f", "image2", "-c:v", "png", "pipe:1"});
        return shot.ok ? QImage::fromData(shot.output, "PNG").convertToFormat(QImage::Format_RGB32) : QImage();
    }
    // Waits until the picture passes `test`; the last picture is kept.
    // A picture that never passed is kept as "failed-<n>".
    bool waitForPicture(const std::function<bool(const QImage&)>& test, int timeoutMs = kStepTimeoutMs) {
        const bool passed = waitFor(
            [&] {
                m_last = picture();
                return !m_last.isNull() && test(m_last);
            },
            timeoutMs);
        if (!passed)
            save(QStringLiteral("failed-%1").arg(++m_failures));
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
        save(QStringLiteral("failed-%1").arg(++m_failures));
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
    QString x(QPoint at) const { return QString::number(m_origin.x() + at.x()); }
    QString y(QPoint at) const { return QString::number(m_origin.y() + at.y()); }
    bool xdotool(const QStringList& arguments) { return run(QStringLiteral("xdotool"), arguments).ok; }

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

    // Starts the app in the window against `school`, on a first launch.
    void launch(tltest::DemoServer& school) {
        QFile settings(folder_.filePath(QStringLiteral("settings.json")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The maker's cloud and statistics on the school too: nothing leaves the machine.
        settings.write(QJsonDocument(QJsonObject{{QStringLiteral("storeBaseURLString"), school.urlString("store/")},
                                                 {QStringLiteral("makerOpenAPIBaseURLString"), school.urlString()},
                                                 {QStringLiteral("makerSiteBaseURLString"), school.urlString()},
                                                 {QStringLiteral("makerStatisticsBaseURLString"), school.urlString()}})
                           .toJson());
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
    bool requested(tltest::DemoServer& school, const char* method, const char* path) {
        return waitFor([&] { return !school.requestsTo(method, path).empty(); });
    }

    QTemporaryDir folder_;
    QProcess app_;
    AppWindow window_;
};

}  // namespace windowtest
