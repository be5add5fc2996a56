#pragma once

#include "demo/HlsLessons.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

namespace demo {
class SchoolServer;
}

namespace tltest {

// The demo school's HLS lessons (demo/HlsLessons.h), made by ffmpeg into a
// temporary folder for the lifetime of the object.
class HlsLessonFolder {
public:
    explicit HlsLessonFolder(const std::vector<demo::HlsLesson>& lessons = demo::demoHlsLessons());

    // False (see error()) when ffmpeg could not make them.
    bool isValid() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // The folder holding one folder per lesson.
    QString path() const { return dir_.path(); }
    // A file of a lesson ("lesson-1", "hd/index.m3u8").
    QString filePath(const QString& lesson, const QString& relative) const;
    // The lesson's key as the school serves it (32 hex digits).
    QByteArray keyText(const QString& lesson) const;

    // Makes `server` serve these lessons at "/hls/".
    void serveOn(demo::SchoolServer& server) const;
    // The address of a lesson's master playlist on `server`.
    static QUrl masterUrl(const demo::SchoolServer& server, const QString& lesson);

private:
    QTemporaryDir dir_;
    QString error_;
};

// The IM history's photo and voice (demo::makeImMedia), made by ffmpeg into
// a temporary folder for the lifetime of the object.
class ImMediaFolder {
public:
    ImMediaFolder();
    bool isValid() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString error_;
};

// Made once per test program, on first use.
const ImMediaFolder& sharedImMedia();

// One set of the demo lessons per test program, made on first use (ffmpeg
// takes a moment); the tests only read it.
const HlsLessonFolder& sharedHlsLessons();

}  // namespace tltest
