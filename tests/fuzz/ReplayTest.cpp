// Every seed and every input the fuzzers once broke something with, replayed through the same checks
// the fuzzers run: a fault found once stays found.
#include "fuzz/AudioPathCheck.h"
#include "fuzz/HandOffCheck.h"
#include "fuzz/SettingsCheck.h"
#include "fuzz/TagsCheck.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

const std::filesystem::path kFuzz = TUNSEL_FUZZ_DIR;

using Check = std::function<std::string(const std::vector<std::uint8_t>&)>;

// Replays every file of the harness's seeds and regressions; returns how many there were.
int replay(const std::string& harness, const Check& check)
{
    int replayed = 0;
    for (const char* kind : {"seeds", "regressions"}) {
        const auto folder = kFuzz / kind / harness;
        if (!std::filesystem::exists(folder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README")
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes {std::istreambuf_iterator<char>(file), {}};
            EXPECT_EQ(check(bytes), "") << entry.path();
            ++replayed;
        }
    }
    return replayed;
}

TEST(FuzzReplayTest, EveryAudioInputPlaysAsPromised)
{
    fixtures::TempDir dir;
    const auto scratch = dir / "track";
    EXPECT_GT(replay("audio_path", [&](const auto& bytes) { return fuzz_checks::checkAudioPath(bytes.data(), bytes.size(), scratch); }), 0);
}

TEST(FuzzReplayTest, EveryHandOffRequestIsReadAsPromised)
{
    EXPECT_GT(replay("hand_off", [](const auto& bytes) { return fuzz_checks::checkHandOff(bytes.data(), bytes.size()); }), 0);
}

TEST(FuzzReplayTest, EverySettingsFileIsReadAsPromised)
{
    EXPECT_GT(replay("settings", [](const auto& bytes) { return fuzz_checks::checkSettings(bytes.data(), bytes.size()); }), 0);
}

TEST(FuzzReplayTest, EveryTrackTagIsReadAsPromised)
{
    fixtures::TempDir dir;
    EXPECT_GT(replay("tags", [&](const auto& bytes) { return fuzz_checks::checkTags(bytes.data(), bytes.size(), dir.path()); }), 0);
}

} // namespace
