// A saved path list or play order, damaged or written by something else: read without a crash or a
// hang, and what was read is saved and read back the same.
#include "rules/TextLines.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList entries;
    for (const QByteArray& line : text_lines::split(bytes))
        entries.append(QString::fromUtf8(line));
    QStringList again;
    for (const QByteArray& line : text_lines::split(text_lines::join(entries)))
        again.append(QString::fromUtf8(line));
    // Invalid UTF-8 reads as replacement characters, which are saved as such: a second round trip
    // changes nothing more.
    QStringList third;
    for (const QByteArray& line : text_lines::split(text_lines::join(again)))
        third.append(QString::fromUtf8(line));
    if (again.size() != entries.size() || third != again)
        std::abort();
    return 0;
}
