#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// An INI file kept as its lines, so that writing a key changes that line alone and leaves everything
// else in the file as it was: lines in another encoding keep their bytes, and whatever follows a byte
// 0x1A (where reading stops) is written back after the last line. Section and key names match without
// regard to letter case.
class IniFile {
public:
    static IniFile parse(const QByteArray& bytes);
    // Lines the player wrote in UTF-8, CR LF after every line.
    QByteArray toBytes() const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    // Signed decimal, or hexadecimal after "$" or "0x"; the default when missing or unparsable.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    // Read as an integer: anything but 0 is true.
    bool readBool(const QString& section, const QString& key, bool fallback) const;

    // Replaces the key where it stands, or adds it at the end of its section (the section at the end
    // of the file when there is none).
    void write(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

private:
    struct Place {
        int sectionLine = -1; // the section's header line, -1 when the section is missing
        int lastLine = -1;    // the last key line of the section (its header when it has none)
        int keyLine = -1;     // the key's line, -1 when missing
    };
    Place find(const QString& section, const QString& key) const;

    QList<QByteArray> m_raw; // each line's bytes as read, without its line end
    QStringList m_lines;     // the same lines as text, for matching names and reading values
    QByteArray m_tail;       // from a byte 0x1A to the end
};

// A value as the INI rules read an integer; nothing when it does not parse.
std::optional<int> parseIniInteger(const QString& text);
