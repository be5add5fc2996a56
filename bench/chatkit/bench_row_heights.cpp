// Row heights of a long mixed conversation as the chat table asks for them,
// against Qt's own text layout measuring the same texts at the same widths
// in the same run: once with every text converted afresh (the first pass
// over a history), once with the converted texts cached (scrolling back).
#include "ChatKit/QVMessage.h"
#include "ChatKit/QVMessageBubbleHelper.h"
#include "ChatKit/QVMessageBubbleView.h"
#include "bench/bench_stats.h"
#include "os/ui/Font.h"

#include <QApplication>
#include <QTextLayout>

#include <vector>

namespace {

// Times the summed row heights of a synthetic conversation with a purged and with a filled text
// cache, and Qt's own line breaking as the yardstick. buildConversation fills the messages and the
// plain texts together before the library runs, so generating them stays out of the timing, and
// the benchmarks then only read those two vectors. The height benchmarks also share the helper's
// cache, so each brings it into the state it needs before its clock runs. The reporter finally
// pairs the repetitions into ratios, by real time and by CPU time.
constexpr int kMessages = 10000;

// One text the baseline measures: the text, its font and wrapping width.
struct Measured {
    QString text;
    QFont font;
    double width = 0;
};

std::vector<QVMessagePtr> g_messages;
// Notices, questions and plain texts add an entry, 13 of every 20 messages, so 10,000 messages
// give 6,500 texts.
std::vector<Measured> g_texts;

const QStringList kWords = {
    QStringLiteral("今天"),  QStringLiteral("作业"),   QStringLiteral("老师"),    QStringLiteral("the"),
    QStringLiteral("lesson"), QStringLiteral("请"),    QStringLiteral("下课以后"), QStringLiteral("exam"),
    QStringLiteral("复习"),  QStringLiteral("chapter"), QStringLiteral("明白了"),  QStringLiteral("thanks"),
    QStringLiteral("问题"),  QStringLiteral("视频"),   QStringLiteral("notes"),   QStringLiteral("好的"),
};

// A distinct chat text: words, sometimes an address, a number or a date.
QString chatText(int index) {
    QString text;
    // Between 2 and 24 words; index 1 gives 2 + 7 = 9.
    const int words = 2 + (index * 7) % 23;
    for (int w = 0; w < words; ++w) {
        // With 16 words in the list, a step of 17 moves on by one entry: index 1 starts at 31 % 16
        // = 15, then wraps to 0.
        text += kWords[(index * 31 + w * 17) % kWords.size()];
        text += (w % 3 == 2) ? QStringLiteral("，") : QStringLiteral(" ");
    }
    switch (index % 10) {
    case 1: text += QStringLiteral(" www.school.example/c/%1").arg(index); break;
    // Padded with zeros to eight digits, so the number keeps its length: index 14 gives
    // 13800000014.
    case 4: text += QStringLiteral(" 电话 138%1").arg(index % 100000000, 8, 10, QLatin1Char('0')); break;
    // The day stays within 1 to 28, so the date exists in every month; index 17 gives 2023年6月18日.
    case 7: text += QStringLiteral(" %1年%2月%3日").arg(2020 + index % 7).arg(1 + index % 12).arg(1 + index % 28); break;
    default: break;
    }
    // Unique, so that the first pass converts every text: the index in
    // letters (a digit would make every text a candidate for numbers).
    text += QStringLiteral(" #");
    // Base 26, lowest digit first: 28 becomes "cb". The check for '#' makes index 0 run once too
    // and give "a".
    for (int rest = index; rest > 0 || text.endsWith(QLatin1Char('#')); rest /= 26)
        text += QChar(u'a' + rest % 26);
    return text;
}

os::Image picture(int width, int height) {
    QImage pixels(width, height, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, so they are filled before use.
    pixels.fill(Qt::gray);
    return os::Image(pixels);
}

void buildConversation() {
    // A fixed time in UTC keeps the messages the same on every run and in every time zone.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'766'000'000, Qt::UTC);
    const os::Image wide = picture(400, 200), tall = picture(100, 400);
    const double textWidth = 375 * 0.6;
    const double titleWidth = QVMessageBubbleView::widthForMulti() - 90;
    for (int i = 0; i < kMessages; ++i) {
        QVMessagePtr message;
        switch (i % 20) {
        case 0:
        case 1: message = QVMessage::initWithPhoto(i % 2 ? wide : tall, {}, {}, {}, when); break;
        case 2:
        case 3: message = QVMessage::initWithVoicePath({}, {}, QString::number(1 + i % 60), {}, when); break;
        case 4: message = QVMessage::initWithEmotionPath({}, {}, when); break;
        case 5: message = QVMessage::initWithTitle(chatText(i), chatText(i + 1), {}, {}, {}, when); break;
        case 6: message = QVMessage::initWithTagMessage(QStringLiteral("joined"), when); break;
        case 7: {
            const QString content = chatText(i) + chatText(i + 3);
            message = QVMessage::initWithNoticeTitle(QStringLiteral("通知"), content, {}, {}, when);
            g_texts.push_back({content, os::systemFont(14), 375 - 44});
            break;
        }
        case 8: {
            // i % 30 is 8, 18 or 28 here, so titles are cut to at most 16, 26 or 36 characters.
            const QString title = chatText(i).left(8 + i % 30);
            message = QVMessage::initWithQuestionTitle(title, chatText(i + 2), i % 2, {}, when);
            g_texts.push_back({title, os::systemFont(15), titleWidth});
            break;
        }
        default: {
            const QString text = chatText(i);
            message = QVMessage::initWithText(text, {}, when);
            g_texts.push_back({text, os::systemFont(16), textWidth});
            break;
        }
        }
        // 3 and 20 share no factor, so each kind of message occurs both as sent and as received.
        message->setBubbleMessageType(i % 3 ? QVBubbleMessageTypeReceiving : QVBubbleMessageTypeSending);
        g_messages.push_back(message);
    }
}

double rowHeights() {
    double sum = 0;
    for (const QVMessagePtr& message : g_messages)
        sum += QVMessageBubbleView::calculateCellHeightWithMessage(*message);
    return sum;
}

void BM_RowHeightsFirstPass(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Needed in every repetition, because the runs are interleaved and an earlier one may have
        // left converted texts behind. The clock is paused, so the purge itself is not counted.
        QVMessageBubbleHelper::sharedMessageBubbleHelper().purgeCache();
        state.ResumeTiming();
        benchmark::DoNotOptimize(rowHeights());
    }
}

void BM_RowHeightsCached(benchmark::State& state) {
    // An untimed pass fills the cache, whichever benchmark ran before.
    rowHeights();
    for (auto _ : state)
        benchmark::DoNotOptimize(rowHeights());
}

void BM_QTextLayout(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0;
        for (const Measured& m : g_texts) {
            // A new layout per text, so no line breaking carries over from an earlier pass.
            QTextLayout layout(m.text, m.font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width must be set before the line is measured and the next one created,
                // since it decides where the text breaks.
                line.setLineWidth(m.width);
                sum += line.height() + line.naturalTextWidth();
            }
            layout.endLayout();
        }
        benchmark::DoNotOptimize(sum);
    }
}

