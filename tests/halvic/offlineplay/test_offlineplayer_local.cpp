// The player on a downloaded lecture: one OnInit, every audio frame and
// picture once at the times ffprobe lists, raw H.264 that ffmpeg decodes,
// seeks onto key frames, CloseVideo's replay, pages with their animation
// files in the cache folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "demo/live/ProgramRunner.h"
#include "offlineplay_test_support.h"
#include "player_test_support.h"
#include "playerdatadir.h"
#include "resultcode.h"

namespace player_local {

using optest::HostCall;
using optest::PlayerRun;
using optest::PlayerSettings;

// Reduces recorded calls to their times in the order they arrived, so that one comparison with
// ffprobe's list covers count, order and time.
std::vector<uint32_t> Times(const std::vector<HostCall>& calls)
{
    std::vector<uint32_t> times;
    for (const HostCall& c : calls)
        times.push_back(c.time);
    return times;
}

bool Stopped(const PlayerRun& run) { return run.sink.Count(HostCall::Stop) > 0; }

// Plays the whole lecture on the clock; false when it did not end.
bool PlayToEnd(PlayerRun& run) { return run.AdvanceUntil([&] { return Stopped(run); }); }

// With raw type 3 the sink gets decoded planar YUV pictures. The raw units test passes 255 to get
// the H.264 data undecoded.
PlayerSettings Local(int rawType = 3)
{
    PlayerSettings s;
    s.videoRawType = rawType;
    return s;
}

TEST(PlayerLocal, PlaysEveryFrameOnceInOrderAtTheRecordedTimes)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    ASSERT_FALSE(lecture.xmlPath.empty());
    PlayerRun run(Local());
    ASSERT_EQ(run.Play(lecture.xmlPath), 0);
    // The clock has not moved since Play, so an OnInit found here can only have come during the
    // call.
    ASSERT_EQ(run.sink.Inits().size(), 1u) << "the local source answers from inside Play";
    const optest::HostInit init = run.sink.Inits()[0];
    EXPECT_EQ(init.result, 0);
    EXPECT_TRUE(init.video);
    EXPECT_EQ(init.total, lecture.durationMs);
    EXPECT_GT(init.docs, 0);
    // The recorded size comes first.
    const auto params = run.sink.CallsOf(HostCall::VideoParam);
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params[0].width, 64u);
    EXPECT_EQ(params[0].height, 48u);
    // Value 0 marks the size taken from the record, and value 1 below marks the size found by
    // decoding.
    EXPECT_EQ(params[0].value, 0);

    ASSERT_TRUE(PlayToEnd(run));
    EXPECT_EQ(run.sink.Count(HostCall::Stop), 1u);
    std::vector<uint32_t> audio = optest::LectureTimes(lecture, 'a');
    // The AAC decoder's first frame primes it and gives no samples.
    audio.erase(audio.begin());
    const std::vector<uint32_t> video = optest::LectureTimes(lecture, 'v');
    // Stop can reach the host before the last decoded pictures do, so the test waits for the
    // expected number before it compares.
    ASSERT_TRUE(run.sink.WaitFor([&] { return run.sink.Count(HostCall::Video) >= video.size(); }));
    // Decoded pictures come back as messages: let any late one arrive.
    run.Advance(0);
    EXPECT_EQ(Times(run.sink.CallsOf(HostCall::Audio)), audio);
    EXPECT_EQ(Times(run.sink.CallsOf(HostCall::Video)), video);
    for (const HostCall& a : run.sink.CallsOf(HostCall::Audio))
        ASSERT_EQ(a.length % 2, 0u);
    // A decoded picture of 64 x 48 planar YUV, its size told once as real.
    for (const HostCall& v : run.sink.CallsOf(HostCall::Video))
        ASSERT_EQ(v.length, 64u * 48u * 3u / 2u);
    size_t real = 0;
    for (const HostCall& p : run.sink.CallsOf(HostCall::VideoParam))
        real += p.value == 1 ? 1 : 0;
    EXPECT_EQ(real, 1u);
    EXPECT_EQ(run.sink.Inits().size(), 1u);
}

