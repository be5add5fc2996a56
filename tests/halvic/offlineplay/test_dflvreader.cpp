// The local recorded-lecture source: the open and its one OnInit, paced
// delivery on the clock (gaps, speed, pause, seeks), VOD windows, the
// all-at-once mode, the page index and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dflvreaderimp.h"
#include "offlineplay_test_support.h"
#include "onlinevod_test_support.h"
#include "resultcode.h"

namespace {

using ovtest::Record;
using ovtest::SourceRun;

// The arguments of CreateDFlvReader, gathered so that a test names just those that matter to it.
// The defaults give a plain local lecture with paced delivery; recordId has no constructor
// argument and stays empty unless set afterwards.
struct Open {
    explicit Open(std::string inRequest, std::string inBase = "", uint8_t inVod = 0, uint32_t inLoopSeconds = 0,
                  uint8_t inOnlyData = 0)
        : request(std::move(inRequest)), base(std::move(inBase)), vod(inVod), loopSeconds(inLoopSeconds),
          onlyData(inOnlyData)
    {
    }
    std::string request;
    std::string base;
    uint8_t vod;
    uint32_t loopSeconds;
    uint8_t onlyData;
    std::string recordId;
};

bool Create(SourceRun& run, const Open& open)
{
    return run.CreateWith([&](IDFlvReaderSink* sink) {
        return CreateDFlvReader(sink, open.request, open.base, open.vod, open.loopSeconds, open.onlyData, 0, "", 1,
                                open.recordId);
    });
}

// Page files and other packages are left out: they can be handed over well ahead of their time and
// would spoil a measure of how far playback has come.
bool IsMedia(const Record& r)
{
    return r.type == CReaderPackage::KIND_AUDIO || r.type == CReaderPackage::KIND_KEY_FRAME ||
           r.type == CReaderPackage::KIND_INTER_FRAME;
}

// The latest media time handed over so far (0 for none).
uint32_t LastMediaTime(const SourceRun& run)
{
    uint32_t last = 0;
    for (const Record& r : run.sink.Records()) {
        if (IsMedia(r))
            last = std::max(last, r.time);
    }
    return last;
}

// The times stay in the order of delivery and are not sorted, so comparing them with
// ExpectedMainTimes checks order, losses and repeats at once.
std::vector<uint32_t> MainFrameTimes(const std::vector<Record>& records)
{
    std::vector<uint32_t> times;
    for (const Record& r : ovtest::Frames(records)) {
        if (r.flag == CReaderPackage::FLAG_MAIN)
            times.push_back(r.time);
    }
    return times;
}

// What MainFrameTimes should yield after a full run: audio and video of stream 1 merged by lecture
// time.
std::vector<uint32_t> ExpectedMainTimes(const hvtest::Lecture& lecture)
{
    std::vector<uint32_t> times;
    for (const auto& p : lecture.LecturePackets()) {
        if (p.stream == 1)
            times.push_back(p.lectureMs);
    }
    std::stable_sort(times.begin(), times.end());
    return times;
}

// Moves the clock in the delivery timer's steps.
void Play(SourceRun& run, uint32_t ms)
{
    // The time is rounded up to whole steps: 120 ms would move the clock by 150.
    for (uint32_t done = 0; done < ms; done += 50)
        run.Advance(50);
}

// Opens, inits (OnInit inside the call) and starts the lecture.
void Begin(SourceRun& run, const Open& open, uint8_t allAtOnce = 0)
{
    // A failed ASSERT leaves just this helper; the calling test goes on and meets its own checks.
    ASSERT_TRUE(Create(run, open));
    EXPECT_EQ(run.Call([&](IDFlvReader& r) {
        const int rv = r.Init(0, 1, 1);
        EXPECT_EQ(run.sink.Inits().size(), 1u) << "OnInit comes from inside Init";
        return rv;
    }), 0);
    // The count is asserted before the report is indexed, since an empty vector has no element 0.
    ASSERT_EQ(run.sink.Inits().size(), 1u);
    ASSERT_EQ(run.sink.Inits()[0].result, 0);
    EXPECT_EQ(run.Call([&](IDFlvReader& r) { return r.Start(0, 1, allAtOnce); }), 0);
}

TEST(LocalReader, OpensOnceAndHandsTheLectureOverInOrderPacedByTheClock)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    ASSERT_FALSE(lecture.xmlPath.empty());
    SourceRun run;
    Begin(run, Open(lecture.xmlPath));
    const ovtest::InitReport init = run.sink.Inits()[0];
    EXPECT_EQ(init.audio, 1u);  // one FLV stream
    EXPECT_EQ(init.video, 1u);
    EXPECT_EQ(init.duration, lecture.durationMs);
    EXPECT_TRUE(init.docs);
    EXPECT_EQ(init.audioCodec, 10u);
    EXPECT_EQ(init.videoCodec, 7u);

