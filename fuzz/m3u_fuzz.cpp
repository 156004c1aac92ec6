// An M3U playlist from anywhere: its lines are split and decoded without a crash, a hang or a line
// that still holds a line end, and what is decoded comes back the same through a save.
#include "rules/TextLines.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList decoded;
    for (const QByteArray& line : text_lines::split(bytes)) {
        if (line.contains('\r') || line.contains('\n') || line.contains('\x1A'))
            std::abort();
        decoded.append(text_lines::decode(line));
    }
    QStringList again;
    for (const QByteArray& line : text_lines::split(text_lines::join(decoded)))
        again.append(text_lines::decode(line));
    // Saved as UTF-8, every line reads back as it was decoded, unless it holds a character the
    // split ends a line at (a Latin-1 line cannot; a UTF-8 line decoded from bytes cannot either).
    if (again != decoded)
        std::abort();
    return 0;
}