TEST(PlayerLocal, PagesWriteTheirAnimationFilesIntoTheCacheFolderNeverAtTheRoot)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    PlayerRun run(Local());
    ASSERT_EQ(run.Play(lecture.xmlPath), 0);
    ASSERT_TRUE(PlayToEnd(run));
    const auto pages = run.sink.CallsOf(HostCall::PageEx);
    ASSERT_FALSE(pages.empty());
    const std::string folder = GetPlayerDataDir(1);
    ASSERT_FALSE(folder.empty());
    std::set<std::string> paths;
    for (const HostCall& page : pages) {
        // A search backwards from position 0 can match only at the very start, so this checks that
        // the path begins with the cache folder.
        EXPECT_EQ(page.text.rfind(folder, 0), 0u) << page.text;
        EXPECT_TRUE(std::filesystem::exists(page.text)) << page.text;
        paths.insert(page.text);
    }
    // The set drops repeated paths. Equal sizes therefore mean that no page overwrote or reused
    // the file of an earlier one.
    EXPECT_EQ(paths.size(), pages.size()) << "one file per page shown";
}

TEST(PlayerLocal, RawUnitsAreAnnexBThatFfmpegDecodes)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    PlayerRun run(Local(255));
    // The sink must be told to keep the bytes before Play, or the frames delivered up to then
    // would be absent from the file written below.
    run.sink.KeepBytes(true);
    ASSERT_EQ(run.Play(lecture.xmlPath), 0);
    ASSERT_TRUE(PlayToEnd(run));
    const std::vector<uint32_t> video = optest::LectureTimes(lecture, 'v');
    EXPECT_EQ(Times(run.sink.CallsOf(HostCall::Video)), video);
    const std::string path = optest::NewFolder("raw") + "video.h264";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string bytes = run.sink.VideoBytes();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // ffprobe decodes the file and counts the frames, so units without start codes or parameter
    // sets would give a wrong count or size. The answer is one line in the form "64,48,<frames>".
    const std::string frames = hvtest::RunFfprobe({"-f", "h264", "-count_frames", "-select_streams", "v:0",
                                                  "-show_entries", "stream=nb_read_frames,width,height", "-of",
                                                  "csv=p=0", path});
    EXPECT_EQ(frames, "64,48," + std::to_string(video.size()) + "\n");
}

TEST(PlayerLocal, SeekPrimesFromTheKeyFrameAndDeliversFromTheTimeReached)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    PlayerRun run(Local());
    ASSERT_EQ(run.Play(lecture.xmlPath), 0);
    // A short stretch is played first, so that the seek starts from a running player. Clearing the
    // sink then leaves just the calls that the seek and the rest of the play cause.
    run.Step(200);
    run.sink.Clear();
    // The tenth frame after a key frame in the middle: priming decodes
    // eleven frames and shows one of them.
    const std::vector<uint32_t> frames = optest::LectureTimes(lecture, 'v');
    uint32_t target = 0;
    for (const auto& p : lecture.LecturePackets()) {
        if (p.stream == 1 && p.packet.type == 'v' && p.packet.key && p.lectureMs >= lecture.durationMs / 2) {
            // If the key frame's time is not in the list, find gives the end, and the assertion
            // below stops the test before it indexes past the list.
            const size_t at = static_cast<size_t>(std::find(frames.begin(), frames.end(), p.lectureMs) - frames.begin());
            ASSERT_LT(at + 10, frames.size());
            target = frames[at + 10];
            break;
        }
    }
    // Zero means that the second half of the lecture has no key frame to build the case on.
    ASSERT_NE(target, 0u);
    ASSERT_EQ(run.Call([&](COfflinePlay& p) { return p.Seek1(target); }), 0);
    const auto seeks = run.sink.CallsOf(HostCall::Seek);
    ASSERT_EQ(seeks.size(), 1u);
    // ffprobe's key frames: the seek lands on or after the last one before the target.
    uint32_t key = 0;
    // The packets are searched again because a later key frame may lie between the chosen one and
    // the target. The largest key time not after the target is where decoding has to begin.
    for (const auto& p : lecture.LecturePackets()) {
        if (p.stream == 1 && p.packet.type == 'v' && p.packet.key && p.lectureMs <= target)
            key = std::max(key, p.lectureMs);
    }
    const uint32_t reached = seeks[0].time;
    EXPECT_GE(reached, key);
    EXPECT_LE(reached, target + 40) << "the frame at or just after the target";
    EXPECT_EQ(run.sink.Count(HostCall::Audio), 0u) << "priming delivers no audio";
    ASSERT_TRUE(PlayToEnd(run));
    const std::vector<uint32_t> video = optest::LectureTimes(lecture, 'v');
    // Frames after the time reached are played normally and shown one by one. The frame reached
    // belongs to the priming, so it is left out of this count.
    const size_t after = static_cast<size_t>(
        std::count_if(video.begin(), video.end(), [&](uint32_t t) { return t > reached; }));
    ASSERT_TRUE(run.sink.WaitFor([&] { return run.sink.Count(HostCall::Video) >= after; }));
    run.Advance(0);
    const auto shown = Times(run.sink.CallsOf(HostCall::Video));
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // Priming decodes the frames from the key frame up to the one reached and
    // shows one in ten; every frame after it is shown.
    const size_t priming = static_cast<size_t>(std::count_if(
        video.begin(), video.end(), [&](uint32_t t) { return t >= key && t <= reached; }));
    EXPECT_EQ(priming, 11u);
    EXPECT_EQ(shown.size(), after + priming / 10);
    EXPECT_EQ(run.sink.Count(HostCall::Stop), 1u);
}

