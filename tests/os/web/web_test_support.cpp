/*
 * Gives web tests one live container, fed from a temporary bundle folder and a loopback server.
 * The suite's set-up writes the bundle, registers the protocol that maps request paths into it,
 * and creates the server, the container and its recording plug-in. Tests then drive the container
 * through load() and eval(), which run the event loop until an asynchronous answer arrives or
 * kWaitMs is over. As these objects are shared, SetUp() clears the page, the request log and the
 * recorded calls before each test.
 */
#include "tests/os/web/web_test_support.h"

#include "os/web/HybridConfiguration.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace webtest {

bool TestProtocol::canInitWithRequest(const os::web::UrlRequest& request) const
{
    const QString path = request.url.path();
    // The host plays no part, so a tagged GET for "/start" on the demo server's own address is
    // answered from the bundle, while "/page.html" is left to the server.
    return !request.handled && request.method == "GET" && request.header("user-agent").contains("iOS-pavlek") &&
           (path.startsWith(QStringLiteral("/main/")) || path == QStringLiteral("/start"));
}

std::optional<QString> TestProtocol::bundleRelativePath(const QUrl& url) const
{
    // Full decoding turns escapes into the characters of the file name: "/main/a%20b.txt" names "a
    // b.txt".
    const QString path = url.path(QUrl::FullyDecoded);
    if (path == QStringLiteral("/start"))
        return QStringLiteral("index.html");
    if (!path.startsWith(QStringLiteral("/main/")))
        return std::nullopt;
    // "/main/" is six characters long, so "/main/css/app.css" becomes "css/app.css".
    return path.mid(6);
}

EchoPlugin::EchoPlugin()
{
    // Each command's lambda holds its own copy of `record`, which therefore outlives the
    // constructor. Commands record first and answer second, so a call is already in `calls` when
    // its result goes out.
    const auto record = [this](const os::web::PluginCall& call) { calls.append(call); };
    registerCommand(QStringLiteral("okNone"), [this, record](const os::web::PluginCall& call) {
        record(call);
        sendResult(os::web::PluginResult::ok(), call.callbackId);
    });
    registerCommand(QStringLiteral("okText"), [this, record](const os::web::PluginCall& call) {
        record(call);
        sendResult(os::web::PluginResult::ok(call.argument(0).toString()), call.callbackId);
    });
    registerCommand(QStringLiteral("okObject"), [this, record](const os::web::PluginCall& call) {
        record(call);
        sendResult(os::web::PluginResult::ok(QJsonObject{{QStringLiteral("token"), QStringLiteral("t1")},
                                                         {QStringLiteral("n"), call.arguments.size()}}),
                   call.callbackId);
    });
    registerCommand(QStringLiteral("okArray"), [this, record](const os::web::PluginCall& call) {
        record(call);
        sendResult(os::web::PluginResult::ok(call.arguments), call.callbackId);
    });
    registerCommand(QStringLiteral("fail"), [this, record](const os::web::PluginCall& call) {
        record(call);
        sendResult(os::web::PluginResult::error(), call.callbackId);
    });
    registerCommand(QStringLiteral("twice"), [this, record](const os::web::PluginCall& call) {
        record(call);
        sendResult(os::web::PluginResult::ok(QStringLiteral("first")), call.callbackId);
        sendResult(os::web::PluginResult::ok(QStringLiteral("second")), call.callbackId);
    });
}

