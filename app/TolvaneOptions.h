#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The options of the `tolvane` program.
struct TolvaneOptions {
    QUrl school;              // --school URL: replaces the school built into the app
    QString dataRoot;         // --data-root DIR: the app's private data folder
    QString settingsFile;     // --settings FILE: endpoints of the maker's cloud and statistics, CA files,
                              // the loopback media server's port
    QString screenshotsDir;   // --screenshots DIR: walk the main screens offscreen, one PNG each, then exit
    bool offscreen = false;   // no display (or --screenshots): run on the offscreen platform
};

// Reads the program's arguments; an unknown option or a missing value gives
// nothing and an explanation in `error`.
std::optional<TolvaneOptions> parseTolvaneOptions(const QStringList& arguments, QString* error);