    // Start hands every page file over at time 0 first.
    const std::vector<Record> first = run.sink.Records();
    // All page files share this single list, the first one, which later checks rely on to tell the
    // two handovers apart.
    ASSERT_EQ(run.sink.Lists(), 1u);
    ASSERT_EQ(first.size(), lecture.pages.size());
    for (const Record& r : first) {
        EXPECT_EQ(r.time, 0u);
        EXPECT_EQ(r.recordType, DATA_FILE_INFO);
    }

    // On the clock: at each moment what is due has come, and nothing later.
    for (uint32_t elapsed = 500; elapsed <= 4000; elapsed += 500) {
        Play(run, 500);
        const uint32_t last = LastMediaTime(run);
        // At 500 ms the latest media time must lie from 350 to 550: one timer step early at most,
        // and up to 150 ms late for the spacing of packages. The slack is added to last, which
        // keeps the unsigned values from wrapping.
        EXPECT_LE(last, elapsed + 50) << elapsed;
        EXPECT_GE(last + 150, elapsed) << elapsed;
    }
    ASSERT_TRUE(run.AdvanceUntil([&] { return !run.sink.Stops().empty(); }));
    const std::vector<Record> records = run.sink.Records();
    EXPECT_EQ(MainFrameTimes(records), ExpectedMainTimes(lecture));
    EXPECT_EQ(run.sink.Stops().size(), 1u);
    EXPECT_GE(run.sink.Stops()[0] + 200, lecture.durationMs);

    // Every page file comes twice: at Start and again ahead of its time, at
    // the front of the batch a package not yet due closed (the latest first).
    std::vector<Record> ahead;
    for (const Record& r : records) {
        // List 1 came from Start, so a page file in a later list is its second handover.
        if (r.list > 1 && r.recordType == DATA_FILE_INFO)
            ahead.push_back(r);
    }
    ASSERT_EQ(ahead.size(), lecture.pages.size());
    // Records are kept in order of arrival, so equal list numbers at both ends mean that all of
    // them came in one batch.
    EXPECT_EQ(ahead.front().list, ahead.back().list);
    for (size_t i = 1; i < ahead.size(); ++i)
        EXPECT_GE(ahead[i - 1].time, ahead[i].time);

    // Stop, then Start: delivery begins again at 0.
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Stop(); }), 0);
    run.sink.ClearRecords();
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Start(0, 1, 0); }), 0);
    // ClearRecords leaves the stops in place, so the end of the second run is the second stop.
    ASSERT_TRUE(run.AdvanceUntil([&] { return run.sink.Stops().size() == 2; }));
    EXPECT_EQ(MainFrameTimes(run.sink.Records()), ExpectedMainTimes(lecture));
}

TEST(LocalReader, ALatePlayerGetsBatchesOfAtMost101)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    SourceRun run;
    Begin(run, Open(lecture.xmlPath));
    // One jump past the whole lecture makes everything due at once, which is what forces the
    // reader to split its delivery.
    run.Advance(lecture.durationMs + 1000);
    ASSERT_TRUE(run.AdvanceUntil([&] { return !run.sink.Stops().empty(); }));
    // List numbers start at 1, so one extra slot is needed and slot 0 stays empty.
    std::vector<size_t> sizes(run.sink.Lists() + 1, 0);
    for (const Record& r : run.sink.Records())
        ++sizes[r.list];
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), 101u);
    // The largest batch has to reach 101; otherwise the limit above could hold just because no
    // batch was ever full.
    EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), 101u);
    EXPECT_EQ(MainFrameTimes(run.sink.Records()), ExpectedMainTimes(lecture));
}

