/*
 * Makes the demo lessons and the IM media in temporary folders and gives tests paths, keys and
 * addresses for them. The constructors do the making and leave any failure in error_, so a test
 * checks isValid() before it relies on the files. serveOn() hands a server the same folder that
 * filePath() and keyText() look in.
 */
#include "tests/support/HlsLessons.h"

#include "demo/SchoolServer.h"

#include <QFile>

namespace tltest {

HlsLessonFolder::HlsLessonFolder(const std::vector<demo::HlsLesson>& lessons) {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    std::string error;
    if (!demo::makeHlsLessons(dir_.path().toStdString(), lessons, error))
        error_ = QString::fromStdString(error);
}

QString HlsLessonFolder::filePath(const QString& lesson, const QString& relative) const {
    return dir_.path() + QLatin1Char('/') + lesson + QLatin1Char('/') + relative;
}

QByteArray HlsLessonFolder::keyText(const QString& lesson) const {
    QFile file(filePath(lesson, QStringLiteral("key")));
    // A key file that cannot be opened gives an empty array, just as an empty file would.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void HlsLessonFolder::serveOn(demo::SchoolServer& server) const { server.setHlsFolder(dir_.path().toStdString()); }

QUrl HlsLessonFolder::masterUrl(const demo::SchoolServer& server, const QString& lesson) {
    return QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(server.port()) +
                                       demo::hlsMasterPath(lesson.toStdString())));
}

ImMediaFolder::ImMediaFolder() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    std::string error;
    if (!demo::makeImMedia(dir_.path().toStdString(), error))
        error_ = QString::fromStdString(error);
}

const ImMediaFolder& sharedImMedia() {
    static const ImMediaFolder media;
    return media;
}

const HlsLessonFolder& sharedHlsLessons() {
    // A failed making is kept too: later callers get the same invalid folder, with no second try.
    static const HlsLessonFolder lessons;
    return lessons;
}

}  // namespace tltest
