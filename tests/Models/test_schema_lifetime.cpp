#include "mapping_probe_models.h"
#include "tests/Models/json_text.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sched.h>
#include <thread>

namespace {

using jsontest::json;

// A class whose schema is first built inside the child process below, after
// the child's exit handler is registered: if statics were torn down in
// reverse order, this schema would go before the handler runs.
class LateProbe : public TLModel<LateProbe> {
public:
    QString name;

    static TLModelSchema buildModelSchema() {
        return TLSchemaBuilder<LateProbe>(QStringLiteral("LateProbe")).field<&LateProbe::name>(QStringLiteral("name")).build();
    }
};

// Plain atomics: they outlive every static the child tears down.
std::atomic<bool> exitStarted{false};
std::atomic<int> mapperResult{0};  // 0 running, 1 every record mapped right, 2 a wrong record

void letTheMapperRunOnAtExit() {
    exitStarted.store(true);
    while (mapperResult.load() == 0)
        sched_yield();
    if (mapperResult.load() != 1)
        _exit(3);
}

[[noreturn]] void mapWhileTheProgramEnds() {
    // Statics the mapping itself makes on first use exist before the exit
    // handler, so they outlive it as they do in the app.
    if (!ProbeChild::modelFromJSON(json(R"({"name": "warm", "count": 1})")))
        _exit(4);
    std::atexit(letTheMapperRunOnAtExit);
    LateProbe::modelSchema();
    // A worker that, like the app's pool threads, is still busy when main ends.
    std::thread([] {
        while (!exitStarted.load())
            sched_yield();
        bool right = true;
        for (int i = 0; i < 200 && right; ++i) {
            const auto probe = LateProbe::modelFromJSON(json(R"({"name": "late"})"));
            right = probe && probe->name == QStringLiteral("late");
        }
        mapperResult.store(right ? 1 : 2);
    }).detach();
    std::exit(0);
}

// A torn-down table is read after it is freed: AddressSanitizer stops the
// child; without it the freed memory may still look right.
TEST(ModelSchemaLifetime, AThreadMappingWhileTheProgramEndsStillReadsTheSchema) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        mapWhileTheProgramEnds();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
