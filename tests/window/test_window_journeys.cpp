// The app in its real window, as a person uses it: an X server of its own
// (Xvfb on a display number it picks itself), the demo school on a free
// port, the mouse and the wheel driven by xdotool, and a picture of the
// window after every step (build/demo-screenshots/window/, beside the
// walk's). Each step waits for what the window or the school shows. The
// newer screens: first launch, a course page turned by a drag and the wheel,
// the plan chooser over a moved window, joining; a plan of my courses turned
// by a drag and the wheel, and typing into a homework's blanks. The older
// ones: the splash pages, typing a login, caching a lesson while its
// progress shows and playing it from the device.
#include "demo/Accounts.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"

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

namespace {

// A bound on one step (it takes a second or two; this only ends a stuck one).
constexpr int kStepTimeoutMs = 30000;

// Until `condition` holds or `timeoutMs` passed (events of this process are
// handled meanwhile: the school answers on its own threads).
bool waitFor(const std::function<bool()>& condition, int timeoutMs = kStepTimeoutMs) {
    return tltest::waitUntil(condition, timeoutMs);
}

// An X server for this program alone: Xvfb finds a free display number
// itself and writes it to a pipe (-displayfd).
class VirtualDisplay {
public:
    bool start(std::string& error) {
        int fds[2];
        if (pipe(fds) != 0) {
            error = "no pipe for Xvfb";
            return false;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            error = "cannot fork for Xvfb";
            return false;
        }
        std::string number;
        pollfd reader{fds[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            if (poll(&reader, 1, 200) <= 0)
                continue;
            char buffer[16];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, size_t(got));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            error = "Xvfb did not start (is the xvfb package installed? scripts/setup installs it)";
            stop();
            return false;
        }
        m_display = ":" + QString::fromStdString(number).trimmed();
        return true;
    }
    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    ~VirtualDisplay() { stop(); }
    const QString& name() const { return m_display; }

private:
    pid_t m_pid = -1;
    QString m_display;
};

VirtualDisplay* g_display = nullptr;
std::string g_displayError;

struct Result {
    bool ok = false;
    QByteArray output;
};

Result run(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), g_display->name());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Result result;
    result.ok = process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0;
    result.output = process.readAllStandardOutput();
    return result;
}

