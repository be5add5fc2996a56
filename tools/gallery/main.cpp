// gallery [--out DIR] [--filter TEXT] [--list]
// Renders the registered views and screens offscreen into PNG files.

#include "tools/gallery/Gallery.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char** argv) {
    // This has to happen before QApplication is constructed, which is when Qt picks its platform
    // plugin. A value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders views and screens offscreen to PNG files."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the PNG files."),
                                 QStringLiteral("dir"), QStringLiteral("gallery-out"));
    const QCommandLineOption filter(QStringLiteral("filter"), QStringLiteral("Only entries containing the text."),
                                    QStringLiteral("text"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the entries and stop."));
    parser.addOptions({out, filter, list});
    // On --help or an unknown option, process prints its message and exits, so the code below sees
    // only valid options.
    parser.process(app);

    QTextStream stdoutStream(stdout);
    // Listing ends the run before anything is rendered, and it ignores the other two options.
    if (parser.isSet(list)) {
        for (const gallery::Entry& entry : gallery::entries())
            stdoutStream << entry.name << '\n';
        return 0;
    }
    const auto written = gallery::renderAll(parser.value(out), parser.value(filter));
    for (const gallery::Rendered& file : written)
        stdoutStream << file.path << '\n';
    // Exit code 1 means that no file was written, so a run that produces nothing doesn't pass for
    // a success.
    return written.empty() ? 1 : 0;
}