TEST(LocalReader, AGapOfMoreThanTenSecondsIsNotWaitedOut)
{
    struct Case {
        uint32_t gapMs;
        bool waited;
    };
    // The two gaps lie on either side of ten seconds.
    for (const Case c : {Case{12000, false}, Case{8000, true}}) {
        SCOPED_TRACE(c.gapMs);
        // The FLV is rewritten on disk, so this works on a copy: the AAC lecture is shared by
        // every test in the program.
        const hvtest::Lecture lecture = optest::CopyLecture(optest::AacLecture());
        const hvtest::LectureMedia& media = lecture.media[0];
        ASSERT_TRUE(optest::OpenGapInFlv(lecture.Path(media.name), media.firstTagPos, 3000, c.gapMs));
        SourceRun run;
        Begin(run, Open(lecture.xmlPath));
        Play(run, 3500);
        // The clock stands at 3500. With the 12000 gap, media from 15000 on has already come; with
        // 8000, nothing past the gap has, and the reader waits for 11000.
        const uint32_t last = LastMediaTime(run);
        if (c.waited) {
            EXPECT_LT(last, 3000u);
            ASSERT_TRUE(run.AdvanceUntil([&] { return LastMediaTime(run) >= 3000 + c.gapMs; }));
        } else {
            EXPECT_GE(last, 3000 + c.gapMs);
        }
        ASSERT_TRUE(run.AdvanceUntil([&] { return !run.sink.Stops().empty(); }));
        // The expected times come from the untouched lecture plus the gap: skipping the wait must
        // not change the times that packages carry.
        std::vector<uint32_t> expected = ExpectedMainTimes(optest::AacLecture());
        for (uint32_t& t : expected) {
            if (t >= 3000)
                t += c.gapMs;
        }
        EXPECT_EQ(MainFrameTimes(run.sink.Records()), expected);
    }
}

TEST(LocalReader, SpeedPauseAndResumeMoveThePacingClock)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    SourceRun run;
    Begin(run, Open(lecture.xmlPath));
    Play(run, 1000);
    const uint32_t atSpeed = LastMediaTime(run);
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Speed(2.0f); }), 0);
    Play(run, 1000);
    const uint32_t afterSpeed = LastMediaTime(run);
    // One second of clock at double speed is 2000 ms of media, give or take 150.
    EXPECT_GE(afterSpeed, atSpeed + 1850);
    EXPECT_LE(afterSpeed, atSpeed + 2150);

    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Pause(1); }), 0);
    // Pausing twice is refused and must leave the first pause in force, as the held records show.
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Pause(1); }), RV_ERROR_WRONG_STATUS);
    const size_t held = run.sink.Records().size();
    run.Advance(5000);
    run.Advance(50);
    EXPECT_EQ(run.sink.Records().size(), held);
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Pause(0); }), 0);
    run.Advance(50);
    // The package after the last one comes at once, its time going on.
    ASSERT_GT(run.sink.Records().size(), held);
    // The 5050 ms spent paused must not count: at double speed they would make 10100 ms of media
    // due at once. The 50 ms since the resume account for about 100, and the rest of the 250 is
    // slack.
    EXPECT_LE(LastMediaTime(run), afterSpeed + 250);
    ASSERT_TRUE(run.AdvanceUntil([&] { return !run.sink.Stops().empty(); }));
    EXPECT_EQ(MainFrameTimes(run.sink.Records()), ExpectedMainTimes(lecture));
}

TEST(LocalReader, AfterASkipSpeedAndResumeKeepDelivering)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    SourceRun run;
    Begin(run, Open(lecture.xmlPath));
    Play(run, 500);
    uint32_t reached = 0;
    // Skip writes the time it reached into its second argument, which starts at 0 so that the next
    // check can tell.
    EXPECT_EQ(run.Call([&](IDFlvReader& r) { return r.Skip(2000, reached); }), 0);
    EXPECT_GT(reached, 0u);
    Play(run, 300);
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Speed(2.0f); }), 0);
    size_t had = run.sink.Records().size();
    Play(run, 300);
    EXPECT_GT(run.sink.Records().size(), had) << "a rate change after a seek stalls nothing";
    // Pause and resume follow each other with no clock between them, so resuming has to continue
    // from the times set by the seek and the speed change.
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Pause(1); }), 0);
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Pause(0); }), 0);
    const uint32_t before = LastMediaTime(run);
    had = run.sink.Records().size();
    Play(run, 300);
    ASSERT_GT(run.sink.Records().size(), had);
    // Times handed over go on from where they were, without a jump.
    EXPECT_LE(LastMediaTime(run), before + 1000);
    ASSERT_TRUE(run.AdvanceUntil([&] { return !run.sink.Stops().empty(); }));
}

