// The sound service: the interrupt rule and the busy clock, the volume steps,
// the round-robin cache, clip conversion, bad files, and one real run through
// the platform's disk audio driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "media.h"
#include "sound.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/wav_write.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- a fake stream -----------------------------------------------------------
// The stream holds whatever was put and not yet "played"; a test drains it
// by hand to stand for the device having taken everything.
struct FakeStream {
    Bytes held;
    std::vector<Bytes> puts;
    int clears = 0;
    int flushes = 0;
};
FakeStream fake;

bool fake_put(MediaStream*, const void* data, int len) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    fake.puts.emplace_back(p, p + len);
    fake.held.insert(fake.held.end(), p, p + len);
    return true;
}
void fake_flush(MediaStream*) { ++fake.flushes; }
void fake_clear(MediaStream*) {
    ++fake.clears;
    fake.held.clear();
}
int fake_queued(MediaStream*) { return static_cast<int>(fake.held.size()); }
int fake_available(MediaStream*) { return static_cast<int>(fake.held.size()); }

constexpr SoundBackend k_fake = {fake_put, fake_flush, fake_clear, fake_queued, fake_available};

fs::path clip_file(const fs::path& root, int id) {
    return root / "ZORVEX" / "WAVE" / (std::to_string(id) + ".wav");
}

// A clip already in the output format: unsigned 8-bit mono at 11025 Hz.
void write_u8(const fs::path& root, int id, const Bytes& samples) {
    ASSERT_TRUE(wav_write(clip_file(root, id).string(), 1, 11025, 8, samples));
}

void write_raw(const fs::path& root, int id, const std::string& bytes) {
    fs::create_directories(clip_file(root, id).parent_path());
    std::ofstream(clip_file(root, id), std::ios::binary) << bytes;
}

// A resource tree in a temporary folder and the service opened on it with
// the fake clock and stream.
class SoundTest : public testing::Test {
protected:
    TempDir root;
    TestClock clock{1000};

    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        fake = FakeStream{};
        sound_use_backend(&k_fake);
        sound_volume(9);
        sound_open(root.path.c_str());
    }
    void TearDown() override {
        sound_close();
        sound_use_backend(nullptr);
        sound_volume(9);
    }

    // Plays `id` on an idle stream and gives what reached the stream (empty:
    // nothing was queued).
    Bytes play_idle(int id) {
        fake.held.clear();
        sound_tick();
        const size_t before = fake.puts.size();
        sound_play(id, 0);
        return fake.puts.size() > before ? fake.puts.back() : Bytes{};
    }
};

// ---- the interrupt rule and the busy clock ---------------------------------

TEST_F(SoundTest, SoundingClipDropsOrdinaryRequestsAndYieldsToInterrupts) {
    write_u8(root.path, 1, Bytes(22050, 200));  // two seconds
    write_u8(root.path, 2, Bytes(100, 50));
    sound_play(1, 0);
    ASSERT_EQ(fake.puts.size(), 1u);
    EXPECT_EQ(fake.flushes, 1);

    TestClock::ms += 500;
    sound_play(2, 0);
    EXPECT_EQ(fake.puts.size(), 1u) << "dropped while the first clip sounds";
    EXPECT_EQ(fake.clears, 0);

    sound_play(2, 1);
    EXPECT_EQ(fake.clears, 1) << "the running clip is cut off";
    ASSERT_EQ(fake.puts.size(), 2u);
    EXPECT_EQ(fake.puts[1], Bytes(100, 50));
    EXPECT_EQ(fake.held, Bytes(100, 50));
}

// One 11025-byte clip started at 1000 counts as sounding until 2080.
struct BusyCase {
    const char* what;
    int64_t tick_at;  // -1: no sound_tick before the next request
    bool drained;     // the device has taken the whole clip
    int64_t play_at;
    bool plays;
    int clears;
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.what; }

class SoundBusy : public SoundTest, public testing::WithParamInterface<BusyCase> {};

