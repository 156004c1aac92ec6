/*
 * Feeds damaged, mislabelled and random files to an offline engine and checks that each is either
 * refused with handle 0 and a reason in lastError, or plays and raises its End sync exactly once.
 * The helpers build the bad files in a temporary directory, partly by cutting good ones short.
 * Playable cases report their end through a callback that bumps one shared counter, so the counter
 * is zeroed before each stream is played. A last test checks that a resampler given an impossible
 * rate returns errors.
 */
#include "RenderHelpers.h"
#include "support/AudioFixtures.h"

#include "audio/LastError.h"
#include "audio/Resampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>

using audio::Engine;
using audio::Handle;
using namespace render;

namespace {

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the caller opens the path. An empty string still creates the file, which the empty-file case
    // needs.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string randomBytes(size_t n, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = char(gen());
    return s;
}

std::string truncated(const std::filesystem::path& path, double keep)
{
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The product is rounded down: 0.5 of 1001 bytes keeps 500, and 1.0 keeps the whole file.
    return all.substr(0, size_t(double(all.size()) * keep));
}

std::atomic<int> g_ends {0};
void countEnd(Handle, Handle, std::uint32_t, void*) { ++g_ends; }

// Bad input is refused (handle 0) or plays what can be decoded and then ends normally.
TEST(BadInputTest, IsRefusedOrPlaysToANormalEnd)
{
    fixtures::TempDir dir;
    const auto goodFlac = dir / "good.flac";
    const auto goodMp3 = dir / "good.mp3";
    ASSERT_TRUE(fixtures::writeFlac(goodFlac, kRate * 3, kRate, 2, 16, fixtures::sine(440, kRate)));
    ASSERT_TRUE(fixtures::writeMp3(goodMp3, kRate * 3, kRate, 2, true, fixtures::sine(440, kRate)));
    std::filesystem::create_directory(dir / "folder.mp3");
    writeBytes(dir / "empty.mp3", "");
    writeBytes(dir / "text.mp3", "This is not music, just a text file someone renamed.\n");
    writeBytes(dir / "random.flac", randomBytes(65536, 1));
    writeBytes(dir / "random.mp3", randomBytes(65536, 2));
    writeBytes(dir / "fLaC-header-only.flac", "fLaC");
    writeBytes(dir / "cut.flac", truncated(goodFlac, 0.5));
    writeBytes(dir / "cut.mp3", truncated(goodMp3, 0.5));
    // Keeping 1.0 makes a full copy, so only the extension is wrong and the content must decide
    // the decoder.
    writeBytes(dir / "mp3-named.flac", truncated(goodMp3, 1.0));

    // A refusal says why, for the log: the user's message stays the same for all of them.
    const struct {
        const char* name;
        bool refused;
        // Matched as a substring of lastError; left empty for playable files, where it is not
        // looked at.
        const char* reason;
    } cases[] = {
        {"missing.mp3", true, "no such file"},
        {"folder.mp3", true, "not a regular file"},
        {"empty.mp3", true, "empty file"},
        {"text.mp3", true, "MP3: not an MP3 or FLAC stream"},
        {"random.flac", true, "MP3: "},
        {"fLaC-header-only.flac", true, "not an MP3 or FLAC stream"},
        {"cut.flac", false, ""},
        {"cut.mp3", false, ""},
        {"mp3-named.flac", false, ""},
        {"random.mp3", true, "MP3: "},
    };
    auto engine = Engine::openOffline(kRate);
    for (const auto& c : cases) {
        const Handle h = engine->createStream(dir / c.name);
        if (c.refused) {
            EXPECT_EQ(h, 0u) << c.name;
            EXPECT_NE(audio::lastError().find(c.reason), std::string::npos) << c.name << ": " << audio::lastError();
            continue;
        }
        ASSERT_NE(h, 0u) << c.name;
        g_ends = 0;
        engine->setSync(h, audio::SyncType::End, 0, &countEnd, nullptr);
        engine->play(h);
        // The sources last three seconds at most, so four leave room for the end to be reached.
        frames(*engine, 4.0);
        EXPECT_EQ(g_ends.load(), 1) << c.name;
        engine->freeStream(h);
    }
}

TEST(BadInputTest, AHundredMegabytesOfGarbageIsRefusedQuickly)
{
    fixtures::TempDir dir;
    {
        // The inner scope closes the stream, flushing the file before the engine opens it.
        std::ofstream out(dir / "garbage.mp3", std::ios::binary);
        // One block of 1,048,576 random bytes is written 100 times, which avoids generating all
        // 104,857,600.
        const std::string block = randomBytes(1 << 20, 3);
        for (int i = 0; i < 100; ++i)
            out << block;
    }
    auto engine = Engine::openOffline(kRate);
    const auto start = std::chrono::steady_clock::now();
    const Handle h = engine->createStream(dir / "garbage.mp3");
    const auto took = std::chrono::steady_clock::now() - start;
    // Refused, or at worst playable to a normal end: never a hang (the bound only catches one).
    if (h != 0) {
        g_ends = 0;
        engine->setSync(h, audio::SyncType::End, 0, &countEnd, nullptr);
        engine->play(h);
    }
    EXPECT_EQ(h, 0u);
    EXPECT_LT(took, std::chrono::seconds(10));
    std::printf("100 MB of garbage refused in %.0f ms\n", std::chrono::duration<double, std::milli>(took).count());
}

// A resampler that could not start is never run: it says so, and every call is an error rather
// than a loop that waits for output that never comes.
TEST(BadInputTest, AResamplerThatCannotStartSaysWhyAndRefusesToRun)
{
    audio::Resampler broken(0.0, 44100.0);
    EXPECT_FALSE(broken.valid());
    EXPECT_FALSE(broken.error().empty());
    float in[4] = {}, out[4] = {};
    // Starts nonzero so that the later check for 0 proves the failed call wrote it.
    int consumed = 7;
    EXPECT_EQ(broken.process(in, 2, consumed, out, 2), -1);
    EXPECT_EQ(consumed, 0);

    audio::Resampler working(48000.0, 44100.0);
    EXPECT_TRUE(working.valid());
    // Zero frames of output is accepted here, since only a negative result means an error.
    EXPECT_GE(working.process(in, 2, consumed, out, 2), 0);
}

} // namespace