TEST(LocalReader, AFailedSeekReturnsItsErrorAndKeepsTheReadersTimes)
{
    const hvtest::Lecture& lecture = optest::SpeexLecture();
    ASSERT_FALSE(lecture.xmlPath.empty());
    SourceRun run;
    Begin(run, Open(lecture.xmlPath));
    Play(run, 1000);
    const uint32_t last = LastMediaTime(run);
    // Both ways to seek are tried with a target five seconds past the end, and both must fail
    // alike.
    for (const bool withList : {false, true}) {
        // A value no seek would leave by chance: finding it again shows that a failed seek does
        // not write its output.
        uint32_t reached = 777;
        CReaderPackageList list;
        const int rv = run.Call([&](IDFlvReader& r) {
            return withList ? r.SkipByGetGroupVideo(lecture.durationMs + 5000, reached, list)
                            : r.Skip(lecture.durationMs + 5000, reached);
        });
        EXPECT_EQ(rv, RV_ERROR_FAILURE);
        EXPECT_EQ(reached, 777u);
    }
    // Delivery goes on at the same pace from where it was.
    Play(run, 1000);
    // One second of clock still brings one second of media, within 150 ms, so neither failed seek
    // moved the pacing.
    EXPECT_GE(LastMediaTime(run), last + 850);
    EXPECT_LE(LastMediaTime(run), last + 1150);
    ASSERT_TRUE(run.AdvanceUntil([&] { return !run.sink.Stops().empty(); }));
    EXPECT_EQ(MainFrameTimes(run.sink.Records()), ExpectedMainTimes(lecture));
}

TEST(LocalReader, VodModeHandsOverWindowsOfMediaTime)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    SourceRun run;
    // VOD mode with windows of two seconds.
    Begin(run, Open(lecture.xmlPath, "", 1, 2));
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Stop(); }), 0);
    run.sink.ClearRecords();
    // Begin has already started the reader with 0, so it is stopped and started again with a first
    // window of three seconds, different from the later ones.
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Start(3, 1, 0); }), 0);
    run.Advance(1);
    // Each list spans its window: from its first package up to the one past the width.
    auto spans = [&] {
        // Starting at the largest and smallest values lets the first record set both ends. Page
        // files are skipped below because their times do not belong to the window.
        std::vector<std::pair<uint32_t, uint32_t>> span(run.sink.Lists() + 1, {UINT32_MAX, 0});
        for (const Record& r : run.sink.Records()) {
            if (r.recordType == DATA_FILE_INFO)
                continue;
            span[r.list].first = std::min(span[r.list].first, r.time);
            span[r.list].second = std::max(span[r.list].second, r.time);
        }
        return span;
    };
    // The latest list is taken rather than list 1, as page files can come in a list before the
    // first window.
    const size_t firstList = run.sink.Lists();
    ASSERT_GE(firstList, 1u);
    auto span = spans();
    EXPECT_LE(span[firstList].second - span[firstList].first, 3000u + 150);
    // The width is a lower bound too, because the package that closes a window is the first one
    // past it; the 150 allows for how far past it lies.
    EXPECT_GE(span[firstList].second - span[firstList].first, 3000u);
    // Exactly one window length of clock must bring exactly one more list.
    run.Advance(2000);
    ASSERT_EQ(run.sink.Lists(), firstList + 1);
    span = spans();
    EXPECT_LE(span[firstList + 1].second - span[firstList + 1].first, 2000u + 150);
    ASSERT_TRUE(run.AdvanceUntil([&] { return !run.sink.Stops().empty(); }, 2000, 20));
    EXPECT_EQ(MainFrameTimes(run.sink.Records()), ExpectedMainTimes(lecture));
    EXPECT_EQ(run.sink.Stops()[0], LastMediaTime(run) > 0 ? run.sink.Records().back().time : 0u);
}

TEST(LocalReader, AllAtOnceHandsEveryPackageOverInsideStart)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    SourceRun run;
    // The reader is opened for data only and Start is told to hand over all at once. No clock step
    // follows, so whatever was recorded came from inside Start.
    Begin(run, Open(lecture.xmlPath, "", 0, 0, 1), 1);
    const std::vector<Record> records = run.sink.Records();
    ASSERT_EQ(run.sink.Stops().size(), 1u);
    // In this mode each package comes in a list of its own.
    EXPECT_EQ(run.sink.Lists(), records.size());
    EXPECT_EQ(MainFrameTimes(records), ExpectedMainTimes(lecture));
    EXPECT_EQ(run.sink.Stops()[0], records.back().time);
}

