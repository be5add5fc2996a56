// The program starts on Qt Widgets and its own code: the heavy platform
// parts come from modules it loads when a screen first needs them, and it
// exports every symbol of its own that those modules resolve against it.
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The libraries the loader maps for the program at start, by file name.
QStringList startLibraries(const QString& program) {
    QStringList names;
    for (const QString& line : run(QStringLiteral("ldd"), {program}).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names.append(line.trimmed().section(QLatin1Char(' '), 0, 0));
    return names;
}

// Symbols of a dynamic symbol table: the undefined ones without a version
// (the program's own, not a system library's), or the defined ones.
QSet<QString> dynamicSymbols(const QString& file, bool undefined) {
    QSet<QString> symbols;
    const QString table = run(QStringLiteral("nm"), {QStringLiteral("-D"),
                                                     undefined ? QStringLiteral("--undefined-only")
                                                               : QStringLiteral("--defined-only"),
                                                     file});
    for (const QString& line : table.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.section(QLatin1Char(' '), -1);
        if (!undefined || !name.contains(QLatin1Char('@')))
            symbols.insert(name);
    }
    return symbols;
}

// The heavy platform parts, by the file names of their libraries: libmpv,
// Qt WebEngine, FFmpeg (the codecs of audio files, voice messages and video
// covers, and the Halvic core's) and the rest of the Halvic core's media
// libraries.
const char* const kModuleLibraries[] = {"libmpv",      "libtl_",        "libQt6WebEngine", "libQt6WebChannel",
                                        "libQt6Quick", "libQt6Qml",     "libavformat",     "libavcodec",
                                        "libswscale",  "libswresample", "libx264",         "libfaad",
                                        "libSoundTouch", "libspeex",    "libopenal"};

TEST(ProgramLibraries, TheHeavyPlatformPartsAreNotLoadedAtStart) {
    const QStringList libraries = startLibraries(QStringLiteral(TL_APP_PROGRAM));
    ASSERT_FALSE(libraries.isEmpty());
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Widgets.so.6")));
    for (const QString& library : libraries)
        for (const char* heavy : kModuleLibraries)
            EXPECT_FALSE(library.startsWith(QLatin1String(heavy))) << library.toStdString() << " is loaded before main";
}

// The program's first screen, as the cold-start benchmark takes it, loads
// none of them either: not with the program, nor later by itself.
TEST(ProgramLibraries, TheFirstScreenLoadsNoHeavyPlatformPart) {
    // The school of the first launch takes connections and never answers.
    QTcpServer school;
    ASSERT_TRUE(school.listen(QHostAddress::LocalHost));
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The dynamic loader names every file it loads on the error output.
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    const QString shots = scratch.filePath(QStringLiteral("shots"));
    process.start(QStringLiteral(TL_APP_PROGRAM),
                  {QStringLiteral("--screenshots"), shots, QStringLiteral("--screenshots-until"),
                   QStringLiteral("first-launch"), QStringLiteral("--data-root"), scratch.filePath(QStringLiteral("data")),
                   QStringLiteral("--school"), QStringLiteral("http://127.0.0.1:%1/").arg(school.serverPort())});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString log = QString::fromLocal8Bit(process.readAllStandardError());
    ASSERT_EQ(process.exitCode(), 0) << log.right(2000).toStdString();
    ASSERT_TRUE(QFile::exists(QDir(shots).filePath(QStringLiteral("01-first-launch.png"))));

    QSet<QString> loaded;
    const QRegularExpression fileLine(QStringLiteral("file=(\\S+)"));
    for (auto match = fileLine.globalMatch(log); match.hasNext();)
        loaded.insert(match.next().captured(1).section(QLatin1Char('/'), -1));
    EXPECT_TRUE(loaded.contains(QStringLiteral("libQt6Widgets.so.6"))) << "the loader's log names no files";
    for (const QString& library : loaded)
        for (const char* heavy : kModuleLibraries)
            EXPECT_FALSE(library.startsWith(QLatin1String(heavy))) << library.toStdString() << " is loaded by the first screen";
}

class ModuleSymbols : public ::testing::TestWithParam<const char*> {};

TEST_P(ModuleSymbols, TheProgramExportsWhatTheModuleNeeds) {
    const QSet<QString> exported = dynamicSymbols(QStringLiteral(TL_APP_PROGRAM), false);
    ASSERT_FALSE(exported.isEmpty());
    // The module's own libraries (libmpv, Qt) define the rest.
    const QRegularExpression ours(QStringLiteral("^_ZN(K)?2os|^_ZTVN2os|^_ZTIN2os|^_ZTSN2os"));
    const QSet<QString> needed = dynamicSymbols(QString::fromLocal8Bit(GetParam()), true);
    int checked = 0;
    for (const QString& symbol : needed) {
        if (!ours.match(symbol).hasMatch())
            continue;
        ++checked;
        EXPECT_TRUE(exported.contains(symbol)) << symbol.toStdString() << " is not exported by the program";
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleSymbols, ::testing::Values(TL_MEDIA_MODULE, TL_WEB_MODULE));

}  // namespace
