/*
 * Checks how the logs, reports and archives of the diagnosis folder follow one another, and the
 * file helpers beneath them. The trail tests script a child process with a known clock, so that
 * file names can be predicted to the millisecond, and read its folder back with unzip, zipinfo and
 * jq. A redirection opens a new log and packs the older one with a fresh report, deleting what it
 * packed once the archive has succeeded. The DiagnosisFiles tests call HVPFileUtil in this process
 * instead.
 */
#include "tests/halvic/sdk/diagnosis/DiagnosisChild.h"

#include "halvic/sdk/diagnosis/HVPDiagnosisInfo.h"
#include "halvic/sdk/diagnosis/HVPFileUtil.h"
#include "os/foundation/Paths.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// A failed ASSERT ends this helper alone: the calling test goes on. An existing file is truncated,
// and the destructor closes it, so the bytes can be read by others once the call returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Takes 17 digits, 14 for the date and time and 3 for the milliseconds. The stamp has to be the
// third part between hyphens, where the expiry check looks for it.
QString archive(const QString& stamp17)
{
    return QStringLiteral("diagnose-ios-") + stamp17 + QStringLiteral(".zip");
}

// The archive's entry names by zipinfo, after unzip -t found it whole.
QStringList zipNames(const QString& path)
{
    const tltest::ProgramOutput test = tltest::runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();
    const tltest::ProgramOutput list = tltest::runProgram(QStringLiteral("zipinfo"), {QStringLiteral("-1"), path});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    QStringList names = QString::fromUtf8(list.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

QByteArray unzipped(const QString& path, const QString& entry)
{
    return tltest::runProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), path, entry}).out;
}

// -r prints a string without its JSON quotes, and the newline jq adds is cut off, so callers can
// compare with the bare value.
QString jq(const QString& file, const QString& filter)
{
    const tltest::ProgramOutput out = tltest::runProgram(QStringLiteral("jq"), {QStringLiteral("-r"), filter, file});
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    return QString::fromUtf8(out.out).chopped(out.out.endsWith('\n') ? 1 : 0);
}

const QString kStart = DiagnosisChildRun::stamp14(0) + QStringLiteral("000");
// 1500 ms after kStart: one whole second goes into the 14 digits, the rest into the last three. A
// start of 20270101120000000 gives 20270101120001500.
const QString kLater = DiagnosisChildRun::stamp14(-1) + QStringLiteral("500");

TEST(DiagnosisTrail, TwoRedirectionsPackTheFirstLogWithAReportAndKeepTheSecondOpen)
{
    DiagnosisChildRun child;
    ASSERT_TRUE(DiagnosisChildRun::endedWell(child.run(
        {"redirect", "say:first", "advance:1500", "redirect", "say:second"})));

    EXPECT_EQ(child.files(QStringLiteral("*.log")), QStringList{"app-" + kLater + ".log"});
    EXPECT_TRUE(child.files(QStringLiteral("*.json")).isEmpty());
    EXPECT_EQ(child.files(QStringLiteral("*.zip")), (QStringList{archive(kStart), archive(kLater)}));

    const QByteArray current = readFile(child.folder() + "/app-" + kLater + ".log");
    EXPECT_TRUE(current.contains("out second\n")) << current.toStdString();
    EXPECT_TRUE(current.contains("err second\n"));
    // The new log is already open while the old one is packed, so the outcome of the packing lands
    // in the new one; 1 stands for success.
    EXPECT_TRUE(current.contains("Zipped file with result 1"));
    EXPECT_FALSE(current.contains("first"));

    // The first redirection packed the report it made; the second the first
    // log with a fresh report.
    EXPECT_EQ(zipNames(child.folder() + "/" + archive(kStart)), QStringList{"info-" + kStart + ".json"});
    const QString second = child.folder() + "/" + archive(kLater);
    EXPECT_EQ(zipNames(second), (QStringList{"app-" + kStart + ".log", "info-" + kLater + ".json"}));
    const QByteArray first = unzipped(second, "app-" + kStart + ".log");
    EXPECT_TRUE(first.contains("out first\n")) << first.toStdString();
    EXPECT_TRUE(first.contains("err first\n"));
}