TEST(LocalReader, PageIndexOfTheLecture)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    SourceRun run;
    Begin(run, Open(lecture.xmlPath));
    CDocPageTimestampIndex* index = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(run.Call([&](IDFlvReader& r) { return r.GetPageTimestampIndex(index, count); }), 0);
    ASSERT_EQ(count, lecture.pages.size());
    ASSERT_NE(index, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(index[i].dwDocID, lecture.pages[i].docId);
        EXPECT_EQ(index[i].dwCount, 1u);
        ASSERT_NE(index[i].pPage, nullptr);
        EXPECT_EQ(index[i].pPage->dwTimestamp, lecture.pages[i].startMs);
    }
    // A second call gives the same array, so the index is kept by the reader, and the test frees
    // neither pointer.
    CDocPageTimestampIndex* again = nullptr;
    run.Call([&](IDFlvReader& r) { return r.GetPageTimestampIndex(again, count); });
    EXPECT_EQ(again, index);

    hvtest::LectureOptions bare;
    bare.modules = false;
    std::string error;
    const hvtest::Lecture plain = hvtest::MakeLecture(bare, &error);
    ASSERT_FALSE(plain.xmlPath.empty()) << error;
    SourceRun second;
    Begin(second, Open(plain.xmlPath));
    // Both outputs start with wrong values, so the checks prove that the call itself sets null and
    // 0 for a lecture without pages. The made-up pointer is never followed.
    index = reinterpret_cast<CDocPageTimestampIndex*>(1);
    count = 5;
    EXPECT_EQ(second.Call([&](IDFlvReader& r) { return r.GetPageTimestampIndex(index, count); }), 0);
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(LocalReader, RefusalsAndWrongStates)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    struct Case {
        const char* what;
        Open open;
        int rv;
    };
    // A code of -1 stands for any nonzero result; the others must match exactly.
    const Case cases[] = {
        {"empty request", Open(""), RV_ERROR_INVALID_ARG},
        {"missing record", Open(lecture.folder + "none.xml"), -1},
        {"request outside its base", Open(lecture.xmlPath, "/elsewhere/"), RV_ERROR_FAILURE},
        {"remote name leaving the cache",
         Open("http://127.0.0.1:9/../../record.xml", "http://127.0.0.2/"),
         RV_ERROR_FAILURE},
    };
    SourceRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Create(run, c.open));
        // Create tells just that it failed, so the same request goes to a reader made directly,
        // whose InitPrepare returns the code.
        CDFlvReaderImp reader;
        ovtest::RecordingReaderSink sink;
        int rv = 0;
        run.CreateWith([&](IDFlvReaderSink*) -> IDFlvReader* {
            rv = reader.InitPrepare(&sink, c.open.request, c.open.base, 0, 0, 0, 0, "", 1, "");
            // The reader is a local object, so the run is given nothing to keep or delete.
            return nullptr;
        });
        if (c.rv >= 0)
            EXPECT_EQ(rv, c.rv);
        else
            EXPECT_NE(rv, 0);
        // After a refusal there is no record to return, and the caller's string must stay as it
        // was.
        std::string xml = "kept";
        EXPECT_EQ(reader.GetRecordXml(xml, 1), RV_ERROR_FAILURE);
        EXPECT_EQ(xml, "kept");
    }

    CDFlvReaderImp reader;
    ovtest::RecordingReaderSink sink;
    // A missing sink is accepted at this stage, but preparing works once: the second call is
    // refused although its sink is good, so the reader still has none when Init is called.
    EXPECT_EQ(reader.InitPrepare(nullptr, lecture.xmlPath, "", 0, 0, 0, 0, "", 1, ""), 0);
    EXPECT_EQ(reader.InitPrepare(&sink, lecture.xmlPath, "", 0, 0, 0, 0, "", 1, ""), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(reader.Init(0, 1, 1), RV_ERROR_WRONG_STATUS);  // no sink
    // Nothing has been started, so stopping, pausing and resuming are all refused.
    EXPECT_EQ(reader.Stop(), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(reader.Pause(1), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(reader.Pause(0), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(reader.NotifyXmlOK(), 0);
    std::string whole, module;
    // The flag picks the form: 1 gives the record with its conf element, 0 a text that begins with
    // an XML declaration.
    EXPECT_EQ(reader.GetRecordXml(whole, 1), 0);
    EXPECT_EQ(reader.GetRecordXml(module, 0), 0);
    EXPECT_NE(whole.find("<conf"), std::string::npos) << whole.substr(0, 200);
    // The closing tag has 7 characters, so this compares the very end and fails on trailing text,
    // even a line break.
    EXPECT_EQ(whole.substr(whole.size() - 7), "</conf>");
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // check.
    EXPECT_EQ(module.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u);
}

}  // namespace
