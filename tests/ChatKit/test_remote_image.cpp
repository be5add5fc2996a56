/*
 * Loads pictures from an HTTP server into views and checks what is shown, what is cached and how
 * often the server is asked. One demo server and one set of gates serve the whole RemoteImage
 * suite; requests for /held/ paths block in their handler until a gate opens, so a test decides
 * when an answer may go out. Around each test the shared cache manager is reset, and the request
 * counts tell a cached picture from a fetched one. The tests for avatar shapes, the MD5 text and
 * the cache folder work without the server.
 */
#include "ChatKit/QVCacheManager.h"
#include "ChatKit/QVImageDownloads.h"
#include "ChatKit/QVMD5.h"
#include "ChatKit/QVMessageAvatarFactory.h"
#include "ChatKit/QVRemoteImage.h"
#include "os/foundation/Paths.h"
#include "os/net/HttpClient.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Pictures.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace {

// A 1 x 1 GIF.
const QByteArray kGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

demo::Reply replyOf(int status, const std::string& body, const std::string& type) {
    demo::Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = type;
    return reply;
}

// Replies that wait until the test opens their path, in the order it chooses.
class Gates {
public:
    // Runs inside a request handler. The arrival is counted before blocking, so a test can see
    // through arrived() that a request has reached the server while its answer is still held back.
    void wait(const std::string& path) {
        std::unique_lock lock(m_mutex);
        ++m_arrived[path];
        m_changed.notify_all();
        // Waiting gives up m_mutex, which lets open() and arrived() in. The condition is tested
        // before the first sleep too, so a path opened ahead of its request passes straight
        // through.
        m_changed.wait(lock, [&] { return m_openAll || m_open.count(path); });
    }
    // The path stays open until reset(), so later requests for it pass as well. Waiters for
    // different paths share one condition variable, so all are woken and those whose path is still
    // closed go back to sleep.
    void open(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_open.insert(path);
        m_changed.notify_all();
    }
    // Lets through requests for paths nobody named, now and until reset().
    void openAll() {
        std::lock_guard lock(m_mutex);
        m_openAll = true;
        m_changed.notify_all();
    }
    // Closes the gates and sets the arrival counts back to zero. It wakes nobody, so handlers
    // still waiting have to be let out beforehand, as TearDown does with openAll().
    void reset() {
        std::lock_guard lock(m_mutex);
        m_open.clear();
        m_arrived.clear();
        m_openAll = false;
    }
    // Looking up a path that has not been asked for adds it with a count of 0, which leaves the
    // sum in arrivedInAll() as it was.
    int arrived(const std::string& path) {
        std::lock_guard lock(m_mutex);
        return m_arrived[path];
    }
    int arrivedInAll() {
        std::lock_guard lock(m_mutex);
        int total = 0;
        for (const auto& [path, count] : m_arrived)
            total += count;
        return total;
    }

private:
    // Guards the fields below, which the test and the server's handlers both use.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_open;
    std::map<std::string, int> m_arrived;
    bool m_openAll = false;
};

