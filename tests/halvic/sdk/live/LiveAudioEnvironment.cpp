/*
 * Writes OpenAL's configuration into a temporary directory and starts the PulseAudio daemon, both
 * before the first test runs. They live in one function-local static, so the setup happens once,
 * on the first call from either the test environment or an accessor.
 */
#include "LiveAudioEnvironment.h"

#include "tests/support/PulseAudioDaemon.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace hvlivetest {
namespace {

struct AudioSetup {
    QTemporaryDir dir;
    tltest::PulseAudioDaemon daemon;
    QString error;

    AudioSetup()
    {
        QFile conf(dir.path() + "/alsoft.conf");
        if (conf.open(QIODevice::WriteOnly)) {
            conf.write("[general]\ndrivers = wave,pulse\n[wave]\nfile = " + waveFile().toUtf8() + "\n");
            conf.close();
        }
        qputenv("ALSOFT_CONF", conf.fileName().toUtf8());
        // A failed start is only kept as text, so tests that just play audio can still run.
        if (!daemon.start())
            error = daemon.error();
    }
    QString waveFile() const { return dir.path() + "/class.wav"; }
};

AudioSetup& setup()
{
    static AudioSetup instance;
    return instance;
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override { setup(); }
};

// Registers during static initialisation, ahead of main; gtest takes ownership of the object and
// deletes it.
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

QString waveFile() { return setup().waveFile(); }
QString pulseError() { return setup().error; }

}  // namespace hvlivetest
