#pragma once

#include <filesystem>
#include <functional>

// Small audio files made on the spot for the engine and player tests.
namespace fixtures {

// The sample of channel c at frame i, in -1..1.
using Signal = std::function<double(long long frame, int channel)>;

Signal sine(double frequency, double rate, double amplitude = 0.5);
Signal constant(double value);

bool writeFlac(const std::filesystem::path& path, long long frames, int rate, int channels, int bitsPerSample,
               const Signal& signal, bool storeTotal = true);
// Encoded with LAME; vbr adds a Xing/LAME header (gapless info), cbr writes none.
bool writeMp3(const std::filesystem::path& path, long long frames, int rate, int channels, bool vbr,
              const Signal& signal);

// A temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace fixtures
