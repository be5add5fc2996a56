// The program starts on Qt Widgets and its own code: the heavy platform
// parts come from modules it loads when a screen first needs them, and it
// exports every symbol of its own that those modules resolve against it.
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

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

TEST(ProgramLibraries, TheMediaEngineIsNotLoadedAtStart) {
    const QStringList libraries = startLibraries(QStringLiteral(TL_APP_PROGRAM));
    ASSERT_FALSE(libraries.isEmpty());
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Widgets.so.6")));
    for (const QString& library : libraries)
        EXPECT_FALSE(library.startsWith(QLatin1String("libmpv")) || library.startsWith(QLatin1String("libtl_")))
            << library.toStdString() << " is loaded before main";
}

TEST(ProgramLibraries, TheProgramExportsWhatItsModulesNeed) {
    const QSet<QString> exported = dynamicSymbols(QStringLiteral(TL_APP_PROGRAM), false);
    ASSERT_FALSE(exported.isEmpty());
    // The module's own libraries (libmpv, Qt) define the rest.
    const QRegularExpression ours(QStringLiteral("^_ZN(K)?2os|^_ZTVN2os|^_ZTIN2os|^_ZTSN2os"));
    const QSet<QString> needed = dynamicSymbols(QStringLiteral(TL_MEDIA_MODULE), true);
    int checked = 0;
    for (const QString& symbol : needed) {
        if (!ours.match(symbol).hasMatch())
            continue;
        ++checked;
        EXPECT_TRUE(exported.contains(symbol)) << symbol.toStdString() << " is not exported by the program";
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
