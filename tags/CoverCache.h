#pragma once

#include <QByteArray>
#include <QString>

namespace tags {

// The covers found inside tracks, kept as files the desktop can show: each picture once, named by
// the SHA-256 of its content, so the tracks of one album share one file. The folder is kept under
// maxBytes by removing the covers least recently used.
class CoverCache {
public:
    // A picture larger than this is no cover a desktop would show; it is not kept.
    static constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxFolderBytes = 64 * 1024 * 1024;

    explicit CoverCache(QString folder, qint64 maxBytes = kMaxFolderBytes);

    const QString& folder() const { return m_folder; }

    // The file that holds picture, written now unless it is there already; empty when the picture is
    // no JPEG, PNG, GIF or WebP image, is too large, or cannot be written (the reason is logged).
    QString keep(const QByteArray& picture) const;

    // The file name extension for a picture of a kind a desktop shows, by its first bytes; empty for
    // any other.
    static QString imageExtension(const QByteArray& picture);

private:
    // Removes the least recently used files until the folder is within its size, never keep.
    void trim(const QString& keep) const;

    QString m_folder;
    qint64 m_maxBytes;
};

} // namespace tags
