/*
 * Registers gallery entries for the cells of the question, reply and contact lists, filled with
 * fixed sample data. The sample functions build a fresh data object for each call, the entry gives
 * it to a new cell, and the cell is placed on a canvas and laid out before the result is returned.
 * Single cells go through row, while the entries that show two variants stack them on a canvas of
 * their own.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Chat/TLContactCell.h"
#include "Controllers/Chat/TLNotificationsData.h"
#include "Controllers/Thread/TLCFAQListViewCell.h"
#include "Controllers/Thread/TLMyQuestionCells.h"
#include "Controllers/Thread/TLMyQuestionData.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewCell.h"

namespace {

// The picture is addressed as a Qt resource, so the samples that embed it don't depend on a
// network. It stands before the entries because constants in one file are initialised from top to
// bottom.
const QString kPicture = QStringLiteral("qrc:/images/LaunchIcon.svg");

// A cell in a white row of the screen's width, laid out at `height`.
gallery::Built row(os::TableViewCell* cell, double height) {
    os::View* canvas = gallery::canvas(375, height);
    // This replaces any frame the caller gave the cell, so the height passed in is the one that
    // counts.
    cell->setFrame(os::Rect(0, 0, 375, height));
    canvas->addSubview(cell);
    cell->layoutIfNeeded();
    return gallery::of(canvas);
}

// Only the type varies between samples. Whatever differs between two cells filled from here
// therefore comes from the type.
std::shared_ptr<TLQuestionData> sampleThread(const QString& type) {
    auto thread = std::make_shared<TLQuestionData>();
    thread->questionId = QStringLiteral("7");
    thread->type = type;
    thread->title = QStringLiteral("光圈和快门应该先调哪个？拍夜景的时候总是糊");
    thread->nickname = QStringLiteral("小周");
    thread->postNum = QStringLiteral("12");
    thread->latestPostTime = QStringLiteral("2024-03-02T10:20:00+08:00");
    thread->createdTime = QStringLiteral("2024-03-01T21:05:00+08:00");
    thread->courseId = QStringLiteral("1");
    thread->courseTitle = QStringLiteral("摄影入门 · 基础班");
    thread->content = QStringLiteral("<p>先定光圈还是先定快门？下面是我拍的：</p><p><img src=\"%1\"></p>").arg(kPicture);
    return thread;
}

// Both the my-thread and the my-reply entries use this sample, so a change here alters both
// pictures.
std::shared_ptr<TLMyQuestionData> sampleEntry() {
    auto entry = std::make_shared<TLMyQuestionData>();
    entry->Id = QStringLiteral("7");
    entry->type = QStringLiteral("question");
    entry->title = QStringLiteral("光圈和快门应该先调哪个？");
    entry->content = QStringLiteral("先定光圈控制景深，再用快门补曝光。");
    entry->postNum = QStringLiteral("2");
    // The time is a string of digits here, whereas sampleThread and the reply use ISO 8601 text
    // with an offset. Keep each format with its own data class.
    entry->createdTime = QStringLiteral("1709280000");
    entry->courseTitle = QStringLiteral("摄影入门");
    return entry;
}

const bool listCells = gallery::add(QStringLiteral("thread/list-cell"), [] {
    // The height is two cells of 110. A third type in the list below would need 330.
    os::View* canvas = gallery::canvas(375, 220);
    double y = 0;
    for (const QString& type : {QStringLiteral("question"), QStringLiteral("discussion")}) {
        auto* cell = new TLCFAQListViewCell;
        cell->setQuestionData(sampleThread(type));
        cell->setFrame(os::Rect(0, y, 375, 110));
        canvas->addSubview(cell);
        cell->layoutIfNeeded();
        y += 110;
    }
    return gallery::of(canvas);
});

const bool myThreadCell = gallery::add(QStringLiteral("thread/my-thread-cell"), [] {
    auto* cell = new TLAskQuestionCell;
    cell->setMyQuestionData(sampleEntry());
    return row(cell, 90);
});

const bool myReplyCell = gallery::add(QStringLiteral("thread/my-reply-cell"), [] {
    auto* cell = new TLPostQuestionCell;
    cell->setMyQuestionData(sampleEntry());
    return row(cell, 100);
});

const bool headerCell = gallery::add(QStringLiteral("thread/header-cell"), [] {
    auto* cell = new TLQuestionViewCell;
    // The frame is set before the data, so the cell already has its full width when the content
    // arrives. The call to row sets the same frame again, and the two heights should be kept
    // equal.
    cell->setFrame(os::Rect(0, 0, 375, 420));
    cell->setQuestionData(sampleThread(QStringLiteral("question")));
    return row(cell, 420);
});

const bool replyCell = gallery::add(QStringLiteral("thread/reply-cell"), [] {
    auto* cell = new TLAnswerViewCell;
    auto reply = std::make_shared<TLQuestionPostData>();
    reply->nickname = QStringLiteral("王芳");
    reply->createdTime = QStringLiteral("2024-03-02T10:20:00+08:00");
    reply->content = QStringLiteral("<p>夜景记得上三脚架：</p><p><img src=\"%1\"></p>").arg(kPicture);
    // As with the header cell, the size is in place before the HTML content is handed over, and it
    // matches the height given to row.
    cell->setFrame(os::Rect(0, 0, 375, 300));
    cell->setAnswerData(reply);
    cell->setIsLastCell(true);
    return row(cell, 300);
});

const bool noticeCell = gallery::add(QStringLiteral("thread/contact-notice-cell"), [] {
    os::View* canvas = gallery::canvas(375, 128);
    double y = 0;
    // The two notices differ only in this value, so the cells show how the wording follows it. At
    // 64 each they fill the canvas of 128.
    for (const char* opration : {"follow", "unfollow"}) {
        auto notice = std::make_shared<TLNoticeData>();
        notice->userId = QStringLiteral("7");
        notice->userName = QStringLiteral("陈晨");
        notice->opration = QString::fromLatin1(opration);
        notice->createdTime = QStringLiteral("2024-03-06T08:00:00+08:00");
        auto* cell = new TLContactCell;
        cell->setNoticeData(notice);
        // The button is changed after setNoticeData, so these settings stand whatever that call
        // did to it.
        cell->addButton()->setHidden(false);
        cell->addButton()->setTitle(QStringLiteral(" ＋添加 "));
        cell->addButton()->setTitleColor(os::rgb(255, 114, 0));
        cell->setFrame(os::Rect(0, y, 375, 64));
        canvas->addSubview(cell);
        cell->layoutIfNeeded();
        y += 64;
    }
    return gallery::of(canvas);
});

}  // namespace