bool isOrange(QRgb pixel) {
    const QColor c(pixel);
    return c.red() > 230 && c.green() > 90 && c.green() < 140 && c.blue() < 40;
}
bool isWhite(QRgb pixel) {
    const QColor c(pixel);
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}
// Pixels of `image` inside `area` that pass `test`.
int count(const QImage& image, const QRect& area, bool (*test)(QRgb)) {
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
                                 QStringLiteral("%1+%2,%3").arg(g_display->name()).arg(m_origin.x()).arg(m_origin.y()),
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
    // Keys typed into the focused field, one after another.
    bool type(const QString& text) { return xdotool({"type", "--delay", "30", text}); }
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
bool showsTabsBar(const QImage& image) { return count(image, QRect(120, 662, 240, 4), isWhite) > 800; }
// The tab bar along the bottom: white, its first item (selected) orange.
bool showsTabs(const QImage& image) {
    return count(image, QRect(20, 625, 55, 35), isOrange) > 40 && count(image, QRect(120, 662, 240, 4), isWhite) > 800;
}
// The course page's tabs: the orange underline under the left or the right
// title, whole (a pager between two pages draws it across both).
bool underlineUnder(const QImage& image, int page) {
    const QRect left(0, 312, 187, 8), right(188, 312, 187, 8);
    const int onLeft = count(image, left, isOrange), onRight = count(image, right, isOrange);
    return page == 0 ? onLeft > 150 && onRight < 10 : onRight > 150 && onLeft < 10;
}
// The login page's 登录 button, light orange until both fields are filled.
bool showsLoginPage(const QImage& image) {
    return count(image, QRect(40, 240, 290, 30), [](QRgb p) {
               const QColor c(p);
               return c.red() > 240 && c.green() > 150 && c.green() < 200 && c.blue() > 70 && c.blue() < 140;
           }) > 5000;
}
// A plan page's three tabs (介绍, 目录, 评价): the orange underline whole
// under `tab`, at the row `top` (lower under the banner, higher once the
// page scrolled the banner away).
bool planTabUnder(const QImage& image, int tab, int top = 312) {
    for (int t = 0; t < 3; ++t) {
        const int orange = count(image, QRect(125 * t, top, 125, 8), isOrange);
        if (t == tab ? orange < 100 : orange > 10)
            return false;
    }
    return true;
}
bool isInk(QRgb pixel) { return qGray(pixel) < 110; }
bool joinBarShown(const QImage& image) { return count(image, QRect(0, 625, 375, 35), isOrange) > 8000; }

class WindowJourneys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_display = new VirtualDisplay;
        if (!g_display->start(g_displayError)) {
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
        environment.insert(QStringLiteral("DISPLAY"), g_display->name());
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

TEST_F(WindowJourneys, TheNewerScreensFromTheFirstLaunchToJoiningACourse) {
    tltest::DemoServer school;
    launch(school);
    ASSERT_TRUE(window_.waitForPicture(showsTabs)) << "the first launch reaches the tabs";
    window_.save(QStringLiteral("01-tabs"));

    // The course set of the first tile: a visitor sees the join bar.
    ASSERT_TRUE(window_.click({97, 530}));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return underlineUnder(i, 0) && joinBarShown(i); }))
        << "the course page with its join bar";
    window_.save(QStringLiteral("02-course-page"));

    // A horizontal drag of the mouse turns the page, as a finger does.
    ASSERT_TRUE(window_.drag({320, 450}, {60, 455}));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return underlineUnder(i, 1); }));
    window_.save(QStringLiteral("03-dragged-to-reviews"));

    // Wheel notches to the left turn it back and leave it on a whole page.
    ASSERT_TRUE(window_.wheel({200, 450}, 6, 3));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return underlineUnder(i, 0); }));
    window_.save(QStringLiteral("04-wheeled-to-intro"));

    // The window moved, the plan chooser opens over it.
    ASSERT_TRUE(window_.moveTo({300, 60}));
    ASSERT_TRUE(window_.waitForPicture(joinBarShown));
    window_.save(QStringLiteral("05-moved"));
    ASSERT_TRUE(window_.click({187, 642}));  // 加入学习: a visitor is asked first
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return !joinBarShown(i); })) << "the visitor question";
    window_.save(QStringLiteral("06-visitor-question"));

    // 确定: the plan chooser slides up from the bottom of the moved window
    // (a window of its own above the app's), its top bar white over the dimmed page.
    ASSERT_TRUE(window_.click({254, 363}));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return count(i, QRect(0, 140, 375, 30), isWhite) > 10000 && count(i, QRect(0, 0, 375, 60), isOrange) < 100 &&
               joinBarShown(i);
    })) << "the plan chooser opens over the window where it now stands";
    window_.save(QStringLiteral("07-plan-chooser"));

    // 确认 joins the first plan (free): the bar goes, the page stays.
    ASSERT_TRUE(window_.click({187, 642}));
    ASSERT_TRUE(requested(school, "POST", "/api/courses/1/members"));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return !joinBarShown(i) && underlineUnder(i, 0) && count(i, QRect(0, 0, 375, 60), isOrange) > 15000;
    })) << "joined: no join bar any more";
    window_.save(QStringLiteral("08-joined"));
}

