// Chromium's renderer sandbox: off only for root, where Chromium refuses to
// start it, and then with one warning line saying why.
#include "os/web/WebEngine.h"
#include "tests/support/LogCapture.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

constexpr const char* kSandboxOff = "QTWEBENGINE_DISABLE_SANDBOX";

// Puts the variable back as it was: the test program's own engine read it
// at start already.
class SandboxVariableScope {
public:
    SandboxVariableScope() : wasSet_(qEnvironmentVariableIsSet(kSandboxOff)), value_(qgetenv(kSandboxOff)) {}
    ~SandboxVariableScope() {
        if (wasSet_)
            qputenv(kSandboxOff, value_);
        else
            qunsetenv(kSandboxOff);
    }

private:
    bool wasSet_;
    QByteArray value_;
};

TEST(WebEngineSandbox, OffOnlyForRootWithOneWarningSayingWhy) {
    SandboxVariableScope restore;
    const struct {
        const char* name;
        bool root;
        const char* before;  // null: not set
        const char* after;   // null: not set
        int warnings;
    } cases[] = {
        {"another user", false, nullptr, nullptr, 0},
        {"root", true, nullptr, "1", 1},
        {"root with the variable set already", true, "0", "0", 0},
        {"another user with the variable set", false, "1", "1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            qputenv(kSandboxOff, c.before);
        else
            qunsetenv(kSandboxOff);
        tltest::LogCapture log;
        os::web::applySandboxPolicy(c.root);
        EXPECT_EQ(qEnvironmentVariableIsSet(kSandboxOff), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(qgetenv(kSandboxOff), QByteArray(c.after));
        }
        const QStringList lines = log.captured();
        ASSERT_EQ(lines.size(), c.warnings) << lines.join('\n').toStdString();
        if (c.warnings) {
            EXPECT_TRUE(lines.front().contains(QStringLiteral("sandbox is off: running as root")));
        }
    }
}

}  // namespace