// Fixture whose server and gates are static and live as long as the suite, while each test gets
// its own data root. As a member, root_ exists before SetUp and until after TearDown, so the cache
// manager is reset both times while the test's root is in place.
class RemoteImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Made before the server because the handlers registered below reach for it.
        gates = new Gates;
        server = new tltest::DemoServer;
        ASSERT_GT(server->start(), 0);
        for (int i = 0; i < 6; ++i) {
            const std::string path = "/held/" + std::to_string(i) + ".png";
            // Each held picture has its own hue, i * 50, so 0 to 250 for the six of them. A test
            // can tell from one pixel which picture a view shows: number 1 has hue 50.
            const QColor color = QColor::fromHsv(i * 50, 255, 255);
            // The path and color are captured by value, since the handler is called long after
            // this round of the loop has ended.
            server->setHandler("GET", path, [path, color](const demo::RecordedRequest&) {
                gates->wait(path);
                const QByteArray png = tltest::pngOf(6, 4, color);
                return replyOf(200, png.toStdString(), "image/png");
            });
        }
    }
    // The gates open first so that no handler is still blocked while the server is destroyed, and
    // they are deleted last because the handlers use them.
    static void TearDownTestSuite() {
        gates->openAll();
        delete server;
        server = nullptr;
        delete gates;
        gates = nullptr;
    }
    void SetUp() override {
        os::setAnimationsEnabled(false);
        QVCacheManager::resetManager();
        // The server and the gates carry their counts over from the test before; clearing them
        // lets each test count from zero.
        server->clearRequests();
        gates->reset();
    }
    void TearDown() override {
        // The order matters: held answers are let go, the event loop then deals with what they set
        // off, and only after that is the cache manager dropped, so that this test's work does not
        // run on into the next one.
        gates->openAll();
        tltest::settle();
        QVCacheManager::resetManager();
        os::setAnimationsEnabled(true);
    }

    // The path is given here without a leading slash, while requestsTo(), the gates and the
    // handlers want it with one.
    static QUrl url(const char* path) { return server->url(QString::fromLatin1(path)); }
    static size_t requestsTo(const char* path) { return server->requestsTo("GET", path).size(); }

    static inline tltest::DemoServer* server = nullptr;
    static inline Gates* gates = nullptr;
    tltest::TempDataRoot root_;
};

// Three views load one address in turn: over the network, with the picture in memory, and with
// only the file left. The request count staying at 1 shows that the second and third never reached
// the server.
TEST_F(RemoteImage, ASecondLoadComesFromMemoryAndAfterAPurgeFromTheFile) {
    const QByteArray png = tltest::pngOf(8, 6, Qt::red);
    server->setReply("GET", "/pic/a.png", replyOf(200, png.toStdString(), "image/png"));
    os::ImageView first(os::Rect{0, 0, 40, 40});
    QVRemoteImage* loader = QVRemoteImage::of(&first);
    // Asking again for the same view gives the same loader, so callers need not keep the pointer.
    EXPECT_EQ(QVRemoteImage::of(&first), loader);
    const os::Image placeholder = os::Image::withColor(Qt::gray, {4, 4});
    loader->setImageWithURL(url("pic/a.png"), placeholder);
    // Checked before the event loop runs again, so both the state and the placeholder must be set
    // within the call itself.
    EXPECT_EQ(loader->loadingState(), QVRemoteImage::Loading);
    EXPECT_EQ(first.image(), placeholder);
    ASSERT_TRUE(tltest::waitUntil([&] { return loader->loadingState() == QVRemoteImage::Loaded; }));
    EXPECT_EQ(first.image().pixels().size(), QSize(8, 6));
    EXPECT_EQ(requestsTo("/pic/a.png"), 1u);

    // The file lies at the MD5 path of the address, as md5sum computes it.
    const auto md5 = [](const QByteArray& text) {
        // An outside program works out the expected name, so the check does not lean on QVMD5. The
        // text is passed as $0 and not pasted into the script, which keeps the shell from
        // interpreting its characters, and printf adds no newline that would change the digest.
        // The first 32 characters of the output are the digest.
        const auto out = tltest::runProgram("sh", {"-c", "printf %s \"$0\" | md5sum", QString::fromUtf8(text)});
        return out.out.left(32).toUpper();
    };
    const QString key = QString::fromLatin1(md5(url("pic/a.png").toString().toUtf8()));
    // The folder is the digest of the cache's name, then the first two digits of the key, then the
    // whole key. A key starting 9001 would lie in the folder 90.
    const QString path = os::paths::cachesDir() + "/" + md5("QVCacheManager") + "/" + key.left(2) + "/" + key;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(file.readAll(), png);
    EXPECT_EQ(QVCacheManager::manager()->pathForURL(url("pic/a.png")), path);

    os::ImageView second(os::Rect{0, 0, 40, 40});
    QVRemoteImage::of(&second)->setImageWithURL(url("pic/a.png"));
    ASSERT_TRUE(tltest::waitUntil([&] { return QVRemoteImage::of(&second)->loadingState() == QVRemoteImage::Loaded; }));
    // Forgets the pictures held in memory but keeps the files, so the third view has to read from
    // disk.
    QVCacheManager::manager()->clearMemoryCache();
    os::ImageView third(os::Rect{0, 0, 40, 40});
    QVRemoteImage::of(&third)->setImageWithURL(url("pic/a.png"));
    ASSERT_TRUE(tltest::waitUntil([&] { return QVRemoteImage::of(&third)->loadingState() == QVRemoteImage::Loaded; }));
    EXPECT_EQ(third.image().pixels().size(), QSize(8, 6));
    // Gives a stray request time to show up before the requests are counted.
    tltest::settle();
    EXPECT_EQ(requestsTo("/pic/a.png"), 1u);
}