TEST_F(WindowJourneys, TheNewerScreensFromMyCoursesToTypingAHomeworksBlanks) {
    tltest::DemoServer school;
    // The services the demo-school program runs as well.
    school.installMyStudy();
    school.installMeLists();
    launch(school);
    ASSERT_TRUE(window_.waitForPicture(showsTabs)) << "the first launch reaches the tabs";
    ASSERT_NO_FATAL_FAILURE(logInFromTheMeTab(school, QStringLiteral("21-login-typed")));
    // The Me tab lists the student's plans under 课程, the first under way.
    ASSERT_TRUE(window_.clickUntil({140, 640}, [](const QImage& i) {
        return count(i, QRect(30, 228, 40, 6), isOrange) > 60 && count(i, QRect(145, 252, 120, 20), isInk) > 40 &&
               count(i, QRect(145, 296, 80, 14), isOrange) > 40;
    })) << "my courses, the first row with its progress";
    window_.save(QStringLiteral("22-my-courses"));

    // The first row opens its plan's page.
    ASSERT_TRUE(window_.click({200, 280}));
    ASSERT_TRUE(requested(school, "GET", "/api/courses/1"));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return planTabUnder(i, 0); })) << "the plan page on 介绍";
    window_.save(QStringLiteral("23-plan-page"));

    // Drags of the mouse turn it page by page, to 目录 and on to 评价.
    for (int tab : {1, 2}) {
        ASSERT_TRUE(window_.drag({320, 450}, {60, 455}));
        ASSERT_TRUE(window_.waitForPicture([tab](const QImage& i) { return planTabUnder(i, tab); }))
            << "dragged to tab " << tab;
    }
    window_.save(QStringLiteral("24-plan-dragged-to-reviews"));
    // Wheel notches to the left turn it back and leave it on a whole page.
    ASSERT_TRUE(window_.wheel({200, 450}, 6, 3));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return planTabUnder(i, 1); }))
        << "wheeled back to 目录, settled on it";
    window_.save(QStringLiteral("25-plan-wheeled-to-directory"));

    // The wheel scrolls the directory up under the bar (the banner goes),
    // down to the homework's row with its orange 作业 tag.
    ASSERT_TRUE(window_.wheel({200, 500}, 5, 5));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return planTabUnder(i, 1, 102) && count(i, QRect(15, 532, 40, 20), isOrange) > 60;
    })) << "the directory scrolled to the homework";
    window_.save(QStringLiteral("26-plan-directory-scrolled"));
    ASSERT_TRUE(window_.click({100, 542}));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return count(i, QRect(0, 620, 375, 40), isOrange) > 12000; }))
        << "the homework's description with 开始答题";
    window_.save(QStringLiteral("27-homework"));

    // 开始答题: the first question; three drags to the fourth, page by page.
    ASSERT_TRUE(window_.click({187, 642}));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return count(i, QRect(0, 620, 375, 40), isOrange) < 100 && count(i, QRect(290, 75, 20, 20), isOrange) > 5;
    })) << "the first question";
    const QRect question(0, 110, 375, 200);
    for (int turn = 1; turn <= 3; ++turn) {
        const QImage before = window_.last(question);
        ASSERT_TRUE(window_.drag({320, 450}, {60, 455}));
        ASSERT_TRUE(window_.waitForChangeIn(question, before)) << "turn " << turn;
    }
    // The fill-in question: its two blanks, white fields with their placeholders.
    const auto pureWhite = [](QRgb p) { return p == qRgb(255, 255, 255); };
    const QRect firstBlank(15, 188, 100, 28), secondBlank(15, 258, 100, 28);
    ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) {
        return count(i, QRect(60, 192, 240, 16), pureWhite) > 3000 && count(i, QRect(60, 262, 240, 16), pureWhite) > 3000 &&
               count(i, firstBlank, isInk) == 0 && count(i, secondBlank, isInk) == 0;
    })) << "question 4's two empty blanks";
    window_.save(QStringLiteral("28-homework-blanks"));

    // What is typed into each blank shows in it.
    ASSERT_TRUE(window_.click({187, 201}));
    ASSERT_TRUE(window_.type(QStringLiteral("3")));
    ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) { return count(i, firstBlank, isInk) > 20; }))
        << "the first blank shows the typed 3";
    ASSERT_TRUE(window_.click({187, 271}));
    ASSERT_TRUE(window_.type(QStringLiteral("4")));
    ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) {
        return count(i, firstBlank, isInk) > 20 && count(i, secondBlank, isInk) > 20;
    })) << "both blanks show what was typed";
    window_.save(QStringLiteral("29-homework-blanks-typed"));
}

