#pragma once

// Shared set-up of the intro screen tests: the tools fixture (demo school,
// configuration, manual clock, animations off, an application window) with
// the demo school as the school this build carries, and images served from
// the demo school.

#include "Helpers/TLBuiltinSchool.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <string>

namespace introtest {

// A small PNG of one colour.
inline std::string pngBytes(const QColor& color, QSize size = {8, 12}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data.toStdString();
}

class IntroTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        savedBuiltin_ = TLBuiltinSchoolURL();
        TLSetBuiltinSchoolURL(server_.url());
    }
    void TearDown() override {
        server_.releaseHeld();
        TLSetBuiltinSchoolURL(savedBuiltin_);
        ToolsTest::TearDown();
    }

    // An image served at `path` (e.g. "/ads/a.png"); its address.
    QString serveImage(const std::string& path, const QColor& color, bool held = false) {
        demo::Reply reply;
        reply.body = pngBytes(color);
        reply.contentType = "image/png";
        server_.setReply("GET", path, held ? demo::Reply::held(reply) : reply);
        return server_.urlString(QString::fromStdString(path.substr(1)));
    }
    // The school's system information answers only after releaseHeld().
    void holdSystemInfo() {
        QFile fixture(QString::fromStdString(demo::SchoolServer::defaultFixturesDir()) +
                      QStringLiteral("/site/systeminfo.json"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        std::string body = fixture.readAll().toStdString();
        const std::string base = toolstest::str(server_.urlString().chopped(1));
        body.replace(body.find("{{base}}"), 8, base);
        server_.setReply("GET", "/systeminfo", demo::Reply::held(demo::Reply::json(200, body)));
    }
    bool waitForHeld(int count = 1) {
        return tltest::waitUntil([&] { return server_.heldCount() >= count; }, 10000);
    }
    // Waits until the check of the school has ended in an error HUD message.
    bool waitForErrorHUD() {
        return tltest::waitUntil([&] { return shownHUD() && shownHUD() != TLHUDView::sharedInstance()->hud(); },
                                 10000);
    }

    QUrl savedBuiltin_;
};

}  // namespace introtest