TEST_F(RemoteImage, AGifLoadsIntoAButtonWithItsCompletion) {
    server->setReply("GET", "/pic/b.gif", replyOf(200, kGif.toStdString(), "image/gif"));
    os::Button button;
    button.setFrame(os::Rect{0, 0, 30, 30});
    os::Image received;
    QUrl receivedUrl;
    bool called = false;
    // The empty braces stand for no placeholder, and true asks for the activity indicator, which
    // must be there during the load and gone once it is done.
    QVRemoteImage::of(&button)->setImageWithURL(url("pic/b.gif"), {}, true,
                                                [&](const os::Image& image, const QUrl& u, std::optional<os::Error> e) {
                                                    called = true;
                                                    received = image;
                                                    receivedUrl = u;
                                                    EXPECT_FALSE(e);
                                                });
    EXPECT_TRUE(QVRemoteImage::of(&button)->activityIndicatorView());
    ASSERT_TRUE(tltest::waitUntil([&] { return called; }));
    EXPECT_EQ(receivedUrl, url("pic/b.gif"));
    EXPECT_EQ(received.pixels().size(), QSize(1, 1));
    // In a button the picture is set as the image for the normal state.
    EXPECT_EQ(button.imageForState(os::ControlStateNormal).pixels().size(), QSize(1, 1));
    EXPECT_FALSE(QVRemoteImage::of(&button)->activityIndicatorView());
}

// A load can fail by its status, as with the 404, or by a body that is no picture although the
// status is 200. In both cases the completion gets an error and a null image, the placeholder
// stays, and no data is kept for the address.
TEST_F(RemoteImage, ANotFoundPageIsNeitherShownNorCached) {
    server->setReply("GET", "/pic/missing.png",
                     replyOf(404, "<html><body>Not Found</body></html>", "text/html"));
    server->setReply("GET", "/pic/page.png", replyOf(200, "<html>no picture</html>", "text/html"));
    for (const char* path : {"pic/missing.png", "pic/page.png"}) {
        os::ImageView view(os::Rect{0, 0, 40, 40});
        const os::Image placeholder = os::Image::withColor(Qt::gray, {4, 4});
        std::optional<os::Error> error;
        bool called = false;
        QVRemoteImage::of(&view)->setImageWithURL(url(path), placeholder, false,
                                                  [&](const os::Image& image, const QUrl&, std::optional<os::Error> e) {
                                                      called = true;
                                                      error = e;
                                                      EXPECT_TRUE(image.isNull());
                                                  });
        ASSERT_TRUE(tltest::waitUntil([&] { return called; })) << path;
        EXPECT_TRUE(error) << path;
        EXPECT_EQ(QVRemoteImage::of(&view)->loadingState(), QVRemoteImage::Failed) << path;
        EXPECT_EQ(view.image(), placeholder) << path;
        // A file written late would be missed if the cache were asked at once.
        tltest::settle();
        EXPECT_FALSE(QVCacheManager::manager()->existsDataForURL(url(path))) << path;
    }
}

