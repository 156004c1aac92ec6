#include "TextLines.h"

#include <QStringDecoder>

#include <cstring>

namespace text_lines {

namespace {

// The first c in bytes at or after from, before end; -1 when there is none. memchr, which is many
// times faster than a byte loop on a file of a gigabyte.
qsizetype find(const QByteArray& bytes, char c, qsizetype from, qsizetype end)
{
    if (from >= end)
        return -1;
    const void* at = std::memchr(bytes.constData() + from, c, size_t(end - from));
    return at ? static_cast<const char*>(at) - bytes.constData() : -1;
}

} // namespace

QList<QByteArray> split(const QByteArray& bytes, qsizetype longest)
{
    const qsizetype stop = find(bytes, '\x1A', 0, bytes.size());
    const qsizetype end = stop < 0 ? bytes.size() : stop;
    QList<QByteArray> lines;
    for (qsizetype start = 0; start < end;) {
        qsizetype lineEnd = find(bytes, '\n', start, end);
        const bool ended = lineEnd >= 0;
        if (!ended)
            lineEnd = end;
        const qsizetype length = lineEnd - start;
        QByteArray line = bytes.mid(start, longest >= 0 && length > longest ? longest + 1 : length);
        if (line.contains('\r'))
            line.removeIf([](char c) { return c == '\r'; });
        if (ended || !line.isEmpty())
            lines.append(line);
        start = lineEnd + 1;
    }
    return lines;
}

QString decode(const QByteArray& line)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(line);
    return utf8.hasError() ? QString::fromLatin1(line) : text;
}

QByteArray join(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace text_lines
