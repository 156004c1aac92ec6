/*
 * Chooses a decoder by the file's content, not its extension, and hands it out only if its format
 * is playable. openDecoder turns away missing, non-regular and empty files, lets looksLikeFlac
 * pick the decoder, then checks the result with unplayableFormat. A null return means the file was
 * refused.
 */
#include "Decoder.h"
#include "FlacDecoder.h"
#include "LastError.h"
#include "Mpg123Decoder.h"

#include <array>
#include <fstream>

namespace audio {

namespace {

// "fLaC" at the start, or right after an ID3v2 tag that some taggers put before it.
bool looksLikeFlac(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 10> head {};
    if (!file.read(reinterpret_cast<char*>(head.data()), head.size()))
        return false;
    if (head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
        // Four bytes of seven bits each, highest first: 0, 0, 2, 1 gives 2 * 128 + 1 = 257.
        const std::streamoff tagSize = (std::streamoff(head[6] & 0x7F) << 21) | ((head[7] & 0x7F) << 14)
                                       | ((head[8] & 0x7F) << 7) | (head[9] & 0x7F);
        // The size excludes the 10-byte header and the optional 10-byte footer: 257 seeks to 267,
        // or 277 with a footer.
        file.seekg(10 + tagSize + ((head[5] & 0x10) ? 10 : 0));
        if (!file.read(reinterpret_cast<char*>(head.data()), 4))
            return false;
    }
    return head[0] == 'f' && head[1] == 'L' && head[2] == 'a' && head[3] == 'C';
}

} // namespace

// An empty result means playable; both rate limits are themselves accepted.
std::string unplayableFormat(const SourceFormat& f)
{
    if (f.rate < kMinSourceRate || f.rate > kMaxSourceRate || f.channels < 1)
        return "unsupported format: " + std::to_string(f.rate) + " Hz, " + std::to_string(f.channels) + " channels";
    return {};
}

std::unique_ptr<Decoder> openDecoder(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        refuse("no such file: " + path.string());
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(status)) {
        refuse("not a regular file: " + path.string());
        return nullptr;
    }
    // On failure file_size returns the largest value, not 0, so error is tested too.
    if (std::filesystem::file_size(path, error) == 0 || error) {
        refuse((error ? "cannot read " : "empty file: ") + path.string());
        return nullptr;
    }
    // The decoders say why they refuse.
    std::unique_ptr<Decoder> decoder = looksLikeFlac(path) ? FlacDecoder::open(path) : Mpg123Decoder::open(path);
    if (!decoder)
        return nullptr;
    if (const std::string why = unplayableFormat(decoder->format()); !why.empty()) {
        refuse(why);
        return nullptr;
    }
    return decoder;
}

} // namespace audio
