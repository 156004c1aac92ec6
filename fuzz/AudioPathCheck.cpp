#include "AudioPathCheck.h"

#include "audio/Engine.h"
#include "audio/LastError.h"

#include <array>
#include <cmath>
#include <fstream>
#include <vector>

namespace fuzz_checks {

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 4096;
// Each stretch played is this long at most, and a track is played to its end only when it is this
// short, so that an input costs well under a second whatever it claims.
constexpr std::int64_t kStretchFrames = kRate;
constexpr std::int64_t kWholeFramesAtMost = 5 * kRate;
// Decoded samples stay within +6 dB of full scale, and ten bands at 6 dB add a little to that; a
// filter that runs away grows far past this.
constexpr float kLoudest = 64.0f;
constexpr std::array<float, 10> kCenters {80, 170, 310, 600, 1000, 3000, 7000, 12000, 14000, 16000};

std::string refusedWithoutReason(const std::string& what)
{
    return audio::lastError().empty() ? what + " was refused without a reason" : std::string();
}

} // namespace

std::string checkAudioPath(const std::uint8_t* data, std::size_t size, const std::filesystem::path& scratch)
{
    {
        std::ofstream file(scratch, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!file.flush())
            return "cannot write " + scratch.string();
    }
    static const std::unique_ptr<audio::Engine> engine = audio::Engine::openOffline(kRate);
    const audio::Handle stream = engine->createStream(scratch);
    if (!stream)
        return refusedWithoutReason("a file");
    struct Freed {
        audio::Engine& engine;
        audio::Handle stream;
        ~Freed() { engine.freeStream(stream); }
    } freed {*engine, stream};

    const std::int64_t length = engine->length(stream);
    if (length <= 0 || length % 8 != 0)
        return "a length of " + std::to_string(length) + " bytes";
    const double seconds = engine->bytesToSeconds(stream, length);
    if (!(seconds > 0))
        return "a length of " + std::to_string(seconds) + " s";
    const double sourceRate = double(length / 8) / seconds;

    for (size_t i = 0; i < kCenters.size(); ++i) {
        const audio::Handle band = engine->addEffect(stream, audio::kParamEqEffect, int(kCenters.size() - i));
        if (!band)
            return "a band was refused: " + audio::lastError();
        if (!engine->setEffectParameters(band, {kCenters[i], 18.0f, i % 2 ? -6.0f : 6.0f}))
            return "a band's parameters were refused: " + audio::lastError();
    }
    engine->setVolume(stream, 0.25f);
    engine->slideVolume(stream, 1.0f, 300);
    if (!engine->play(stream))
        return refusedWithoutReason("play");

    std::vector<float> out(size_t(kBlock) * 2);
    // Renders while the stream plays, at most frames, in pieces of block; what it hears must be finite
    // and bounded.
    const auto playFor = [&](std::int64_t frames, int block = kBlock) -> std::string {
        for (std::int64_t done = 0; done < frames && engine->activity(stream) == audio::Activity::Playing; done += block) {
            engine->render(out.data(), block);
            for (float sample : out) {
                if (!std::isfinite(sample) || std::abs(sample) > kLoudest)
                    return "a sample of " + std::to_string(sample);
            }
        }
        return {};
    };
    if (std::string broken = playFor(kStretchFrames); !broken.empty())
        return broken;

    // Moves to the start, the middle, the end and past it: each lands where asked or is refused
    // with a reason; past the end is always refused.
    for (const std::int64_t target : {std::int64_t(0), length / 16 * 8, length, length + 8}) {
        const bool moved = engine->setPosition(stream, target);
        if (target > length) {
            if (moved)
                return "a move past the end was taken";
            continue;
        }
        if (!moved) {
            if (std::string broken = refusedWithoutReason("a move to " + std::to_string(target)); !broken.empty())
                return broken;
            continue;
        }
        if (const std::int64_t at = engine->position(stream); at != target)
            return "a move to byte " + std::to_string(target) + " reads " + std::to_string(at);
        if (std::string broken = playFor(4 * kBlock); !broken.empty())
            return broken;
    }

    // Played from the start to its end: the end comes, and where it comes is the length then reported.
    const std::int64_t mixFrames = std::llround(double(length / 8) * kRate / sourceRate);
    if (mixFrames > kWholeFramesAtMost || !engine->setPosition(stream, 0))
        return {};
    if (engine->activity(stream) != audio::Activity::Playing && !engine->play(stream))
        return refusedWithoutReason("play from the start");
    // Small pieces, so that a stream playing on past its length is seen; the resampler's rounding and
    // the piece in which the end falls are all the slack there is.
    constexpr int kEndPiece = 256;
    const std::int64_t endSlack = 2 * kEndPiece + kRate / 100;
    if (std::string broken = playFor(mixFrames + endSlack, kEndPiece); !broken.empty())
        return broken;
    if (engine->activity(stream) == audio::Activity::Playing)
        return "still playing " + std::to_string(endSlack) + " frames after its length";
    const std::int64_t end = engine->position(stream) / 8, reported = engine->length(stream) / 8;
    // A resampled stream counts its source frames from the frames it mixed.
    const std::int64_t slack = std::int64_t(std::ceil(sourceRate / kRate)) + 1;
    if (std::abs(end - reported) > slack)
        return "the end came at frame " + std::to_string(end) + " of a reported " + std::to_string(reported);
    return {};
}

} // namespace fuzz_checks
