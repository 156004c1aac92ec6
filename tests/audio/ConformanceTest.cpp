#include "audio/Decoder.h"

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

TEST(FlacConformance, FaultyAndUncommonFilesNeverCrashOrHang)
{
    SKIP_WITHOUT("flac/faulty");
    for (const char* folder : {"flac/faulty", "flac/uncommon"}) {
        int played = 0, refused = 0;
        for (const fs::path& file : filesIn(kCorpus / folder, std::regex(R"(.*\.flac)"))) {
            auto decoder = audio::openDecoder(file);
            if (!decoder) {
                ++refused;
                continue;
            }
            decodeAll(*decoder);
            decoder->seek(decoder->lengthFrames() / 2);
            decodeAll(*decoder);
            ++played;
        }
        std::printf("%s: %d played, %d refused\n", folder, played, refused);
    }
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

TEST(Mp3Conformance, IllegalFuzzedAndOddStreamsNeverCrashOrHang)
{
    SKIP_WITHOUT("mp3");
    std::vector<fs::path> files = filesIn(kCorpus / "mp3", std::regex(R"((ILL.*|l3-nonstandard-.*)\.bit)"));
    for (const fs::path& f : filesIn(kCorpus / "mp3/fuzz", std::regex(".*")))
        files.push_back(f);
    int played = 0, refused = 0;
    for (const fs::path& file : files) {
        auto decoder = audio::openDecoder(file);
        if (!decoder) {
            ++refused;
            continue;
        }
        const auto samples = decodeAll(*decoder);
        for (float s : samples)
            ASSERT_TRUE(std::isfinite(s)) << file.filename();
        ++played;
    }
    std::printf("illegal and odd MPEG streams: %d played, %d refused\n", played, refused);
}

} // namespace