TEST_P(SoundBusy, EndsWhenTheStreamRunsDryOrTheClipsTimeIsUp) {
    const BusyCase& c = GetParam();
    write_u8(root.path, 1, Bytes(11025, 200));
    write_u8(root.path, 2, Bytes(10, 60));
    TestClock::ms = 1000;
    sound_play(1, 0);
    ASSERT_EQ(fake.puts.size(), 1u);
    if (c.drained) fake.held.clear();
    if (c.tick_at >= 0) {
        TestClock::ms = static_cast<uint64_t>(c.tick_at);
        sound_tick();
    }
    TestClock::ms = static_cast<uint64_t>(c.play_at);
    sound_play(2, 0);
    EXPECT_EQ(fake.puts.size(), c.plays ? 2u : 1u);
    EXPECT_EQ(fake.clears, c.clears);
    if (c.plays && !c.drained) {
        EXPECT_EQ(fake.held, Bytes(10, 60)) << "old clip's rest removed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SoundBusy,
    testing::Values(BusyCase{"tick_before_done_at", 2079, false, 2079, false, 0},
                    BusyCase{"tick_at_done_at_cuts_rest", 2080, false, 2080, true, 1},
                    BusyCase{"tick_on_empty_stream", 1500, true, 1500, true, 0},
                    BusyCase{"play_before_done_at", -1, false, 2079, false, 0},
                    BusyCase{"play_at_done_at_cuts_rest", -1, false, 2080, true, 1},
                    BusyCase{"play_on_empty_stream_appends", -1, true, 1500, true, 0}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.what); });

TEST_F(SoundTest, FailedRequestLeavesTheStreamIdle) {
    write_u8(root.path, 1, Bytes(22050, 200));
    write_u8(root.path, 2, Bytes(10, 60));
    sound_play(1, 0);
    sound_play(404, 1);  // cuts clip 1 off, then finds no file
    EXPECT_EQ(fake.clears, 1);
    fake.held.assign(500, 128);  // something else still in the stream
    sound_play(2, 0);
    EXPECT_EQ(fake.puts.size(), 2u) << "no clip is sounding, so nothing is dropped";
}

// ---- volume -----------------------------------------------------------------

struct VolumeCase {
    int step;  // as given to sound_volume
    Bytes queued;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << "step " << c.step; }

class SoundVolume : public SoundTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(SoundVolume, ScalesSamplesTowardSilence) {
    const Bytes clip = {255, 0, 128, 129, 127, 200};
    write_u8(root.path, 1, clip);
    sound_volume(GetParam().step);
    EXPECT_EQ(play_idle(1), GetParam().queued);
    // The cache keeps the clip as loaded: full volume gives it back unchanged.
    sound_volume(9);
    EXPECT_EQ(play_idle(1), clip);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SoundVolume,
    testing::Values(VolumeCase{1, {143, 112, 128, 128, 128, 137}},
                    VolumeCase{5, {175, 80, 128, 128, 128, 155}},
                    VolumeCase{8, {223, 32, 128, 128, 128, 182}},
                    VolumeCase{9, {255, 0, 128, 129, 127, 200}},
                    VolumeCase{12, {255, 0, 128, 129, 127, 200}}),
    [](const testing::TestParamInfo<VolumeCase>& info) {
        return "step_" + std::to_string(info.param.step);
    });

TEST_F(SoundTest, StepZeroIsSilentAndLoadsNothing) {
    write_u8(root.path, 1, Bytes(50, 10));
    write_u8(root.path, 2, Bytes(50, 20));
    sound_volume(-1);
    sound_play(1, 1);
    EXPECT_TRUE(fake.puts.empty());
    sound_preload(1, 2);

    sound_volume(9);
    sound_preload(2, 1);
    fs::remove(clip_file(root.path, 1));
    fs::remove(clip_file(root.path, 2));
    EXPECT_TRUE(play_idle(1).empty()) << "not loaded at step 0";
    EXPECT_EQ(play_idle(2), Bytes(50, 20)) << "preloaded at step 9";
}

// ---- the cache ----------------------------------------------------------------

TEST_F(SoundTest, FullCacheReusesSlotsStrictlyInTurn) {
    for (int i = 0; i < 50; ++i) write_u8(root.path, 100 + i, Bytes(4, static_cast<uint8_t>(i)));
    sound_preload(100, 49);  // the 49th clip takes slot 0, clip 100's
    write_u8(root.path, 100, Bytes(4, 222));
    for (int i = 1; i < 50; ++i) fs::remove(clip_file(root.path, 100 + i));

    // Use the cached clips, the oldest last, so that least-recent use would
    // pick a different victim than strict turns do.
    for (int i = 48; i >= 1; --i) {
        EXPECT_EQ(play_idle(100 + i), Bytes(4, static_cast<uint8_t>(i))) << "clip " << 100 + i;
    }
    EXPECT_EQ(play_idle(100), Bytes(4, 222)) << "evicted clip read again from its file";
    // That reload was the 50th load: it took slot 1, clip 101's.
    EXPECT_TRUE(play_idle(101).empty());
    EXPECT_EQ(play_idle(102), Bytes(4, 2));
    EXPECT_EQ(play_idle(148), Bytes(4, 48));

    // 46 more loads fill slots 2 .. 47; the next one wraps round to slot 0.
    fs::remove(clip_file(root.path, 100));
    for (int i = 0; i < 47; ++i) write_u8(root.path, 200 + i, Bytes(4, 77));
    sound_preload(200, 46);
    EXPECT_EQ(play_idle(148), Bytes(4, 48)) << "slot 0 not yet reused";
    sound_preload(246, 1);
    EXPECT_TRUE(play_idle(148).empty()) << "slot 0 reused after slot 47";
    EXPECT_EQ(play_idle(100), Bytes(4, 222)) << "slot 1 kept";
}

