// A live login journey with the diagnosis trail on, in a process of its own
// (the trail takes over the standard output and error descriptors):
//   login_trail_child <data root> <site domain> <CA file> <password> <watchword> <token>
// It redirects the console into the trail, logs in to the class room through
// the pre-flight with the given secrets, lets the core log a request address
// carrying them in its query, starts a new log file (the first is packed)
// and uploads the packed trail to the address the login gave. Exit 0 when the login and the upload succeeded.
#include "halvic/sdk/diagnosis/HVPDiagnosisInfo.h"
#include "halvic/sdk/live/HVPBroadcastInitHelper.h"

#include "demo/halvic/HalvicSite.h"
#include "httpurl.h"
#include "logwrapper.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace {

bool spinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::yieldCurrentThread();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 7)
        return 2;
    os::paths::setDataRoot(QFile::decodeName(argv[1]));
    os::UserDefaults::resetStandard();
    os::UserDefaults::standard().setValue("CAFiles", QStringList{QFile::decodeName(argv[3])});
    const QString password = QString::fromUtf8(argv[4]);
    const QString watchword = QString::fromUtf8(argv[5]);
    const QString token = QString::fromUtf8(argv[6]);

    HVPDiagnosisInfo& trail = HVPDiagnosisInfo::shareInstance();
    trail.redirectNSlogToDocumentFolder();

    HVPJoinParam param;
    param.domain = QString::fromUtf8(argv[2]);
    param.serviceType = 0;
    param.roomNumber = QString::fromLatin1(demo::HalvicSite::kLiveRoom);
    param.nickName = QStringLiteral("小明");
    param.loginName = QStringLiteral("ming");
    param.loginPassword = password;
    param.watchPassword = watchword;
    param.thirdToken = token;
    std::optional<bool> loggedIn;
    {
        auto helper = HVPBroadcastInitHelper::initWithJoinParam(param);
        helper->completionHandler = [&](const QVariantMap&) { loggedIn = true; };
        helper->errorHander = [&](unsigned) { loggedIn = false; };
        if (!helper->startFetching())
            return 3;
    }
    if (!spinUntil([&] { return loggedIn.has_value(); }) || !*loggedIn)
        return 4;

    // The core's request logs see the secrets as a player's address carries them.
    const std::string query = "?password=" + password.toStdString() + "&k=" + token.toStdString() +
                              "&watchword=" + watchword.toStdString();
    CHttpUrl url;
    url.Initialize("rtmpx://" + std::string(argv[2]) + "/webcast/site/join" + query);
    UC_INFO_TRACE("login_trail_child, join address=https://" << argv[2] << "/join" << query);

    // A new log file: the one with the login is packed and goes up below.
    std::fflush(stdout);
    std::fflush(stderr);
    trail.redirectNSlogToDocumentFolder();
    std::optional<bool> uploaded;
    trail.setUpLoadResult([&](bool success, const QString&) { uploaded = success; });
    trail.ReportDiagonse();
    if (!spinUntil([&] { return uploaded.has_value(); }))
        return 5;
    os::UserDefaults::standard().synchronize();
    std::fflush(stdout);
    std::fflush(stderr);
    return *uploaded ? 0 : 6;
}