TEST(DiagnosisTrail, ArchivesExpireAfterThreeDaysAndForeignNamesStay)
{
    DiagnosisChildRun child;
    // 259200 seconds are exactly three days and still kept; one second more expires. The other
    // names have no readable stamp in their third part, so they stay whatever their age.
    const QStringList kept{archive(DiagnosisChildRun::stamp14(259200) + "000"), "notes.zip", "diagnose-ios-2027.zip",
                           "a-b-zzzzzzzzzzzzzzzz.zip"};
    const QString expired = archive(DiagnosisChildRun::stamp14(259201) + "000");
    for (const QString& name : kept + QStringList{expired})
        writeFile(child.folder() + "/" + name, "old");
    ASSERT_TRUE(DiagnosisChildRun::endedWell(child.run({"redirect"})));
    QStringList expected = kept + QStringList{archive(kStart)};
    expected.sort();
    EXPECT_EQ(child.files(QStringLiteral("*.zip")), expected);
}

TEST(DiagnosisTrail, PackingBeforeAnUploadSwallowsTheRecentArchivesAndKeepsTheLog)
{
    DiagnosisChildRun child;
    // 100 and 200000 seconds lie within the limit of 259200, 300000 beyond it.
    const QString recent1 = archive(DiagnosisChildRun::stamp14(100) + "000");
    const QString recent2 = archive(DiagnosisChildRun::stamp14(200000) + "000");
    const QString expired = archive(DiagnosisChildRun::stamp14(300000) + "000");
    for (const QString& name : {recent1, recent2, expired})
        writeFile(child.folder() + "/" + name, "");
    // Real archives, so that the packed archive can be tested whole.
    for (const QString& name : {recent1, recent2})
        ASSERT_EQ(tltest::runProgram("sh", {"-c", "cd \"$1\" && rm -f \"$2\" && printf x > x.txt && zip -q \"$2\" x.txt && rm x.txt",
                                            "sh", child.folder(), name}).exitCode, 0);
    ASSERT_TRUE(DiagnosisChildRun::endedWell(
        child.run({"redirect", "say:kept", "activepack", "dump:currentUplaodFile"})));

    // The redirection's archive, the pack of logs and report, and the one
    // that swallowed every recent archive: only the last is left.
    const QString newest = archive(DiagnosisChildRun::stamp14(0) + "002");
    EXPECT_EQ(child.files(QStringLiteral("*.zip")), QStringList{newest});
    EXPECT_EQ(readFile(child.root() + "/results.txt"), "currentUplaodFile=" + (child.folder() + "/" + newest).toUtf8() + "\n");
    // recent2 is older than recent1 and so sorts first. The expired archive is not among the
    // entries: it was dropped, not packed.
    EXPECT_EQ(zipNames(child.folder() + "/" + newest),
              (QStringList{recent2, recent1, archive(kStart), archive(DiagnosisChildRun::stamp14(0) + "001")}));
    // The log still being written must outlive the pack, although the pack takes in the logs.
    EXPECT_EQ(child.files(QStringLiteral("*.log")), QStringList{"app-" + kStart + ".log"});
}

TEST(DiagnosisTrail, AFailedArchiveKeepsItsLogsAndIsNotRecorded)
{
    DiagnosisChildRun child;
    // A folder where the second archive is written makes it fail.
    ASSERT_TRUE(QDir().mkpath(child.folder() + "/" + archive(kLater) + ".part"));
    ASSERT_TRUE(DiagnosisChildRun::endedWell(
        child.run({"redirect", "say:first", "advance:1500", "redirect", "dump:currentUplaodFile"})));
    // Deleting the first log before its archive was complete would lose it.
    EXPECT_EQ(child.files(QStringLiteral("*.log")), (QStringList{"app-" + kStart + ".log", "app-" + kLater + ".log"}));
    EXPECT_EQ(child.files(QStringLiteral("*.zip")), QStringList{archive(kStart)});
    // The setting still names the last archive that succeeded, so a later upload finds a real
    // file.
    EXPECT_EQ(readFile(child.root() + "/results.txt"),
              "currentUplaodFile=" + (child.folder() + "/" + archive(kStart)).toUtf8() + "\n");
    EXPECT_TRUE(readFile(child.folder() + "/app-" + kLater + ".log").contains("Zipped file with result 0"));
}