void writeFile(const QString& folder, const QString& relative, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QTemporaryDir* WebSuite::s_bundle = nullptr;
tltest::DemoServer* WebSuite::s_server = nullptr;
os::web::HybridViewController* WebSuite::s_controller = nullptr;
EchoPlugin* WebSuite::s_plugin = nullptr;

void WebSuite::SetUpTestSuite()
{
    s_bundle = new QTemporaryDir;
    // The bundle lies one level down, beside a file it must never serve.
    const QString root = s_bundle->path();
    writeFile(root, QStringLiteral("secret.txt"), "outside the bundle");
    const QString folder = root + QStringLiteral("/www/main");
    writeFile(folder, QStringLiteral("index.html"),
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Bundle start</title>"
              "<link rel=\"stylesheet\" href=\"/main/css/app.css\"></head>"
              "<body><p id=\"text\">Grüße</p><script src=\"/main/js/app.js\"></script></body></html>");
    writeFile(folder, QStringLiteral("css/app.css"), "body { color: rgb(1, 2, 3); }");
    writeFile(folder, QStringLiteral("js/app.js"), "window.appLoaded = 'yes';");
    writeFile(folder, QStringLiteral("data/info.json"), "{\"bundle\": true}");
    writeFile(folder, QStringLiteral("img/dot.png"), QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
    writeFile(folder, QStringLiteral("plain"), "no extension");
    // Both links lie inside the bundle, but "leak.txt" leads to the file outside it and "alias.js"
    // to one within, so a check must follow the link to tell them apart.
    QFile::link(root + QStringLiteral("/secret.txt"), folder + QStringLiteral("/leak.txt"));
    QFile::link(folder + QStringLiteral("/js/app.js"), folder + QStringLiteral("/alias.js"));
    os::web::registerLocalProtocol(std::make_shared<TestProtocol>(folder));

    s_server = new tltest::DemoServer(std::string());  // programmed replies only
    s_server->setReply("GET", "/page.html", 200,
                       "<!DOCTYPE html><html><head><title>School page</title></head><body>school</body></html>",
                       "text/html; charset=utf-8");

    os::web::HybridConfiguration::shared().setUrlWhitelist({s_server->urlString().chopped(1)});
    s_controller = new os::web::HybridViewController;
    s_plugin = new EchoPlugin;
    s_controller->registerPlugin(QStringLiteral("TLNativeCore"), s_plugin);
    s_controller->loadViewIfNeeded();
}

void WebSuite::TearDownTestSuite()
{
    // The container goes first, since its page may still ask the server or the protocol for
    // something. The protocol is likewise unregistered before the folder it reads from is removed.
    delete s_controller;
    s_controller = nullptr;
    s_plugin = nullptr;
    delete s_server;
    s_server = nullptr;
    os::web::registerLocalProtocol(nullptr);
    os::web::HybridConfiguration::shared().reset();
    delete s_bundle;
    s_bundle = nullptr;
}

void WebSuite::SetUp()
{
    // The shared page starts empty: a test must not begin on the page the
    // last one left (loading the start page over itself is another case).
    ASSERT_TRUE(load(QUrl(QStringLiteral("about:blank"))));
    // Cleared only after the blank page has loaded, so late requests of the page being left do not
    // count for the new test.
    s_server->clearRequests();
    s_plugin->calls.clear();
}

bool WebSuite::load(const QUrl& url)
{
    // Stays empty until the signal comes, so a timeout and a failed load both return false. The
    // handler writes to this local variable, which is why it is disconnected before returning.
    std::optional<bool> result;
    const QMetaObject::Connection connection =
        QObject::connect(s_controller, &os::web::HybridViewController::loadFinished, [&](bool ok) { result = ok; });
    s_controller->loadRequest(url);
    tltest::waitUntil([&] { return result.has_value(); }, kWaitMs);
    QObject::disconnect(connection);
    return result.value_or(false);
}

bool WebSuite::loadBundleStart(const QString& fragment)
{
    QUrl url = s_server->url(QStringLiteral("start"));
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return load(url);
}

QVariant WebSuite::eval(const QString& script)
{
    std::optional<QVariant> result;
    s_controller->evaluateScript(script, [&](const QVariant& value) { result = value; });
    tltest::waitUntil([&] { return result.has_value(); }, kWaitMs);
    // The marker text sets a timeout apart from a script that did answer, but with an invalid
    // value.
    return result.value_or(QVariant(QStringLiteral("<no result>")));
}

QVariant WebSuite::evalAsync(const QString& script)
{
    // Both variables are reset first, so an earlier run's answer cannot be taken for this one. The
    // script must store its value before raising the flag, as in "p.then(v => { window.__result =
    // v; window.__done = true; })". After a timeout, whatever `__result` holds by then is
    // returned.
    eval(QStringLiteral("window.__done = false; window.__result = undefined; %1").arg(script));
    tltest::waitUntil([] { return WebSuite::eval(QStringLiteral("window.__done === true")).toBool(); }, kWaitMs);
    return eval(QStringLiteral("window.__result"));
}

}  // namespace webtest
