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
#include "tests/window/window_journey_support.h"

namespace {

using namespace windowtest;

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
bool joinBarShown(const QImage& image) { return count(image, QRect(0, 625, 375, 35), isOrange) > 8000; }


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

    // 确认 joins the first plan (free): the chooser goes, the page stays, and
    // its bar now leads a member into the plan.
    const size_t planLoads = school.requestsTo("GET", "/api/courses/1").size();
    ASSERT_TRUE(window_.click({187, 642}));
    ASSERT_TRUE(requested(school, "POST", "/api/courses/1/members"));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return joinBarShown(i) && underlineUnder(i, 0) && count(i, QRect(0, 140, 375, 30), isWhite) < 10000 &&
               count(i, QRect(0, 0, 375, 60), isOrange) > 15000;
    })) << "joined: the page with its bar into the plan";
    window_.save(QStringLiteral("08-joined"));
    ASSERT_TRUE(window_.click({187, 642}));  // 进入学习
    ASSERT_TRUE(waitFor([&] { return school.requestsTo("GET", "/api/courses/1").size() > planLoads; }))
        << "the plan's page opens";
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
