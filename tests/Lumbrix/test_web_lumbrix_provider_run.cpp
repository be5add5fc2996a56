// The shared provider's life within a test program's run.
#include "tests/Lumbrix/lumbrix_web_test_support.h"
#include "tests/support/Programs.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kProbeVariable[] = "TL_TEST_PROBE_PROVIDER_AT_EXIT";

int probedPort = -1;

bool acceptsConnections(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

// The web engine's network threads outlive main and may still send the
// provider a page's last report while the program exits, when statics the
// server's threads use may already be gone: by then nothing may listen.
// The program runs itself with one exit handler registered after the
// provider had started, which runs before every handler registered earlier
// (the provider's own included) and tries the page port.
TEST(LumbrixProviderRun, NothingListensOnceTheProgramExits) {
    if (!qEnvironmentVariableIsEmpty(kProbeVariable)) {
        probedPort = tltest::LumbrixProvider::shared().pagePort();
        ASSERT_GT(probedPort, 0);
        ASSERT_TRUE(acceptsConnections(probedPort));
        std::atexit([] {
            std::printf("at exit: %s\n", acceptsConnections(probedPort) ? "listening" : "stopped");
            std::fflush(stdout);
        });
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kProbeVariable, "1");
    const tltest::ProgramOutput output = tltest::runProgram(
        QCoreApplication::applicationFilePath(), {"--gtest_filter=LumbrixProviderRun.NothingListensOnceTheProgramExits"},
        environment);
    ASSERT_EQ(output.exitCode, 0) << output.out.toStdString() << output.err.toStdString();
    EXPECT_TRUE(output.out.contains("at exit: stopped\n")) << output.out.toStdString();
}

}  // namespace