TEST_F(WindowJourneys, TheOlderScreensFromTheSplashPagesToPlayingACachedLesson) {
    tltest::DemoServer school;
    school.setServerVersion("8.0.13");
    school.setHlsFolder(TL_DEMO_HLS_DIR);
    // The services the demo-school program runs as well.
    school.installMyStudy();
    school.installMeLists();
    launch(school);
    // The school's two splash pages, the first orange.
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return count(i, QRect(0, 0, 375, 200), isOrange) > 70000; }));
    window_.save(QStringLiteral("11-older-splash"));
    ASSERT_TRUE(window_.drag({320, 300}, {40, 300}));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return count(i, QRect(0, 0, 375, 200), isOrange) < 100; }))
        << "a mouse drag turns to the second page";
    window_.save(QStringLiteral("12-older-splash-2"));
    ASSERT_TRUE(window_.click({330, 628}));  // 跳过
    ASSERT_TRUE(window_.waitForPicture(showsTabs)) << "skipping reaches the tabs";
    window_.save(QStringLiteral("13-older-tabs"));

    // The Me tab asks a visitor to log in; what is typed shows in the fields.
    ASSERT_NO_FATAL_FAILURE(logInFromTheMeTab(school, QStringLiteral("14-older-login-typed")));
    window_.save(QStringLiteral("15-older-logged-in"));

    // Course 1's directory offers its minute-long lessons to cache.
    ASSERT_TRUE(window_.click({97, 310}));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return count(i, QRect(0, 312, 125, 8), isOrange) > 100; }))
        << "the course page";
    ASSERT_TRUE(window_.click({187, 296}));  // 目录
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return count(i, QRect(125, 312, 125, 8), isOrange) > 100 && count(i, QRect(150, 330, 75, 22), isOrange) > 40 &&
               count(i, QRect(60, 378, 200, 18), isInk) > 40;
    })) << "the directory with its 缓存课时 and its lessons";
    ASSERT_TRUE(window_.click({187, 341}));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return count(i, QRect(260, 622, 110, 40), isOrange) > 3500 && count(i, QRect(20, 125, 200, 16), isInk) > 40;
    })) << "the lesson chooser with the course's lessons";
    window_.save(QStringLiteral("16-older-lesson-chooser"));
    // The download waits at its 30th segment until the picture of its progress is taken.
    const std::string held = "/hls/lesson-long/hd/segment30";
    QFile segment(QStringLiteral(TL_DEMO_HLS_DIR "/lesson-long/hd/segment30"));
    ASSERT_TRUE(segment.open(QIODevice::ReadOnly)) << "the demo's lessons are made by the build";
    demo::Reply segmentReply;
    segmentReply.body = segment.readAll().toStdString();
    segmentReply.contentType = "application/octet-stream";
    school.setReply("GET", held, demo::Reply::held(segmentReply));
    ASSERT_TRUE(window_.click({60, 133}));
    ASSERT_TRUE(window_.click({315, 642}));  // 缓存
    ASSERT_TRUE(waitFor([&] { return school.heldCount() > 0; })) << "the lesson is caching";
    // The chooser goes by itself once it said so; back to the tabs, to the downloads tab.
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return count(i, QRect(125, 312, 125, 8), isOrange) > 100 && count(i, QRect(60, 378, 200, 18), isInk) > 40;
    })) << "back on the directory";
    ASSERT_TRUE(window_.click({30, 42}));  // 返回
    ASSERT_TRUE(window_.waitForPicture(showsTabs));
    ASSERT_TRUE(window_.click({187, 640}));  // 缓存, the third of five tabs
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return showsTabsBar(i) && count(i, QRect(150, 90, 200, 20), isInk) > 40;
    })) << "the downloads tab lists the course";
    ASSERT_TRUE(window_.click({187, 115}));
    ASSERT_TRUE(window_.click({280, 90}));    // 缓存中
    // Settled on 缓存中: its row at the left, its download ring (orange) at the right.
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return count(i, QRect(188, 106, 187, 10), isOrange) > 40 && count(i, QRect(0, 106, 187, 10), isOrange) == 0 &&
               count(i, QRect(10, 130, 150, 24), isInk) > 40 && count(i, QRect(300, 122, 75, 40), isOrange) > 20;
    })) << "the waiting list with the caching lesson and its progress";
    window_.save(QStringLiteral("17-older-caching"));
    school.removeReply("GET", held);
    school.releaseHeld();
    ASSERT_TRUE(requested(school, "GET", "/hls/lesson-long/hd/segment59"));
    // Cached: the finished list plays it from the device.
    ASSERT_TRUE(window_.click({95, 90}));     // 已缓存
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return count(i, QRect(0, 106, 187, 10), isOrange) > 40 && count(i, QRect(188, 106, 187, 10), isOrange) == 0 &&
               count(i, QRect(10, 130, 150, 24), isInk) > 40;
    })) << "the cached lesson";
    window_.save(QStringLiteral("18-older-cached"));
    const size_t segmentsBefore = school.requestsTo("GET", "/hls/lesson-long/hd/segment0").size();
    ASSERT_TRUE(window_.click({100, 142}));
    // The player's colour bars: yellow and cyan side by side in the middle of the screen.
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        const QColor yellow(i.pixel(80, 300)), cyan(i.pixel(134, 300));
        return yellow.red() > 150 && yellow.green() > 150 && yellow.blue() < 60 && cyan.green() > 150 &&
               cyan.blue() > 150 && cyan.red() < 60;
    })) << "the cached lesson plays";
    window_.save(QStringLiteral("19-older-playing-cached"));
    EXPECT_EQ(school.requestsTo("GET", "/hls/lesson-long/hd/segment0").size(), segmentsBefore)
        << "played from the device, not the school";
}

}  // namespace