// A file that loads but cannot be converted leaves no slot taken.
TEST_F(SoundTest, UnconvertibleClipGivesItsSlotBack) {
    for (int i = 0; i < 48; ++i) write_u8(root.path, 100 + i, Bytes(4, static_cast<uint8_t>(i)));
    ASSERT_TRUE(wav_write(clip_file(root.path, 50).string(), 9, 11025, 16, Bytes(9 * 2 * 100)));
    sound_preload(100, 47);
    EXPECT_TRUE(play_idle(50).empty());
    sound_preload(147, 1);  // the 48th clip fits without evicting
    fs::remove(clip_file(root.path, 100));
    EXPECT_EQ(play_idle(100), Bytes(4, 0));
}

TEST_F(SoundTest, ClosingFreesTheCacheButKeepsTheVolume) {
    write_u8(root.path, 1, {255, 0});
    sound_preload(1, 1);
    sound_volume(5);
    sound_close();
    fake = FakeStream{};
    sound_open(root.path.c_str());
    EXPECT_EQ(play_idle(1), Bytes({175, 80}));
    fs::remove(clip_file(root.path, 1));
    sound_close();
    sound_open(root.path.c_str());
    EXPECT_TRUE(play_idle(1).empty());
}

// 16-bit stereo at 44.1 kHz becomes 8-bit mono at 11025 Hz, once.
TEST_F(SoundTest, OtherFormatsAreConvertedOnceAtLoad) {
    const int frames = 4410;  // a tenth of a second
    Bytes data;
    for (int i = 0; i < frames; ++i) {
        // left +0.5, right +0.25: the mono mix is 0.375, stored as 128 + 48
        for (const int16_t v : {int16_t(16384), int16_t(8192)}) {
            data.push_back(static_cast<uint8_t>(v & 0xFF));
            data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
    }
    ASSERT_TRUE(wav_write(clip_file(root.path, 7).string(), 2, 44100, 16, data));
    const Bytes first = play_idle(7);
    ASSERT_GE(first.size(), 1100u);
    ASSERT_LE(first.size(), 1104u);
    for (size_t i = 16; i + 16 < first.size(); ++i) ASSERT_EQ(first[i], 176) << "sample " << i;

    fs::remove(clip_file(root.path, 7));
    EXPECT_EQ(play_idle(7), first) << "played from the cache";
}

TEST_F(SoundTest, MissingOrBrokenFilesAreSilent) {
    std::string header_only = "RIFF";
    header_only += std::string("\x24\x00\x00\x00", 4) + "WAVEfmt ";
    const std::vector<std::pair<const char*, std::string>> broken = {
        {"garbage", std::string(300, 'x')},
        {"empty file", ""},
        {"header cut off", header_only},
    };
    int id = 10;
    for (const auto& [what, bytes] : broken) write_raw(root.path, id++, bytes);
    ASSERT_TRUE(wav_write(clip_file(root.path, id++).string(), 1, 11025, 8, {}));  // no samples
    // nine channels: read, but the converter refuses them
    ASSERT_TRUE(wav_write(clip_file(root.path, id).string(), 9, 11025, 16, Bytes(9 * 2 * 10)));

    for (int i = 9; i <= id; ++i) {  // 9 has no file at all
        EXPECT_TRUE(play_idle(i).empty()) << "clip " << i;
    }
    sound_preload(9, id - 9 + 1);
    write_u8(root.path, 1, Bytes(5, 9));
    EXPECT_EQ(play_idle(1), Bytes(5, 9)) << "the service goes on";
}

// A clip refused for its file or its length is left out with one line, however
// often it is asked for, until the service opens again; the others go on.
TEST_F(SoundTest, RefusedClipsAreLeftOutWithOneLine) {
    const int limit = 16 << 20;
    struct Case {
        const char* what;
        int id;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"a named pipe", 20, [](const fs::path& p) { ASSERT_TRUE(special_file_make(SPECIAL_FIFO, p, 0)); },
         "not a regular file"},
        {"a data chunk claiming 2 GB in 303 bytes", 21,
         [](const fs::path& p) {
             ASSERT_TRUE(wav_write(p.string(), 1, 11025, 8, Bytes(259, 130)));
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(40);
             f.write("\xff\xff\xff\x7f", 4);
         },
         "a chunk runs past the end"},
        // 1,600 samples at 1 Hz would be 17.6 M samples at 11025 Hz.
        {"a tiny clip at one sample a second", 22,
         [](const fs::path& p) { ASSERT_TRUE(wav_write(p.string(), 1, 1, 8, Bytes(1600, 130))); },
         "longer than 16 MiB once converted"},
        {"one sample over 16 MiB", 23,
         [&](const fs::path& p) { ASSERT_TRUE(wav_write(p.string(), 1, 11025, 8, Bytes(limit + 1, 130))); },
         "longer than 16 MiB once converted"},
    };
    for (const Case& c : cases) c.make(clip_file(root.path, c.id));
    write_u8(root.path, 24, Bytes(limit, 131));  // exactly 16 MiB is kept

    testing::internal::CaptureStderr();
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) EXPECT_TRUE(play_idle(c.id).empty()) << c.what;
        sound_preload(20, 4);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    for (const Case& c : cases) {
        const std::string path = clip_file(root.path, c.id).string();
        const size_t at = log.find(path + (c.id < 22 ? ": " : " left out: ") + c.reason);
        ASSERT_NE(at, std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(log.find(path, at + 1), std::string::npos) << c.what << ": logged again\n" << log;
    }
    EXPECT_EQ(play_idle(24).size(), static_cast<size_t>(limit));

    // Opened again, the service tries each file afresh.
    sound_close();
    sound_open(root.path.c_str());
    fs::remove(clip_file(root.path, 20));  // the pipe makes way for a clip
    write_u8(root.path, 20, Bytes(3, 140));
    EXPECT_EQ(play_idle(20), Bytes(3, 140));
}

