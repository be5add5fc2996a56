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
    QString screenshotsUntil; // --screenshots-until NAME: end the walk after the picture of that name
    bool offscreen = false;   // no display (or --screenshots): run on the offscreen platform
    bool help = false;        // --help: print the usage and exit
};

// Reads the program's arguments (without the program's name; each option
// as "--name value" or "--name=value"); an unknown option, a missing or
// empty value, an option given twice or a school that is not an http(s)
// address gives nothing and an explanation in `error`.
std::optional<TolvaneOptions> parseTolvaneOptions(const QStringList& arguments, QString* error);

// The usage text printed by --help and after a wrong option.
QString tolvaneUsage();

// Applies the options the app runs with, in the order the program does:
// the data root (created 0700), the built-in school, then the settings
// file's keys as user defaults of that root. A data folder that cannot be
// made, or a settings file that cannot be read or is not a JSON object,
// gives false with an explanation (the file's keys are then not applied).
bool applyTolvaneOptions(const TolvaneOptions& options, QString* error);

// The settings file's keys written into the standard user defaults (a null
// value removes its key), then synchronised.
bool applyTolvaneSettingsFile(const QString& path, QString* error);
