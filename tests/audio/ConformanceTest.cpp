#include "audio/Decoder.h"
#include "audio/Engine.h"
#include "audio/LastError.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>

namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = TUNSEL_CORPUS;

#define SKIP_WITHOUT(folder)                                                                                   \
    if (!fs::is_directory(kCorpus / folder))                                                                   \
    GTEST_SKIP() << "the test corpus is not at " << (kCorpus / folder) << "; lay shared/ beside the project"

std::vector<fs::path> filesIn(const fs::path& folder, const std::regex& name)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && std::regex_match(entry.path().filename().string(), name))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Everything the decoder gives, interleaved in the source's channels.
std::vector<float> decodeAll(audio::Decoder& decoder)
{
    const int channels = decoder.format().channels;
    std::vector<float> all;
    std::vector<float> chunk(size_t(4096 * channels));
    while (const int n = decoder.read(chunk.data(), 4096))
        all.insert(all.end(), chunk.begin(), chunk.begin() + n * channels);
    return all;
}

QByteArray streamInfoMd5(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char md5[16];
    in.seekg(8 + 18);
    in.read(md5, 16);
    return QByteArray(md5, 16);
}

// The decoded samples back as the little-endian integers FLAC's MD5 is taken over.
QByteArray md5OfSamples(const std::vector<float>& samples, int bits)
{
    const int width = (bits + 7) / 8;
    const double scale = std::ldexp(1.0, bits - 1);
    QByteArray bytes;
    bytes.reserve(qsizetype(samples.size()) * width);
    for (float s : samples) {
        const auto v = std::int32_t(std::lround(double(s) * scale));
        for (int b = 0; b < width; ++b)
            bytes.append(char((v >> (8 * b)) & 0xFF));
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

TEST(FlacConformance, SubsetDecodesBitExactOrIsRefused)
{
    SKIP_WITHOUT("flac/subset");
    int exact = 0, refused = 0, unverified = 0;
    for (const fs::path& file : filesIn(kCorpus / "flac/subset", std::regex(R"(.*\.flac)"))) {
        auto decoder = audio::openDecoder(file);
        if (!decoder) {
            ++refused;
            std::printf("refused: %s\n", file.filename().c_str());
            continue;
        }
        const std::vector<float> samples = decodeAll(*decoder);
        const auto format = decoder->format();
        EXPECT_EQ(std::int64_t(samples.size()) / format.channels, decoder->lengthFrames()) << file.filename();
        const QByteArray expected = streamInfoMd5(file);
        if (expected == QByteArray(16, '\0') || format.bitsPerSample > 24) {
            ++unverified;
            continue;
        }
        EXPECT_EQ(md5OfSamples(samples, format.bitsPerSample).toHex(), expected.toHex()) << file.filename();
        ++exact;
    }
    std::printf("subset: %d bit-exact, %d refused, %d without an MD5 to check\n", exact, refused, unverified);
    EXPECT_GT(exact, 40);
}

std::vector<std::int16_t> readPcm(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::int16_t> pcm(size_t(fs::file_size(path)) / 2);
    in.read(reinterpret_cast<char*>(pcm.data()), std::streamsize(pcm.size() * 2));
    return pcm;
}

// The reference is 16-bit: clipped at full scale, and written with the channel count of each frame
// (a stream that switches between mono and stereo has mono stretches in it). The engine always
// decodes MPEG audio to stereo, so each of our frames is matched to 1 or 2 reference samples.
double psnrAgainstReference(const std::vector<float>& stereo, const std::vector<std::int16_t>& pcm, size_t& used)
{
    const size_t frames = stereo.size() / 2;
    const bool allStereo = pcm.size() >= 2 * frames - 2 * 1152;
    const auto clip = [](float v) { return std::clamp(double(v), -1.0, 32767.0 / 32768.0); };
    double error = 0;
    size_t compared = 0;
    used = 0;
    for (size_t block = 0; block * 576 < frames && used < pcm.size(); ++block) {
        const size_t from = block * 576, to = std::min(frames, from + 576);
        bool mono = !allStereo;
        for (size_t i = from; i < to && mono; ++i)
            mono = stereo[2 * i] == stereo[2 * i + 1];
        for (size_t i = from; i < to && used < pcm.size(); ++i) {
            for (int c = 0; c < (mono ? 1 : 2) && used < pcm.size(); ++c) {
                const double d = clip(stereo[2 * i + size_t(c)]) - pcm[used++] / 32768.0;
                error += d * d;
                ++compared;
            }
        }
    }
    return 10 * std::log10(double(compared) / error);
}

TEST(Mp3Conformance, LayerThreeStreamsMatchTheReference)
{
    SKIP_WITHOUT("mp3");
    // libmpg123 differs from two references in a few MPEG-2 frames (intensity stereo at 22.05 kHz).
    // he_mode switches channel modes frame by frame, and which reference frames are mono cannot be
    // told from a stereo decode, so only its stereo stretches line up. Their floors only guard
    // against getting worse.
    const std::map<std::string, double> knownDifferences = {
        {"l3-test45.bit", 35.0}, {"l3-test46.bit", 31.0}, {"l3-he_mode.bit", 20.0}};
    const std::regex streams(R"((l3-(compl|he_32khz|he_44khz|he_48khz|he_free|he_mode|hecommon|si|si_block|si_huff|test45|test46)|M2L3_.*)\.bit)");
    int checked = 0;
    for (const fs::path& file : filesIn(kCorpus / "mp3", streams)) {
        fs::path reference = file;
        reference.replace_extension(".pcm");
        auto decoder = audio::openDecoder(file);
        ASSERT_TRUE(decoder) << file.filename();
        ASSERT_EQ(decoder->format().channels, 2);
        const std::vector<float> samples = decodeAll(*decoder);
        const std::vector<std::int16_t> pcm = readPcm(reference);
        EXPECT_EQ(decoder->lengthFrames(), std::int64_t(samples.size() / 2)) << file.filename();
        size_t used = 0;
        const double psnr = psnrAgainstReference(samples, pcm, used);
        // The reference decoder leaves out the last frame of some streams; nothing else may differ.
        if (!knownDifferences.contains(file.filename().string())) {
            EXPECT_EQ(used, pcm.size()) << file.filename();
        }
        const size_t extra = samples.size() / 2 - used / (pcm.size() >= samples.size() - 2304 ? 2 : 1);
        EXPECT_TRUE(extra == 0 || extra == 1152 || extra == 576 || pcm.size() < samples.size() - 2304)
            << file.filename() << ": " << extra << " frames more than the reference";
        const auto known = knownDifferences.find(file.filename().string());
        EXPECT_GT(psnr, known == knownDifferences.end() ? 96.0 : known->second) << file.filename();
        std::printf("%-28s %9lld frames (reference %zu samples)  PSNR %.1f dB\n", file.filename().c_str(),
                    (long long)decoder->lengthFrames(), pcm.size(), psnr);
        ++checked;
    }
    EXPECT_GE(checked, 17);
}

// Broken, illegal and odd files, as the player meets them: each is either refused with a reason, or
// plays to an end where the length it reports ends, with every sample finite and within a few times
// full scale.
TEST(OddFiles, AreRefusedWithAReasonOrPlayToTheLengthTheyReport)
{
    SKIP_WITHOUT("flac/faulty");
    const struct {
        const char* folder;
        const char* names;
        int atLeast; // files the corpus holds there
    } sets[] = {
        {"flac/faulty", R"(.*\.flac)", 11},
        {"flac/uncommon", R"(.*\.flac)", 10},
        {"mp3", R"((ILL.*|l3-nonstandard-.*)\.bit)", 40},
        {"mp3/fuzz", ".*", 1},
    };
    constexpr int kRate = 44100;
    constexpr int kPiece = 512;
    const auto engine = audio::Engine::openOffline(kRate);
    std::vector<float> out(size_t(kPiece) * 2);
    for (const auto& set : sets) {
        const std::vector<fs::path> files = filesIn(kCorpus / set.folder, std::regex(set.names));
        EXPECT_GE(int(files.size()), set.atLeast) << set.folder;
        int played = 0, refused = 0;
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.filename().string());
            const audio::Handle stream = engine->createStream(file);
            if (!stream) {
                EXPECT_FALSE(audio::lastError().empty()) << "refused without a reason";
                ++refused;
                continue;
            }
            const std::int64_t claimed = engine->length(stream) / 8;
            const double sourceRate = double(claimed) / engine->bytesToSeconds(stream, claimed * 8);
            ASSERT_TRUE(engine->play(stream));
            // Rendered piece by piece until it stops, well past what it claims at most.
            long long rendered = 0;
            float loudest = 0;
            bool finite = true;
            const long long most = std::llround(double(claimed) * kRate / sourceRate) + 2 * kRate;
            while (engine->activity(stream) == audio::Activity::Playing && rendered < most) {
                engine->render(out.data(), kPiece);
                rendered += kPiece;
                for (float sample : out) {
                    finite = finite && std::isfinite(sample);
                    loudest = std::max(loudest, std::abs(sample));
                }
            }
            EXPECT_TRUE(finite);
            EXPECT_LT(loudest, 8.0f);
            EXPECT_EQ(engine->activity(stream), audio::Activity::Stopped) << "played to an end";
            // The length it reports now is what played: the end lies within the last piece.
            const std::int64_t length = engine->length(stream) / 8;
            EXPECT_LE(length, claimed);
            EXPECT_EQ(engine->position(stream) / 8, length);
            const double playedFrames = double(length) * kRate / sourceRate;
            EXPECT_GT(playedFrames, double(rendered - kPiece) - 2) << "claimed " << claimed << " frames";
            EXPECT_LE(playedFrames, double(rendered) + 2) << "claimed " << claimed << " frames";
            engine->freeStream(stream);
            ++played;
        }
        std::printf("%s: %d played to their length, %d refused with a reason\n", set.folder, played, refused);
    }
}

} // namespace
