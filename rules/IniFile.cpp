/*
 * Reads and edits INI text held as two parallel lists, the raw bytes of the lines and their
 * decoded text. Lookups go through find, which scans the text list from the top, and writing
 * alters both lists at the same index, so they must stay equal in length and order. toBytes builds
 * its output from the raw list and the tail only, so a change made to the text list alone would
 * never be saved.
 */
#include "IniFile.h"

#include "TextLines.h"

namespace {

// The name ends at the first "]" and whatever follows is ignored: "[ Main ] ; note" gives "Main".
std::optional<QString> sectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith('[') || !trimmed.contains(']'))
        return std::nullopt;
    return trimmed.mid(1, trimmed.indexOf(']') - 1).trimmed();
}

// The key of a key=value line; nothing for blank lines, comments and lines without "=".
std::optional<QString> keyName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || !trimmed.contains('='))
        return std::nullopt;
    return trimmed.left(trimmed.indexOf('=')).trimmed();
}

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

// The sign comes before the base prefix, so "-$1F" reads as -31.
std::optional<int> parseIniInteger(const QString& text)
{
    QString s = text.trimmed();
    bool negative = false;
    if (s.startsWith('-') || s.startsWith('+')) {
        negative = s.startsWith('-');
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith('$')) {
        base = 16;
        s.remove(0, 1);
    } else if (s.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s.remove(0, 2);
    }
    // toLongLong accepts a sign of its own, so without this test "--5" or "$-5" would pass as a
    // number.
    if (s.isEmpty() || s.startsWith('-') || s.startsWith('+'))
        return std::nullopt;
    bool ok = false;
    const qlonglong magnitude = s.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    // Negated and compared in 64 bits, because the magnitude of -2147483648 does not fit an int.
    const qlonglong value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

IniFile IniFile::parse(const QByteArray& bytes)
{
    IniFile ini;
    const qsizetype stop = bytes.indexOf('\x1A');
    const QByteArray text = stop < 0 ? bytes : bytes.left(stop);
    if (stop >= 0)
        ini.m_tail = bytes.mid(stop);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArray raw = text.mid(start, end - start);
        // Only the carriage return that ends the line leaves the raw bytes, since toBytes adds it
        // again. One further inside stays in m_raw and is missing only from the decoded text.
        if (raw.endsWith('\r'))
            raw.chop(1);
        QByteArray readable = raw;
        readable.removeIf([](char c) { return c == '\r'; });
        ini.m_lines.append(text_lines::decode(readable));
        ini.m_raw.append(raw);
        start = end + 1;
    }
    return ini;
}

QByteArray IniFile::toBytes() const
{
    QByteArray bytes;
    for (const QByteArray& line : m_raw)
        bytes += line + "\r\n";
    return bytes + m_tail;
}

// Sections that repeat a name count as one: sectionLine is the first header, lastLine moves on to
// the last key under any of them, and the first matching key wins. Headers are tested before keys,
// so a header line containing "=" is not taken for a key.
IniFile::Place IniFile::find(const QString& section, const QString& key) const
{
    Place place;
    bool inSection = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (const auto name = sectionName(m_lines[i])) {
            inSection = same(*name, section);
            if (inSection && place.sectionLine < 0)
                place.sectionLine = place.lastLine = i;
            continue;
        }
        const auto name = keyName(m_lines[i]);
        if (!inSection || !name)
            continue;
        place.lastLine = i;
        if (place.keyLine < 0 && same(*name, key))
            place.keyLine = i;
    }
    return place;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const Place place = find(section, key);
    if (place.keyLine < 0)
        return std::nullopt;
    const QString& line = m_lines[place.keyLine];
    // Cut at the first "=", so "a=b=c" gives "b=c". A key with nothing after it gives an empty
    // text, not a missing value, though readInteger falls back in both cases.
    return line.mid(line.indexOf('=') + 1).trimmed();
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const
{
    const auto text = value(section, key);
    if (!text)
        return fallback;
    return parseIniInteger(*text).value_or(fallback);
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const
{
    // The fallback also covers words: "true" is no integer and gives the fallback, while -1 counts
    // as true.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::write(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + '=' + value;
    const Place place = find(section, key);
    // The whole line is rebuilt, so spaces around "=" and the key's old spelling give way to those
    // of the caller.
    if (place.keyLine >= 0) {
        m_lines[place.keyLine] = line;
        m_raw[place.keyLine] = line.toUtf8();
    } else if (place.sectionLine >= 0) {
        // Blank lines and comments do not move lastLine, so a new key lands ahead of them: in
        // "[A]", "x=1", "", "[B]" a key added to A goes to index 2, before the blank line.
        m_lines.insert(place.lastLine + 1, line);
        m_raw.insert(place.lastLine + 1, line.toUtf8());
    } else {
        const QString header = '[' + section + ']';
        m_lines << header << line;
        m_raw << header.toUtf8() << line.toUtf8();
    }
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    write(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    write(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