// One view is sent to picture 0 and then to picture 1 while both answers are held. Whichever gate
// is opened first, the view must end up with picture 1.
TEST_F(RemoteImage, OnlyTheAnswerForTheAddressShownNowShowsWhateverTheOrder) {
    for (bool laterAnswersFirst : {true, false}) {
        SCOPED_TRACE(laterAnswersFirst);
        gates->reset();
        // The first round may leave its pictures in the cache. The second needs real requests
        // again, since the waits below count arrivals at the gates.
        QVCacheManager::manager()->removeCacheDirectory();
        os::ImageView view(os::Rect{0, 0, 40, 40});
        QVRemoteImage* loader = QVRemoteImage::of(&view);
        loader->setImageWithURL(url("held/0.png"));
        // Turning to the next address only after the request has arrived makes sure that a
        // download is really under way when it is replaced.
        ASSERT_TRUE(tltest::waitUntil([] { return gates->arrived("/held/0.png") == 1; }));
        loader->setImageWithURL(url("held/1.png"));
        ASSERT_TRUE(tltest::waitUntil([] { return gates->arrived("/held/1.png") == 1; }));
        const std::string first = laterAnswersFirst ? "/held/1.png" : "/held/0.png";
        const std::string second = laterAnswersFirst ? "/held/0.png" : "/held/1.png";
        gates->open(first);
        gates->open(second);
        tltest::settle();
        EXPECT_EQ(loader->loadingState(), QVRemoteImage::Loaded);
        EXPECT_EQ(loader->url(), url("held/1.png"));
        // Hue 50 is picture 1; picture 0 would show hue 0, pure red.
        EXPECT_EQ(view.image().pixels().pixelColor(0, 0).rgb(), QColor::fromHsv(50, 255, 255).rgb());
    }
}

TEST_F(RemoteImage, AnEmptyOrNonWebAddressIsNeverFetchedNorCached) {
    for (const QUrl& address : {QUrl(), QUrl("file:///etc/passwd"), QUrl("ftp://127.0.0.1/a.png")}) {
        os::ImageView view(os::Rect{0, 0, 40, 40});
        QVRemoteImage* loader = QVRemoteImage::of(&view);
        loader->setUrl(address);
        // Only the empty address counts as none. The file and ftp addresses are accepted as set
        // but not loaded, and fail once a load is asked for.
        EXPECT_EQ(loader->loadingState(), address.isEmpty() ? QVRemoteImage::NoAddress : QVRemoteImage::NotLoaded);
        std::optional<os::Error> error;
        loader->loadWithCompletionBlock([&](const os::Image&, const QUrl&, std::optional<os::Error> e) { error = e; });
        ASSERT_TRUE(tltest::waitUntil([&] { return error.has_value(); }));
        EXPECT_EQ(loader->loadingState(), QVRemoteImage::Failed);
        // The cache itself also refuses an empty address: nothing is stored, and there is no path
        // for it.
        EXPECT_FALSE(QVCacheManager::manager()->storeData("x", QUrl(), true));
        EXPECT_TRUE(QVCacheManager::manager()->pathForURL(QUrl()).isEmpty());
    }
    tltest::settle();
    EXPECT_EQ(server->requestCount(), 0u);
}

// The clock is moved by hand, so the limit is tested without waiting: at 4.9 seconds there is no
// error yet, and at 4.9 + 0.2 = 5.1 the load fails.
TEST_F(RemoteImage, ADownloadThatTakesOverFiveSecondsFails) {
    tltest::ManualClockScope clock;
    os::ImageView view(os::Rect{0, 0, 40, 40});
    QVRemoteImage* loader = QVRemoteImage::of(&view);
    std::optional<os::Error> error;
    loader->setImageWithURL(url("held/2.png"), {}, false,
                            [&](const os::Image&, const QUrl&, std::optional<os::Error> e) { error = e; });
    // The clock may move only once the request is on its way, so that the time passes during the
    // download.
    ASSERT_TRUE(tltest::waitUntil([] { return gates->arrived("/held/2.png") == 1; }));
    clock.advanceSeconds(4.9);
    // Delivers whatever the step in time made due; without it a failure that came too early could
    // go unseen.
    tltest::drainEvents();
    EXPECT_FALSE(error);
    clock.advanceSeconds(0.2);
    ASSERT_TRUE(tltest::waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->code(), -1001);
    EXPECT_EQ(loader->loadingState(), QVRemoteImage::Failed);
    // The answer now arrives after the load has failed, and its data must not end up in the cache.
    gates->openAll();
    tltest::settle();
    EXPECT_FALSE(QVCacheManager::manager()->existsDataForURL(url("held/2.png")));
}