// ---- opening ------------------------------------------------------------------

TEST_F(SoundTest, NoRootMeansSilenceWithoutALogLine) {
    write_u8(root.path, 1, Bytes(5, 9));
    sound_close();
    testing::internal::CaptureStderr();
    sound_open(nullptr);
    sound_preload(1, 1);
    sound_play(1, 1);
    sound_tick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fake.puts.empty());
}

// Restarts the platform's audio with another driver and puts the old one back.
class AudioDriver {
public:
    explicit AudioDriver(const char* driver) {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        had_old = old != nullptr;
        if (old) old_driver = old;
        media_quit();
        ::setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~AudioDriver() {
        media_quit();
        if (had_old) {
            ::setenv("SDL_AUDIODRIVER", old_driver.c_str(), 1);
        } else {
            ::unsetenv("SDL_AUDIODRIVER");
        }
    }

private:
    bool had_old = false;
    std::string old_driver;
};

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(SoundTest, AudioThatCannotStartIsLoggedOnceAndSilent) {
    write_u8(root.path, 1, Bytes(5, 9));
    sound_close();
    AudioDriver driver("no_such_driver");
    testing::internal::CaptureStderr();
    sound_open(root.path.c_str());
    sound_preload(1, 1);
    sound_play(1, 1);
    sound_tick();
    sound_play(1, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "sound: "), 1u) << log;
    EXPECT_TRUE(fake.puts.empty());
}

// ---- the real platform layer ------------------------------------------------------

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SoundDevice, ClipReachesTheDiskDriverBetweenSilence) {
    TempDir root;
    Bytes clip(2205);  // a fifth of a second, no silence byte in it
    for (size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<uint8_t>(1 + (i * 7) % 127);
    write_u8(root.path, 3, clip);
    const fs::path out = root.path / "out.raw";

    sound_use_backend(nullptr);
    sound_volume(9);
    {
        AudioDriver driver("disk");
        ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        sound_open(root.path.c_str());
        const uint64_t start = media_ticks_ms();
        sound_play(3, 1);
        // No sound_tick while waiting: on a busy machine the device may take
        // the clip later than its done_at, and the tick would cut it there.
        while (media_ticks_ms() - start < 200 + 600) media_delay_ms(20);
        sound_close();
        ::unsetenv("SDL_DISKAUDIOFILE");
    }

    const std::string written = read_all(out);
    const std::string want(clip.begin(), clip.end());
    const size_t at = written.find(want);
    ASSERT_NE(at, std::string::npos) << written.size() << " bytes written";
    if (at > 0) {
        EXPECT_EQ(static_cast<uint8_t>(written[at - 1]), 0x80);
    }
    if (at + want.size() < written.size()) {
        EXPECT_EQ(static_cast<uint8_t>(written[at + want.size()]), 0x80);
    }
    EXPECT_EQ(written.find(want, at + 1), std::string::npos) << "played once";
}

}  // namespace