TEST(DiagnosisTrail, TheReportIsOneLineOfJsonWithTheDeviceClassAndUser)
{
    DiagnosisChildRun child;
    ASSERT_TRUE(DiagnosisChildRun::endedWell(child.run(
        {"set:training.user.my.id=77", "set:userName=小明", "set:training.class.id=C1", "set:confId=ignored",
         "machine:iPhone7,2", "report:" + kStart})));
    const QString file = child.folder() + "/info-" + kStart + ".json";
    const QByteArray text = readFile(file);
    EXPECT_FALSE(text.contains('\n'));
    // The line breaks are gone but the four-space indentation is not, so the text is checked for
    // both.
    EXPECT_TRUE(text.contains("    \"")) << text.toStdString();
    EXPECT_EQ(jq(file, "[.timeStr, .hardWare.device, .hardWare.cpu, .hardWare.mem, .os.type, .app.name, "
                       ".app.version] | join(\"|\")"),
              kStart + "|iPhone6|A8|1024MB|iOS|DiagnosisChild|2.3.1");
    // training.class.id wins over confId, hence C1 and not "ignored"; userName serves because no
    // training.user.my.name is set.
    EXPECT_EQ(jq(file, "[.user.id, .user.name, .conf.id] | join(\"|\")"), "77|小明|C1");
    // keys sorts its result, so the order of the members in the report does not matter.
    EXPECT_EQ(jq(file, "[.conf, .user] | map(keys | join(\",\")) | join(\"|\")"), "id|id,name");
    EXPECT_EQ(jq(file, "keys | join(\",\")"), "app,conf,hardWare,os,timeStr,user");
}

TEST(DiagnosisTrail, WithoutADisplayModeTheDeviceNameDecidesCpuAndMemory)
{
    // iPhone7,1 gets its values through its device name. x86_64 passes through as its own name,
    // and its cpu and memory are one space each, not empty strings.
    const struct {
        const char* machine;
        const char* device;
        const char* cpuAndMemory;
    } kCases[] = {{"iPhone7,1", "iPhone6Plus", "A8|1024MB"}, {"x86_64", "x86_64", " | "}};
    for (const auto& row : kCases) {
        DiagnosisChildRun child;
        ASSERT_TRUE(DiagnosisChildRun::endedWell(
            child.run({"screen:none", QStringLiteral("machine:") + row.machine, "report:" + kStart})));
        const QString file = child.folder() + "/info-" + kStart + ".json";
        EXPECT_EQ(jq(file, ".hardWare.device"), row.device);
        EXPECT_EQ(jq(file, "[.hardWare.cpu, .hardWare.mem] | join(\"|\")"), row.cpuAndMemory) << row.machine;
        EXPECT_EQ(jq(file, "[.conf, .user] | map(length) | join(\",\")"), "0,0");
    }
}

TEST(DiagnosisFiles, RetentionReadsTheStampOfTheThirdNamePart)
{
    // A name expires when the first 14 characters of its third part are a valid date older than
    // the limit. What cannot be read counts as not expired, so a foreign file is not deleted by
    // mistake. In the last row 19700101000000 is read and "tail" ignored.
    const struct {
        QString name;
        bool expired;
    } kCases[] = {
        {"diagnose-ios-19700101000000000.zip", true},
        {"diagnose-ios-29990101000000000.zip", false},
        {"diagnose-ios-1970010100000.zip", false},   // 13 digits
        {"diagnose-ios-19701301000000000.zip", false}, // month 13
        {"diagnose-ios.zip", false},
        {"x-y-19700101000000tail.zip", true},
    };
    for (const auto& row : kCases)
        EXPECT_EQ(HVPFileUtil::isExpiredArchiveName(row.name), row.expired) << row.name.toStdString();
    EXPECT_FALSE(HVPFileUtil::isBeforeDays(3, QStringLiteral("not a stamp")));
}

