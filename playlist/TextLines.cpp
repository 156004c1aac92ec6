/*
 * Cuts the bytes of a text file into lines and builds such bytes from lines. split works on raw
 * bytes and decode reads one line at a time, so a line in another encoding does not change how its
 * neighbours are read. join writes UTF-8 whatever the lines were read from.
 */
#include "TextLines.h"

#include <QStringDecoder>

namespace text_lines {

QList<QByteArray> split(const QByteArray& bytes)
{
    const qsizetype stop = bytes.indexOf('\x1A');
    const qsizetype end = stop < 0 ? bytes.size() : stop;
    QList<QByteArray> lines;
    for (qsizetype start = 0; start < end;) {
        qsizetype lineEnd = bytes.indexOf('\n', start);
        const bool ended = lineEnd >= 0 && lineEnd < end;
        if (!ended)
            lineEnd = end;
        QByteArray line = bytes.mid(start, lineEnd - start);
        line.removeIf([](char c) { return c == '\r'; });
        // A last piece without a line feed counts only if something is left once its carriage
        // returns are gone: "a\n\n" gives "a" and an empty line, "a\n\r" gives "a" alone.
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
