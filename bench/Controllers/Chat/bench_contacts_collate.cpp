// 10,000 friends collated into their sections and shown by the contacts
// screen (sections, sorting, the table's reload and layout), against
// sorting the same nicknames with ICU's collator alone, in the same run.
// Goal: at most 1.5 times the collator's sort.
//
//   bench_contacts_collate [--benchmark_filter=...]

#include "Controllers/Chat/TLContactViewController.h"
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLFriendsData.h"
#include "bench/Controllers/Chat/ChatBench.h"
#include "bench/bench_stats.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kFriends = 10000;

// Two of three names Chinese (two or three common characters), the rest
// Latin names of either case, with a few digits and symbols first.
QStringList nicknames() {
    // Made once from a fixed seed, so both benchmarks work on the same names in the same order,
    // and so does the next run.
    static const QStringList names = [] {
        QRandomGenerator random(63);
        const QString han = QStringLiteral("张王李赵刘陈杨黄周吴徐孙马朱胡林郭何高罗郑梁谢宋唐许韩冯邓曹彭曾肖田董潘袁蔡蒋余于杜叶程魏苏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
        const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
        QStringList list;
        for (int i = 0; i < kFriends; ++i) {
            QString name;
            // Of the 12 values, 0 to 7 give a Chinese name, 8 to 10 a Latin one and 11 a number:
            // about 6,667, 2,500 and 833 of the 10,000.
            const int kind = int(random.bounded(12));
            if (kind < 8) {
                const int length = 2 + int(random.bounded(2));
                for (int c = 0; c < length; ++c)
                    name.append(han.at(int(random.bounded(han.size()))));
            } else if (kind < 11) {
                // Three to eight letters.
                const int length = 3 + int(random.bounded(6));
                for (int c = 0; c < length; ++c) {
                    QChar letter = latin.at(int(random.bounded(26)));
                    // Only the first letter can be upper case. The second draw is made for that
                    // letter alone, so changing this condition shifts the random sequence and with
                    // it the names that follow.
                    name.append(c == 0 && random.bounded(2) ? letter.toUpper() : letter);
                }
            } else {
                name = QString::number(random.bounded(1000)) + QStringLiteral("号");
            }
            list.append(name);
        }
        return list;
    }();
    return names;
}

std::shared_ptr<TLFriendsData> friends() {
    auto data = std::make_shared<TLFriendsData>();
    const QStringList names = nicknames();
    for (int i = 0; i < names.size(); ++i) {
        auto user = std::make_shared<TLUserData>();
        // Identifiers run from 1000 to 10999, so friends stay distinct even where nicknames
        // repeat.
        user->userIdentifier = QString::number(1000 + i);
        user->nickname = names[i];
        data->friendsArray.append(user);
    }
    data->total = QString::number(names.size());
    return data;
}

void BM_ContactsCollateAndShow(benchmark::State& state) {
    // The friends and the page are made before the loop, so their cost is not timed.
    const auto data = friends();
    TLContactViewController page;
    page.view()->setFrame({0, 0, 375, 667});
    for (auto _ : state) {
        page.setFriendsData(data);
        // Forces the layout inside the timed part instead of leaving it for a later event.
        page.tableView()->layoutIfNeeded();
        benchmark::DoNotOptimize(page.tableView()->numberOfSections());
    }
}

void BM_IcuCollatorSort(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
    std::vector<icu::UnicodeString> source;
    // Both string types hold UTF-16, so the size carries over unchanged. Converting here keeps it
    // out of the timing.
    for (const QString& name : nicknames())
        source.emplace_back(reinterpret_cast<const UChar*>(name.utf16()), int32_t(name.size()));
    for (auto _ : state) {
        // Sorting is in place, so each round starts from a fresh copy; otherwise later rounds
        // would sort names already in order. The copy is part of the measured time.
        std::vector<icu::UnicodeString> names = source;
        std::sort(names.begin(), names.end(), [&](const icu::UnicodeString& a, const icu::UnicodeString& b) {
            // ICU expects a success code on entry, so each comparison starts with a new one.
            UErrorCode s = U_ZERO_ERROR;
            return collator->compare(a, b, s) < 0;
        });
        benchmark::DoNotOptimize(names.data());
    }
}

// main() names these benchmarks as strings when it prints the ratio, so a renamed function must be
// renamed there too.
BENCHMARK(BM_ContactsCollateAndShow)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_IcuCollatorSort)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the benchmarks, which build views and rely on animations being off.
    benchchat::BenchApplication app(argc, argv);
    if (!benchstats::Initialize(argc, argv))
        return 2;
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after the run, since it needs both results: 30 ms against 20 ms, for example, is
    // just at the goal of 1.5.
    reporter.PrintRatio("10,000 friends, collated and shown / ICU collator sort", "BM_ContactsCollateAndShow",
                        "BM_IcuCollatorSort", false, 1.5);
    return benchstats::verdict().exitStatus();
}
