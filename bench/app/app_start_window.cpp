// The peer of the app's cold start: a bare Qt Widgets window of the app's
// screen size drawing the first screen's picture (the launch icon, the
// school's name, the slogan and the copyright line in the same font and
// colours), written as a PNG at the same scale the app's walk writes.
//   app_start_window ICON.svg OUT.png
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kWidth = 375;
constexpr int kHeight = 667;
constexpr double kScale = 2;

QFont fontOf(int pixels, QFont::Weight weight = QFont::Normal) {
    const QStringList families = QFontDatabase::families();
    QFont font(families.contains(QStringLiteral("Noto Sans CJK SC")) ? QStringLiteral("Noto Sans CJK SC")
                                                                      : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

class LaunchPicture : public QWidget {
public:
    explicit LaunchPicture(const QString& icon) : m_icon(icon) { resize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const double side = 72;
        const double top = kHeight * 0.38 - side / 2;
        m_icon.render(&painter, QRectF((kWidth - side) / 2, top, side, side));
        text(painter, top + side + 18, 30, QStringLiteral("Tolvane 网校"), fontOf(22, QFont::Medium), QColor(51, 51, 51));
        text(painter, top + side + 52, 20, QStringLiteral("随时随地 用心学习"), fontOf(14), QColor(67, 188, 96));
        text(painter, kHeight - 40, 16, QStringLiteral("Copyright © Tolvane"), fontOf(11), QColor(170, 170, 170));
    }

private:
    static void text(QPainter& painter, double top, double height, const QString& line, const QFont& font,
                     const QColor& colour) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(0, top, kWidth, height), Qt::AlignCenter, line);
    }

    QSvgRenderer m_icon;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: app_start_window ICON.svg OUT.png\n");
        return 2;
    }
    LaunchPicture window(QString::fromLocal8Bit(argv[1]));
    window.show();
    QImage picture(int(kWidth * kScale), int(kHeight * kScale), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(kScale);
    picture.fill(Qt::black);
    window.render(&picture);
    if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "app_start_window: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
