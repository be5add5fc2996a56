// What the bullet-comment renderer costs a frame: 50 walking comments on a
// 375 x 211 slide area (the live class's portrait slides) over 10 s of
// manual clock at 60 frames a second, each frame placed and drawn offscreen
// at the screen's scale, against QPainter drawing the same texts in the
// same colours at the same places into the same image. A comment that
// leaves is replaced at once, so 50 walk throughout. The rounds take turns
// at going first; the ratio is of the medians of the time per frame
// (target: at most 1.5).
//
//   bench_barrage [rounds]

#include "bench/bench_rounds.h"
#include "os/foundation/Clock.h"
#include "os/foundation/RandomSource.h"
#include "os/ui/BarrageRenderer.h"
#include "os/ui/Screen.h"
#include "os/ui/View.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kComments = 50;
constexpr int kFrames = 600;  // 10 s at 60 a second
constexpr double kTarget = 1.5;

const QString kTexts[] = {
    QStringLiteral("老师好"),
    QStringLiteral("这一题选 B 吗？"),
    QStringLiteral("听得很清楚"),
    QStringLiteral("666"),
    QStringLiteral("刚才那一步能再讲一遍吗"),
    QStringLiteral("Good evening, teacher!"),
    QStringLiteral("明白了，谢谢老师"),
    QStringLiteral("画面有点卡"),
};
const QColor kColours[] = {Qt::white, Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, QColor(128, 0, 128)};

class Slides {
public:
    explicit Slides(std::uint64_t seed) : m_random(seed) {
        m_slides.addSubview(m_renderer.view());
        m_renderer.view()->setFrame(m_slides.bounds());
        m_renderer.start();
        (void)m_renderer.setSpeed(0.5);
    }

    // Tops the renderer up to 50 comments.
    void fill() {
        std::vector<os::BarrageDescriptor> more;
        for (int n = m_renderer.spritesNumberWithName(os::BarrageSpriteKind::WalkText); n < kComments; ++n) {
            os::BarrageDescriptor d;
            d.text = kTexts[m_random.below(int(std::size(kTexts)))];
            d.textColor = kColours[m_random.below(int(std::size(kColours)))];
            d.speed = 50 + 100.0 * m_random.next() / os::RandomSource::kMax;
            d.delay = 0.02 * (n % 10);
            more.push_back(d);
        }
        if (!more.empty())
            (void)m_renderer.receive(more);
    }

    os::View& view() { return m_slides; }
    std::vector<os::BarrageSpriteFrame> sprites() const { return m_renderer.visibleSprites(); }

private:
    os::View m_slides{os::Rect(0, 0, 375, 211)};
    os::BarrageRenderer m_renderer;
    os::RandomSource m_random;
};

QImage canvas() {
    const double scale = os::Screen::main().scale();
    QImage image(int(375 * scale), int(211 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

using Frames = std::vector<std::vector<os::BarrageSpriteFrame>>;

// Our side: each frame the clock moves on, the renderer places its sprites
// and the slide area is drawn. Returns ms per frame; `placed` gets each
// frame's sprites (untimed) for the reference.
double rendererRound(std::uint64_t seed, Frames& placed, int& drawn) {
    Slides slides(seed);
    slides.fill();
    QImage image = canvas();
    placed.clear();
    drawn = 0;
    qint64 ns = 0;
    QElapsedTimer timer;
    for (int frame = 0; frame < kFrames; ++frame) {
        timer.start();
        os::clock::advance(os::seconds(1.0 / 60));
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            slides.view().render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        slides.fill();
        ns += timer.nsecsElapsed();
        placed.push_back(slides.sprites());
        drawn += int(placed.back().size());
    }
    return ns / 1e6 / kFrames;
}

// The reference: QPainter drawing the same texts at the same places.
double painterRound(const Frames& placed) {
    QImage image = canvas();
    const QFont font = os::BarrageRenderer::textFont();
    // The renderer's text sits 2 points (half the lane spacing) below the lane's top.
    const double baseline = 2 + QFontMetricsF(font).ascent();
    qint64 ns = 0;
    QElapsedTimer timer;
    for (const auto& frame : placed) {
        timer.start();
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setFont(font);
            for (const auto& sprite : frame) {
                painter.setPen(sprite.textColor);
                painter.drawText(QPointF(sprite.frame.x(), sprite.frame.y() + baseline), sprite.text);
            }
        }
        ns += timer.nsecsElapsed();
    }
    return ns / 1e6 / double(placed.size());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    os::clock::useManualClock();
    // A first run (untimed, it also warms the font caches) places the
    // frames the reference draws; every round of ours places the same ones
    // again from the same seed.
    Frames placed;
    int drawn = 0;
    rendererRound(1, placed, drawn);
    std::vector<double> ours, reference;
    for (int round = 0; round < rounds; ++round) {
        Frames again;
        if (round % 2 == 0) {
            ours.push_back(rendererRound(1, again, drawn));
            reference.push_back(painterRound(placed));
        } else {
            reference.push_back(painterRound(placed));
            ours.push_back(rendererRound(1, again, drawn));
        }
    }
    std::printf("sprites drawn per frame in the last round: %.1f\n", double(drawn) / kFrames);
    return benchrounds::reportRatio("50 walking comments, time per frame", "renderer", ours, "QPainter", reference,
                                    kTarget);
}
