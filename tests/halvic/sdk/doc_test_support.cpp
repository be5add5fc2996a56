/*
 * Wraps real page players in forwarding ones that note a chosen set of calls in a shared log, and
 * builds the strokes, JPEG pages and colour checks that go with them. Code that takes the factory
 * drives the wrapper as it would the real player, while the test holds the same log and reads it,
 * even after the player is gone. A call is noted before it is passed on, so the log keeps the
 * order in which the calls came in. A player made by the factory has to go back through the same
 * factory's destroy.
 */
#include "doc_test_support.h"

#include <QBuffer>
#include <QPainter>

#include <cstdlib>

namespace doctest {

namespace {

// Mesa's software renderer: the tests draw the same on every machine.
const bool softwareGl = [] { return setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1) == 0; }();

// Fixed to one decimal so that tests can compare whole lines: 100 gives "100.0" and 33.333 gives
// "33.3".
QString number(float value)
{
    return QString::number(value, 'f', 1);
}

// Owns the inner player from construction until the destructor hands it to DestroySwfPlayer.
// Methods without a log line, such as InitRender and CloseFile, are passed on silently; logging
// one of them would change the result for a test that compares the whole log.
class RecordingPlayer final : public SwfPlayerBase {
public:
    RecordingPlayer(SwfPlayerBase* inner, std::shared_ptr<PlayerLog> log) : m_inner(inner), m_log(std::move(log)) {}
    ~RecordingPlayer()
    {
        m_log->calls << "Destroy";
        DestroySwfPlayer(m_inner);
    }

    void SetSink(SwfPlayerSink* sink) override
    {
        // The two texts share a prefix, so with("SetSink") finds both and with("SetSink null")
        // only the unhooking.
        m_log->calls << (sink ? "SetSink" : "SetSink null");
        m_inner->SetSink(sink);
    }
    int InitRender() override { return m_inner->InitRender(); }
    void FreeRender() override
    {
        m_log->calls << "FreeRender";
        m_inner->FreeRender();
    }
    bool IsLoaded() override { return m_inner->IsLoaded(); }
    int OpenFile(const unsigned char* page, int pageLength, const unsigned char* sidecar, int sidecarLength,
                 int pageId) override
    {
        // 500 bytes with a sidecar of 20 give "OpenFile memory 500 with 20"; a sidecar length of 0
        // leaves the second part out.
        m_log->calls << (sidecarLength > 0
                             ? QStringLiteral("OpenFile memory %1 with %2").arg(pageLength).arg(sidecarLength)
                             : QStringLiteral("OpenFile memory %1").arg(pageLength));
        return m_inner->OpenFile(page, pageLength, sidecar, sidecarLength, pageId);
    }
    int OpenFile(const char* pagePath, const char* sidecarPath, int pageId) override
    {
        // The sidecar's path is passed on but not written down.
        m_log->calls << QStringLiteral("OpenFile %1").arg(QString::fromUtf8(pagePath));
        return m_inner->OpenFile(pagePath, sidecarPath, pageId);
    }
    void CloseFile() override { m_inner->CloseFile(); }
    int ReOpenFile() override { return m_inner->ReOpenFile(); }
    void Render() override
    {
        m_log->calls << "Render";
        m_inner->Render();
    }
    void SetRenderRect(float x, float y, float width, float height) override
    {
        m_log->calls << QStringLiteral("SetRenderRect %1 %2 %3 %4").arg(number(x), number(y), number(width), number(height));
        m_inner->SetRenderRect(x, y, width, height);
    }
    void SetBackgroundColor(int red, int green, int blue) override
    {
        m_log->calls << QStringLiteral("SetBackgroundColor %1 %2 %3").arg(red).arg(green).arg(blue);
        m_inner->SetBackgroundColor(red, green, blue);
    }
    int GetAnimationCount() override { return m_inner->GetAnimationCount(); }
    void SetAnimationPosition(float position) override { m_inner->SetAnimationPosition(position); }
    int GetFontTextureMode() override { return m_inner->GetFontTextureMode(); }
    void SetFontTextureMode(int on) override { m_inner->SetFontTextureMode(on); }
    void OnTimer() override
    {
        m_log->calls << "OnTimer";
        m_inner->OnTimer();
    }
    void GotoAnimation(int step, bool animate) override
    {
        m_log->calls << QStringLiteral("GotoAnimation %1 %2").arg(step).arg(animate ? 1 : 0);
        m_inner->GotoAnimation(step, animate);
    }
    int NextAnimation() override { return m_inner->NextAnimation(); }
    int PrevAnimation() override { return m_inner->PrevAnimation(); }
    int GetVersion() override { return m_inner->GetVersion(); }
    int GetMovieWidth() override { return m_inner->GetMovieWidth(); }
    int GetMovieHeight() override { return m_inner->GetMovieHeight(); }
    void SetKeepAspect(int on) override { m_inner->SetKeepAspect(on); }
    int GetKeepAspect() override { return m_inner->GetKeepAspect(); }
    void SetTagLimit(int limit) override { m_inner->SetTagLimit(limit); }

private:
    SwfPlayerBase* m_inner;
    std::shared_ptr<PlayerLog> m_log;
};

}  // namespace

QStringList PlayerLog::with(const QString& prefix) const
{
    // Matches at the start only: "Render" does not find "SetRenderRect ...", but "OpenFile" finds
    // both the memory and the path form. An empty prefix returns the whole log.
    QStringList found;
    for (const QString& call : calls) {
        if (call.startsWith(prefix))
            found << call;
    }
    return found;
}

SwfPlayerFactory recordingFactory(std::shared_ptr<PlayerLog> log)
{
    SwfPlayerFactory factory;
    // The lambda keeps its own share of the log, and so does each player, so one factory's players
    // all write into one list that outlives them.
    factory.create = [log] { return new RecordingPlayer(CreateSwfPlayer(), log); };
    // Deleting through the derived type runs the wrapper's destructor, which logs "Destroy" and
    // releases the inner player. The cast is valid because create makes nothing but
    // RecordingPlayer.
    factory.destroy = [](SwfPlayerBase* player) { delete static_cast<RecordingPlayer*>(player); };
    return factory;
}

std::shared_ptr<HVPAnnoFreePenEx> strokeStep(qint64 id, quint8 stepType, QList<QPointF> points)
{
    auto step = std::make_shared<HVPAnnoFreePenEx>();
    step->type = 10;
    step->annoID = id;
    step->stepType = stepType;
    step->points = std::move(points);
    step->lineSize = 4;
    step->lineColor = QColor(255, 0, 0);
    return step;
}

QByteArray twoColourJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // The two fills must cover the whole image, as a new QImage starts uninitialised. An odd width
    // gives the spare column to blue: 5 pixels become 2 red and 3 blue.
    painter.fillRect(0, 0, width / 2, height, QColor(255, 0, 0));
    painter.fillRect(width / 2, 0, width - width / 2, height, QColor(0, 0, 255));
    // Painting has to end before the image is read for saving.
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return data;
}

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

bool near(const QColor& a, const QColor& b)
{
    // The limit is inclusive and holds for each component alone: red 255 matches 231 but not 230.
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
           std::abs(a.blue() - b.blue()) <= 24 && std::abs(a.alpha() - b.alpha()) <= 24;
}

}  // namespace doctest
