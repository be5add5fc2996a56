/*
 * Registers two gallery entries: a canvas of five study rows, and the QR scanner showing a
 * prepared camera frame. The rows are plain cells filled with sample models and stacked by index.
 * The scanner entry replaces the process-wide camera devices and permissions with fakes, builds
 * the controller, feeds it one picture from scannerFrame and then takes the fakes out again. That
 * order matters, because the controller must meet the fakes while it is being built and later
 * entries must not.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Login/TLQRCodeViewController.h"
#include "Controllers/Me/TLMyStudyCell.h"
#include "Controllers/Me/V9TLMyStudyCell.h"
#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "Models/V9TLCourseData.h"
#include "os/camera/FakeCameraCapture.h"
#include "os/foundation/CurrentInstance.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Permissions.h"
#include "os/ui/Screen.h"

#include <QCoreApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr double kRowHeight = 130;

// Each kind of study row: a live plan, a plan done, a classroom, a course
// learnt through a classroom and a teaching row with its participants.
const bool studyRowsRegistered = gallery::add(QStringLiteral("me/study-rows"), [] {
    os::View* canvas = gallery::canvas(375, 5 * kRowHeight);
    // Puts a cell at its row index, so row 3 starts at y = 3 * 130 = 390 on a canvas 650 high.
    // Callers set the data first, since the layout forced here is the one that gets shown. The V9
    // cells pass through the same parameter because they derive from TLMyStudyCell.
    const auto place = [canvas](TLMyStudyCell* cell, int row) {
        cell->setFrame(os::Rect(0, row * kRowHeight, 375, kRowHeight));
        canvas->addSubview(cell);
        cell->layoutIfNeeded();
    };
    // The counts are strings, as the model holds them. The live row gets 2 of 6 tasks and the
    // finished one 4 of 4, so learned equals total there.
    const auto plan = [](const QString& title, const QString& type, const QString& learned, const QString& total) {
        auto project = std::make_shared<TLCProjectData>();
        project->learnedNum = learned;
        project->publishedTaskNum = total;
        project->courseSet = std::make_shared<TLCourseInfoData>();
        project->courseSet->title = title;
        project->courseSet->type = type;
        return project;
    };
    auto* live = new TLMyStudyCell;
    live->setProjectData(plan(QStringLiteral("Excel 数据分析 · 直播"), QStringLiteral("live"), QStringLiteral("2"),
                              QStringLiteral("6")));
    place(live, 0);
    auto* done = new TLMyStudyCell;
    done->setProjectData(plan(QStringLiteral("摄影入门 · 基础班"), QStringLiteral("normal"), QStringLiteral("4"),
                              QStringLiteral("4")));
    place(done, 1);
    auto* classroom = new TLMyStudyCell;
    auto room = std::make_shared<TLClassroomData>();
    room->title = QStringLiteral("职场技能班 · 第1期");
    classroom->setClassroomData(room);
    place(classroom, 2);
    auto* throughClassroom = new V9TLMyStudyCell;
    auto course = std::make_shared<V9TLCourseData>();
    course->title = QStringLiteral("写作训练营");
    course->type = QStringLiteral("normal");
    // The joined type and the classroom title are what set this course apart from the plain plans
    // above.
    course->joinedType = QStringLiteral("classroom");
    course->classroomTitle = QStringLiteral("写作训练营 · 第2期");
    throughClassroom->setCourseData(course);
    auto progress = std::make_shared<TLCourseProgressData>();
    progress->learnedNum = QStringLiteral("0");
    progress->totalLesson = QStringLiteral("5");
    throughClassroom->setProgressData(progress);
    place(throughClassroom, 3);
    auto* teaching = new V9TLMyStudyCell;
    auto taught = std::make_shared<V9TLCourseData>();
    taught->title = QStringLiteral("英语口语 · 教学");
    taught->type = QStringLiteral("normal");
    taught->parentId = QStringLiteral("0");
    taught->studentNum = QStringLiteral("86");
    teaching->setCourseData(taught);
    // The teaching row has no learning progress, so null is passed and the participant count of 86
    // comes from the course.
    teaching->setProgressData(nullptr);
    place(teaching, 4);
    return gallery::of(canvas);
});

// A camera frame with a QR code (made by qrencode when it is there) where
// the scanner's crop frame shows it.
QImage scannerFrame(const os::Rect& crop, double width, double height) {
    // The frame has two pixels for each point, so every position taken from the crop rectangle is
    // doubled below.
    QImage frame(int(width) * 2, int(height) * 2, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient shade(0, 0, 0, frame.height());
    shade.setColorAt(0, QColor(70, 80, 90));
    shade.setColorAt(1, QColor(150, 140, 120));
    painter.fillRect(frame.rect(), shade);
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("code.png"));
    QProcess qrencode;
    qrencode.start(QStringLiteral("qrencode"), {QStringLiteral("-s"), QStringLiteral("6"), QStringLiteral("-o"), file,
                                                QStringLiteral("https://school.example/mapi_v2/School/loginSchoolWithSite")});
    // A missing program makes waitForFinished return false, and a failed run gives a non-zero exit
    // code. In both cases the frame keeps just its gradient and the entry is still built.
    if (qrencode.waitForFinished(10000) && qrencode.exitCode() == 0) {
        const QImage code(file);
        // Centres the code on the crop frame. With a crop centre at x = 187.5 points and a code
        // 200 pixels wide, the left edge lies at 375 - 100 = 275 pixels.
        painter.drawImage(QPointF((crop.x() + crop.width() / 2) * 2 - code.width() / 2.0,
                                  (crop.y() + crop.height() / 2) * 2 - code.height() / 2.0),
                          code);
    }
    painter.end();
    return frame;
}

const bool scannerRegistered = gallery::add(QStringLiteral("login/qr-scanner"), [] {
    // A camera the scanner may use.
    static os::FakeCameraDevices cameras;
    // Both fakes are static so that they outlive this builder, because the returned scanner may
    // still refer to them.
    static os::FakePermissions permissions;
    permissions.setStatus(os::PermissionKind::Camera, os::AuthorizationStatus::Authorized);
    os::CurrentInstance<os::CameraDevices>::install(&cameras);
    os::Permissions::setCurrent(&permissions);
    auto* scanner = new TLQRCodeViewController;
    gallery::Built built = gallery::ofController(new os::NavigationController(scanner));
    // The capture is null when the scanner has not opened one; the entry then shows the scanner
    // without a picture.
    if (os::FakeCameraCapture* capture = cameras.lastCapture()) {
        const os::Rect screen = os::Screen::main().bounds();
        // The crop view's frame is read only after ofController has built the screen, so the code
        // is drawn where the scanner really shows its opening.
        capture->setFrames({scannerFrame(scanner->scanCropView()->frame(), screen.width(), screen.height())});
        // The frame is shown, not read: the scanner would stop on it.
        capture->setFrameHandler({});
        if (!capture->isRunning())
            capture->start();
        capture->playNextFrame();
        // Lets events posted while the frame was played be handled before the fakes are removed.
        QCoreApplication::processEvents();
    }
    os::CurrentInstance<os::CameraDevices>::install(nullptr);
    os::Permissions::setCurrent(nullptr);
    return built;
});

}  // namespace