TEST(DiagnosisFiles, FolderOperationsTakePlainFilesOnly)
{
    tltest::TempDataRoot root;
    // A folder with a log's name, to show below that the listing skips folders. The second
    // creation returns false because the path exists.
    EXPECT_TRUE(HVPFileUtil::createDirectoryAtPath("Diagnosis/sub.log"));
    EXPECT_FALSE(HVPFileUtil::createDirectoryAtPath("Diagnosis/sub.log"));
    EXPECT_TRUE(HVPFileUtil::createFileAtPath("Diagnosis/a.log"));
    EXPECT_FALSE(HVPFileUtil::createFileAtPath("Diagnosis/a.log"));
    const QString folder = HVPFileUtil::getDiagnosisRootFilePath();
    EXPECT_EQ(folder, os::paths::documentsDir() + "/Diagnosis");
    // 3 << 19 is 1572864 bytes, 1.5 times 1048576, so the size below must read 1.5.
    writeFile(folder + "/b.json", QByteArray(3 << 19, 'x'));
    writeFile(folder + "/c.txt", "");
    QStringList logs = HVPFileUtil::getAllHistoryLogInDir(folder);
    logs.sort();
    // sub.log is left out as a folder, c.txt for its suffix.
    EXPECT_EQ(logs, (QStringList{folder + "/a.log", folder + "/b.json"}));
    EXPECT_EQ(HVPFileUtil::sizeWithFilePath(folder + "/b.json"), 1.5);
    EXPECT_EQ(HVPFileUtil::sizeWithFilePath(folder + "/none"), 0);
    HVPFileUtil::clearJsonFileInDir(folder);
    EXPECT_FALSE(HVPFileUtil::isFileExisted(folder + "/b.json"));
    // Unlike the listing, this call takes a folder too, and removes the folder itself.
    HVPFileUtil::clearCachesWithFilePath(folder + "/sub.log");
    EXPECT_FALSE(HVPFileUtil::isFileExisted(folder + "/sub.log"));
    EXPECT_TRUE(HVPFileUtil::isFileExisted(folder + "/c.txt"));
}

// The two name tables differ in spelling and in cover: productName returns iPad2,4 as it came,
// while groupedProductName calls it iPad. x86_64 is passed through by the grouped table and gets a
// limit of 100. The limits are whole or half numbers, which a double holds exactly, so EXPECT_EQ
// is enough.
TEST(DiagnosisFiles, ModelTablesNameDevicesAndLimitSizes)
{
    EXPECT_EQ(HVPFileUtil::productName("iPhone7,2"), "iPhone6");
    EXPECT_EQ(HVPFileUtil::productName("iPad2,3"), "iPad 2 (CDMA)");
    EXPECT_EQ(HVPFileUtil::productName("iPad2,4"), "iPad2,4");
    EXPECT_EQ(HVPFileUtil::groupedProductName("iPad2,4"), "iPad");
    EXPECT_EQ(HVPFileUtil::groupedProductName("iPad4,8"), "iPad mini 3");
    EXPECT_EQ(HVPFileUtil::groupedProductName("iPhone8,2"), "iPhone 6s Plus");
    EXPECT_EQ(HVPFileUtil::groupedProductName("x86_64"), "x86_64");
    EXPECT_EQ(HVPFileUtil::sizeLimitFor("iPhone5,3"), 322.5);
    EXPECT_EQ(HVPFileUtil::sizeLimitFor("iPad4,9"), 323);
    EXPECT_EQ(HVPFileUtil::sizeLimitFor("iPod3,1"), 65);
    EXPECT_EQ(HVPFileUtil::sizeLimitFor("x86_64"), 100);
}

}  // namespace