// One iteration per repetition makes each of the 11 a separate sample; the median ratio is then
// the sixth in order.
BENCHMARK(BM_RowHeightsFirstPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(11);
BENCHMARK(BM_RowHeightsCached)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(11);
BENCHMARK(BM_QTextLayout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(11);

}  // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so the default has to be set
    // before it; a value from the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    buildConversation();
    if (!benchstats::Initialize(argc, argv))
        return 2;
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names carry no "/args" part because these benchmarks are registered without arguments.
    reporter.PrintRatio("10,000 row heights, first pass / QTextLayout", "BM_RowHeightsFirstPass", "BM_QTextLayout",
                        false, 1.5);
    reporter.PrintRatio("10,000 row heights, texts cached / QTextLayout", "BM_RowHeightsCached", "BM_QTextLayout",
                        false, 1.1);
    // The machine may be shared: the same on CPU time.
    reporter.PrintRatio("10,000 row heights, first pass / QTextLayout", "BM_RowHeightsFirstPass", "BM_QTextLayout",
                        true, 1.5);
    reporter.PrintRatio("10,000 row heights, texts cached / QTextLayout", "BM_RowHeightsCached", "BM_QTextLayout",
                        true, 1.1);
    // A ratio above its goal still exits with 0; a filter that leaves out one side gives 1.
    return benchstats::verdict().exitStatus();
}