TEST_F(RemoteImage, NoMoreThanThreeDownloadsRunAtOnce) {
    std::vector<std::unique_ptr<os::ImageView>> views;
    for (int i = 0; i < 5; ++i) {
        views.push_back(std::make_unique<os::ImageView>(os::Rect{0, 0, 40, 40}));
        QVRemoteImage::of(views.back().get())
            ->setImageWithURL(url(("held/" + std::to_string(i) + ".png").c_str()));
    }
    auto& downloads = QVImageDownloads::shared();
    // Five loads are asked for, so three run and two wait.
    ASSERT_TRUE(tltest::waitUntil([&] { return downloads.running() == 3 && downloads.waiting() == 2; }));
    // The counters above are the downloader's own; the arrivals confirm them from the server's
    // side.
    ASSERT_TRUE(tltest::waitUntil([] { return gates->arrivedInAll() == 3; }));
    // The first three asked are the three on the wire.
    const int firstArrived = gates->arrived("/held/0.png") + gates->arrived("/held/1.png") + gates->arrived("/held/2.png");
    EXPECT_EQ(firstArrived, 3);
    // One finished download makes room for one more. Of the waiting 3 and 4, the one asked for
    // first, 3, must be next, which brings the arrivals from 3 to 4.
    gates->open("/held/1.png");
    ASSERT_TRUE(tltest::waitUntil([] { return gates->arrivedInAll() == 4; }));
    EXPECT_EQ(gates->arrived("/held/3.png"), 1);
    EXPECT_LE(downloads.running(), 3);
    gates->openAll();
    for (auto& view : views)
        EXPECT_TRUE(tltest::waitUntil([&] { return QVRemoteImage::of(view.get())->loadingState() == QVRemoteImage::Loaded; }));
    EXPECT_EQ(downloads.running(), 0);
}

TEST_F(RemoteImage, AViewGoneBeforeItsAnswerIsLeftAlone) {
    auto view = std::make_unique<os::ImageView>(os::Rect{0, 0, 40, 40});
    bool called = false;
    QVRemoteImage::of(view.get())->setImageWithURL(url("held/5.png"), {}, false,
                                                   [&](const os::Image&, const QUrl&, std::optional<os::Error>) { called = true; });
    ASSERT_TRUE(tltest::waitUntil([] { return gates->arrived("/held/5.png") == 1; }));
    // The view is destroyed once its request has arrived, so there is an answer to come with
    // nobody left to show it. The completion must not be called either.
    view.reset();
    gates->open("/held/5.png");
    tltest::settle();
    EXPECT_FALSE(called);
}

// Whether the pixel is drawn (not cut away by the rounding).
bool opaque(const os::Image& image, int x, int y) { return image.pixels().pixelColor(x, y).alpha() > 128; }

