#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Geometry.h"
#include "os/ui/Screen.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// What the chat kit worked out for one record: its bubble's area (which
// sizes its row), its badge and its bubble text. Each entry keeps what it was made
// from and is made again when any of that changed (an edited text, another
// width, font, zone, locale or day), so a stale entry is never used. Rows
// ask for these on every pass; kept in the record they cost no lookup in a
// table of every message shown. Main thread.
struct QVMessageMemo {
    // The area of a bubble sized by a text (text, notice and question kinds).
    struct Area {
        bool valid = false;
        quint64 generation = 0;  // the measure cache's: purging it drops these too
        QVMessageMediaType kind = QVMessageMediaTypeText;
        QString text;
        os::Size screen;
        os::UserInterfaceIdiom idiom = os::UserInterfaceIdiom::Unspecified;
        QFont font;
        os::Size area;
    };
    // The badge's text and the width the badge view gives it, for the day
    // of the wall clock it was made on.
    struct Badge {
        bool valid = false;
        QDateTime timestamp;
        QTimeZone zone;
        QLocale locale;
        qint64 dayStart = 0, dayEnd = 0;  // milliseconds since the epoch
        QString text;
        double width = 0;
    };
    // The bubble's text with its findings marked.
    struct Text {
        bool valid = false;
        quint64 generation = 0;  // the conversion cache's, as for the area
        QString text;
        os::AttributedString attributed;
    };

    Area area;
    Badge badge;
    Text text;

    static QVMessageMemo& of(const QVMessageModel& message) {
        std::shared_ptr<QVMessageMemo>& memo = message.kitMemo();
        if (!memo)
            memo = std::make_shared<QVMessageMemo>();
        return *memo;
    }
};
