/*
 * Holds an INI file as its list of lines and edits single lines in place, so comments, blank lines
 * and the order of keys survive a rewrite. Reads and writes both go through find, so they agree on
 * which line a key is. The typed readers and writers are thin layers over the text ones.
 */
#include "IniFile.h"

#include "playlist/TextLines.h"

namespace {

std::optional<QString> sectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith('[') || !trimmed.contains(']'))
        return std::nullopt;
    // The name ends at the first ']', so "[Items] ; note" gives "Items".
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
    // A second sign must be refused here, because toLongLong would accept it and "--5" would
    // become 5. A bare "-", "$" or "0x" ends up empty and is refused too.
    if (s.isEmpty() || s.startsWith('-') || s.startsWith('+'))
        return std::nullopt;
    bool ok = false;
    const qlonglong magnitude = s.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    // "-$10" gives magnitude 16 and value -16. The sign is applied in 64 bits because the
    // magnitude of the smallest int, 2147483648, does not fit an int.
    const qlonglong value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

IniFile IniFile::parse(const QByteArray& bytes)
{
    IniFile ini;
    for (const QByteArray& line : text_lines::split(bytes))
        ini.m_lines.append(QString::fromUtf8(line));
    return ini;
}

QByteArray IniFile::toBytes() const { return text_lines::join(m_lines); }

IniFile::Place IniFile::find(const QString& section, const QString& key) const
{
    Place place;
    bool inSection = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (const auto name = sectionName(m_lines[i])) {
            inSection = same(*name, section);
            // When a section appears twice, the first header is kept, but keys under the later one
            // are still searched.
            if (inSection && place.sectionLine < 0)
                place.sectionLine = place.lastLine = i;
            continue;
        }
        const auto name = keyName(m_lines[i]);
        if (!inSection || !name)
            continue;
        // Tracks the section's last key rather than its last line, so a new key goes above the
        // blank lines or comments that close the section.
        place.lastLine = i;
        // The first of duplicate keys wins.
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
    // Cut at the first '=', as keyName does: "a=b=c" has the value "b=c".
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
    // Any number but 0 is true; text that is no number, such as "yes", gives the fallback.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::write(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + '=' + value;
    const Place place = find(section, key);
    if (place.keyLine >= 0)
        m_lines[place.keyLine] = line;
    else if (place.sectionLine >= 0)
        m_lines.insert(place.lastLine + 1, line);
    else
        m_lines << '[' + section + ']' << line;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    write(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    write(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
