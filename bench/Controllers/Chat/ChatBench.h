// What the chat screens' benchmarks share: the application object on the
// offscreen platform (unless one is set) with animations off and the data
// root in a temporary folder, and the reference side of the store
// benchmarks, the sqlite3 C API reading every column of every row a query
// selects from the store's file.
#ifndef BENCH_CONTROLLERS_CHAT_CHAT_BENCH_H
#define BENCH_CONTROLLERS_CHAT_CHAT_BENCH_H

#include "os/foundation/Paths.h"
#include "os/ui/Animation.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

namespace benchchat {

inline QTemporaryDir& dataDir() {
    static QTemporaryDir dir;
    return dir;
}

inline QString storePath() { return dataDir().filePath(QStringLiteral("store.sqlite")); }

class OffscreenPlatform {
protected:
    OffscreenPlatform() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

// Lives for the whole of main().
class BenchApplication : private OffscreenPlatform {
public:
    BenchApplication(int& argc, char** argv) : m_app(argc, argv) {
        os::setAnimationsEnabled(false);
        os::paths::setDataRoot(dataDir().path());
    }

private:
    QApplication m_app;
};

// Runs `query` on the store's file opened read-only, with `bound` bound to
// its one parameter when given, reading every column of every row.
inline void sqliteSelectAll(benchmark::State& state, const char* query, const std::string* bound = nullptr) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("store not openable");
        return;
    }
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
        if (bound)
            sqlite3_bind_text(statement, 1, bound->c_str(), -1, SQLITE_STATIC);
        int rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                bytes += size_t(sqlite3_column_bytes(statement, c)) + (sqlite3_column_text(statement, c) ? 1 : 0);
            ++rows;
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
}

}  // namespace benchchat

#endif
