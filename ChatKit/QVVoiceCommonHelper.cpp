/*
 * Maps plain file names to paths in one audio cache folder and deletes recordings there. Names are
 * checked before a path is built, so the name-based calls stay inside the folder, while the two
 * calls that take a path use it as given. The "localfile" ending put on time-based names is the
 * mark by which removeAudioFile() later spares them.
 */
#include "ChatKit/QVVoiceCommonHelper.h"

#include "os/foundation/Locale.h"
#include "os/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString QVVoiceCommonHelper::getCacheDirectory() {
    const QString folder = os::paths::cachesDir() + QStringLiteral("/Audio");
    // Made on each call, so a path built from the result has its folder even after the caches were
    // emptied.
    os::paths::makePrivateDir(folder);
    return folder;
}

bool QVVoiceCommonHelper::isPlainFileName(const QString& fileName) {
    // A slash or ".." would lead out of the folder, and a null character would cut the path short
    // in the system calls.
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..") &&
           !fileName.contains(QLatin1Char('/')) && !fileName.contains(QChar(0));
}

QString QVVoiceCommonHelper::getPathByFileName(const QString& fileName) {
    return isPlainFileName(fileName) ? getCacheDirectory() + QLatin1Char('/') + fileName : QString();
}

QString QVVoiceCommonHelper::getPathByFileName(const QString& fileName, const QString& type) {
    // The name is checked on its own because an added suffix would hide an empty name or a dot;
    // the joined name is then checked again.
    if (!isPlainFileName(fileName) || type.contains(QLatin1Char('/')))
        return {};
    return getPathByFileName(fileName + QLatin1Char('.') + type);
}

os::AudioRecorderSettings QVVoiceCommonHelper::getAudioRecorderSettingDict() { return {8000.0, 16, 2}; }

bool QVVoiceCommonHelper::fileExistsAtPath(const QString& path) { return QFileInfo::exists(path); }

bool QVVoiceCommonHelper::deleteFileAtPath(const QString& path) { return QFile::remove(path); }

QString QVVoiceCommonHelper::getCurrentTimeString() {
    return os::locale::wallDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("localfile");
}

void QVVoiceCommonHelper::removeRecordedFile(const QString& fileName, const QString& type) {
    const QString path = getPathByFileName(fileName, type);
    if (!path.isEmpty() && fileExistsAtPath(path))
        deleteFileAtPath(path);
}

void QVVoiceCommonHelper::removeRecordedFileWithOnlyName(const QString& fileName, const std::function<void()>& block) {
    if (!isPlainFileName(fileName))
        return;
    removeRecordedFile(fileName, QStringLiteral("amr"));
    // For "a1wavToAmr" the three files are a1wavToAmr.amr, a1.wav and a1amrToWav.amr. A name that
    // is nothing but the marker leaves wavName empty, hence the second check.
    const QString wavName = QString(fileName).remove(QStringLiteral("wavToAmr"));
    if (isPlainFileName(wavName))
        removeRecordedFile(wavName, QStringLiteral("wav"));
    removeRecordedFile(wavName + QStringLiteral("amrToWav"), QStringLiteral("amr"));
    if (block)
        block();
}

void QVVoiceCommonHelper::removeAudioFile(const QString& fileName, const std::function<void()>& block) {
    QDir folder(getCacheDirectory());
    // Only whether the name is empty matters here; the name itself is not compared with the
    // entries.
    const bool keepLocal = !fileName.isEmpty();
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (keepLocal && entry.fileName().contains(QLatin1String("localfile")))
            continue;
        // isDir() follows links, so a link to a folder goes to the other branch: the link is
        // removed and its target keeps its contents.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    if (block)
        block();
}