TEST(AvatarShapes, EachTypeRoundsA60By80PictureByItsRadius) {
    QImage pixels(60, 80, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    const os::Image avatar(pixels);
    // Type 0 gives the picture back unchanged. Type 1 rounds by 8, type 2 by half the width, 60 /
    // 2 = 30, and the unlisted type 7 comes out like type 1.
    EXPECT_EQ(QVMessageAvatarFactory::avatarImageNamed(avatar, 0), avatar);
    const os::Image eight = QVMessageAvatarFactory::avatarImageNamed(avatar, 1);
    const os::Image half = QVMessageAvatarFactory::avatarImageNamed(avatar, 2);
    const os::Image other = QVMessageAvatarFactory::avatarImageNamed(avatar, 7);
    for (const os::Image* shaped : {&eight, &half, &other}) {
        EXPECT_EQ(shaped->pixels().size(), QSize(60, 80));
        EXPECT_FALSE(opaque(*shaped, 0, 0));
        EXPECT_TRUE(opaque(*shaped, 30, 40));
    }
    // Radius 8 keeps (3, 6); radius 30 cuts it away but keeps the straight
    // left edge between y 30 and 50.
    EXPECT_TRUE(opaque(eight, 3, 6));
    // Measured from the pixel's middle, (3.5, 6.5), to the centre of the corner's circle: for
    // radius 8 that is (8, 8), about 4.7 away and so inside; for radius 30 it is (30, 30), about
    // 35 away and so outside.
    EXPECT_TRUE(opaque(other, 3, 6));
    EXPECT_FALSE(opaque(half, 3, 6));
    EXPECT_TRUE(opaque(half, 0, 40));
    EXPECT_FALSE(opaque(half, 1, 12));
    EXPECT_TRUE(createRoundedWithRadius(os::Image(), 4).isNull());
}

TEST(KitMD5, UpperCaseDigitsOfTheUtf8BytesAndNoneForNoText) {
    EXPECT_EQ(QVMD5::MD5Hash("QVCacheManager").size(), 32);
    EXPECT_EQ(QVMD5::MD5Hash("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // MD5 does define a digest for zero bytes, but this helper answers empty text with empty text.
    EXPECT_TRUE(QVMD5::MD5Hash("").isEmpty());
}

// Needs only a data root of its own, since the test makes its cache directly and asks no server.
class CacheManagerFiles : public tltest::DataRootTest {};

TEST_F(CacheManagerFiles, FolderLayoutRemovalAndTheFileLimit) {
    QVCacheManager cache("Avatars");
    const QString folder = cache.cacheDirectoryPath();
    EXPECT_TRUE(folder.endsWith("/" + QVMD5::MD5Hash("Avatars")));
    // One folder for each pair of hex digits a key can start with, 00 to FF, so 16 * 16.
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 256);
    EXPECT_TRUE(QDir(folder + "/0A").exists());
    EXPECT_TRUE(QDir(folder + "/FF").exists());

    const QUrl a("http://127.0.0.1/a"), b("http://127.0.0.1/b"), c("http://127.0.0.1/c");
    ASSERT_TRUE(cache.storeData("aaaa", a, false));
    ASSERT_TRUE(cache.storeData("bb", b, true));
    EXPECT_TRUE(cache.existsDataForURL(a));
    EXPECT_EQ(cache.localCachedDataWithURL(a), "aaaa");
    // The sizes of the contents added up: 4 bytes for a and 2 for b.
    EXPECT_EQ(cache.diskSize(), 6);
    ASSERT_TRUE(cache.storeData("c", c, false));
    // Files written moments apart could not be told apart reliably by age, so their times are set
    // by hand: a is 300 seconds old, c 200 and b 100. A limit of 2 then removes a, the oldest.
    for (const auto& [address, age] : {std::pair{a, 300}, {b, 100}, {c, 200}}) {
        QFile file(cache.pathForURL(address));
        // Qt can set a file's time only while the file is open.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime);
    }
    cache.limitNumberOfCacheFiles(2);
    EXPECT_FALSE(cache.existsDataForURL(a));
    EXPECT_TRUE(cache.existsDataForURL(b));
    EXPECT_TRUE(cache.existsDataForURL(c));

    cache.removeCacheForURL(b);
    EXPECT_FALSE(cache.existsDataForURL(b));
    EXPECT_FALSE(cache.dataWithURL(b, true));
    cache.removeCacheDirectory();
    // Must be checked before the cache is asked about c, because that call makes the folders
    // again, as the line after it shows.
    EXPECT_FALSE(QDir(folder + "/FF").exists());
    EXPECT_FALSE(cache.existsDataForURL(c));
    EXPECT_TRUE(QDir(folder + "/FF").exists());  // found again on use
    EXPECT_TRUE(tltest::entriesNotPrivate(os::paths::dataRoot()).isEmpty());
}

}  // namespace

namespace {

TEST_F(RemoteImage, TheDefaultLoadingViewCoversTheViewAndStretchesWithIt) {
    os::ImageView view(os::Rect{10, 20, 60, 40});
    QVRemoteImage* loader = QVRemoteImage::of(&view);
    loader->setDefaultLoadingView();
    auto* indicator = qobject_cast<os::ActivityIndicator*>(loader->loadingView());
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->superview(), &view);
    EXPECT_EQ(indicator->style(), os::ActivityIndicatorStyle::Gray);
    // The frame is in the view's own coordinates, so it starts at 0, 0 although the view lies at
    // 10, 20.
    EXPECT_EQ(indicator->frame(), (os::Rect{0, 0, 60, 40}));
    EXPECT_EQ(indicator->backgroundColor(), os::rgbF(0.9, 0.9, 0.9));
    // No load has been asked for, so the indicator is in place but fully transparent.
    EXPECT_EQ(indicator->alpha(), 0.0);
    view.setFrame(os::Rect{10, 20, 90, 70});
    EXPECT_EQ(indicator->frame(), (os::Rect{0, 0, 90, 70}));
    // A second one replaces the first.
    QPointer<os::View> first = indicator;
    loader->setDefaultLoadingView();
    EXPECT_NE(loader->loadingView(), first.data());
    // The old view need not be deleted within the call, but must be once the event loop has run.
    tltest::settle();
    EXPECT_FALSE(first);
}

TEST_F(RemoteImage, TheClassConstructorsMakeAViewForTheAddressAndLoadWhenAsked) {
    server->setReply("GET", "/pic/c.png", replyOf(200, tltest::pngOf(5, 3, Qt::blue).toStdString(), "image/png"));
    // With false the address is only set and nothing is fetched. The caller owns the view it gets,
    // hence the unique_ptr.
    std::unique_ptr<os::ImageView> later(QVRemoteImage::imageViewWithURL(url("pic/c.png"), false));
    EXPECT_EQ(QVRemoteImage::of(later.get())->url(), url("pic/c.png"));
    EXPECT_EQ(QVRemoteImage::of(later.get())->loadingState(), QVRemoteImage::NotLoaded);
    EXPECT_FALSE(QVRemoteImage::of(later.get())->loadingView());

    // With true the load starts at once, and it is the only one that accounts for the single
    // request counted below.
    std::unique_ptr<os::ImageView> now(QVRemoteImage::indicatorImageViewWithURL(url("pic/c.png"), true));
    QVRemoteImage* loader = QVRemoteImage::of(now.get());
    ASSERT_TRUE(qobject_cast<os::ActivityIndicator*>(loader->loadingView()));
    ASSERT_TRUE(tltest::waitUntil([&] { return loader->loadingState() == QVRemoteImage::Loaded; }));
    EXPECT_EQ(now->image().pixels().size(), QSize(5, 3));
    EXPECT_EQ(requestsTo("/pic/c.png"), 1u);

    // Without an address the button still gets its loading view, but there is nothing to load.
    std::unique_ptr<os::Button> button(QVRemoteImage::indicatorImageView<os::Button>());
    EXPECT_TRUE(QVRemoteImage::of(button.get())->url().isEmpty());
    EXPECT_EQ(QVRemoteImage::of(button.get())->loadingState(), QVRemoteImage::NoAddress);
    ASSERT_TRUE(QVRemoteImage::of(button.get())->loadingView());
    tltest::settle();
    // Counted again after the event loop has run, to show that neither the first view nor the
    // button fetched anything in the meantime.
    EXPECT_EQ(requestsTo("/pic/c.png"), 1u);
}

}  // namespace