TEST(PlayerLocal, CloseVideoCachesFramesAndReopeningReplaysThemWithoutShowingAny)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    PlayerRun run(Local());
    ASSERT_EQ(run.Play(lecture.xmlPath), 0);
    // CloseVideo(1) closes the picture and CloseVideo(0) opens it again. While it is closed the
    // audio goes on, as the counts after 1500 ms show.
    ASSERT_EQ(run.Call([](COfflinePlay& p) { return p.CloseVideo(1); }), 0);
    run.Step(1500);
    EXPECT_EQ(run.sink.Count(HostCall::Video), 0u);
    EXPECT_GT(run.sink.Count(HostCall::Audio), 0u);
    run.sink.Clear();
    ASSERT_EQ(run.Call([](COfflinePlay& p) { return p.CloseVideo(0); }), 0);
    // The replay reports the decoded size once and shows nothing.
    const auto params = run.sink.CallsOf(HostCall::VideoParam);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].value, 1);
    EXPECT_EQ(params[0].width, 64u);
    EXPECT_EQ(run.sink.Count(HostCall::Video), 0u);
    ASSERT_TRUE(PlayToEnd(run));
    ASSERT_TRUE(run.sink.WaitFor([&] { return run.sink.Count(HostCall::Video) > 0; }));
}

TEST(PlayerLocal, ClosedVideoOfAnAudioOnlyPlayCannotBeOpened)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    PlayerRun run(Local());
    // The last argument makes this an audio-only play. Opening the picture is then refused, while
    // closing it succeeds because it is closed already.
    ASSERT_EQ(run.Play(lecture.xmlPath, "", "", 0, 1), 0);
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.CloseVideo(0); }), RV_ERROR_FAILURE);
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.CloseVideo(1); }), 0);
}

TEST(PlayerLocal, RefusalsOfPlay)
{
    PlayerRun run(Local());
    // Both the path and the sink are missing here. The next two calls have a sink and fail on the
    // path alone: a file that does not exist gives an I/O error, a bare file name a plain failure.
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.Play("", nullptr, 1, "", "", 0, 0, ""); }),
              RV_ERROR_INVALID_ARG);
    EXPECT_EQ(run.Play("/no/such/folder/record.xml"), RV_ERROR_IO_FAILED);
    EXPECT_EQ(run.Play("record.xml"), RV_ERROR_FAILURE) << "no folder part with SWF pages";
    // None of the refused plays left a source behind, so the calls that need a running play fail
    // too. The host has heard no OnInit, because the return value of Play already told it.
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.Seek1(10); }), RV_ERROR_FAILURE);
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.Pause(); }), RV_ERROR_FAILURE);
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.SpeedPlay(1); }), RV_ERROR_FAILURE);
    EXPECT_TRUE(run.sink.Inits().empty());
}

TEST(PlayerLocal, PlayingTheSameFileAgainChangesNothingAndAfterStopItPlaysAgain)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    PlayerRun run(Local());
    ASSERT_EQ(run.Play(lecture.xmlPath), 0);
    // The second Play succeeds without opening the file again, so the number of OnInit calls stays
    // at one. Stop gives up the source, and the same path then counts as a new play with an OnInit
    // of its own.
    ASSERT_EQ(run.Play(lecture.xmlPath), 0);
    EXPECT_EQ(run.sink.Inits().size(), 1u);
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.Stop(); }), 0);
    EXPECT_FALSE(run.Call([](COfflinePlay& p) { return p.HasSource() ? 1 : 0; }));
    ASSERT_EQ(run.Play(lecture.xmlPath), 0);
    EXPECT_EQ(run.sink.Inits().size(), 2u);
}

}  // namespace player_local
