// Covers kept once per content, in a folder kept to its size by dropping the least recently used.
#include "tags/CoverCache.h"
#include "support/AudioFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The eight signature bytes are followed by size - 8 fill bytes, so the result is exactly size
// bytes long and size must be at least 8. Two fills give two contents.
QByteArray png(char fill, int size) { return QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(size - 8, fill); }

class CoverCacheTest : public ::testing::Test {
protected:
    QString folder() const { return QString::fromStdString((dir / "covers").string()); }
    // Hidden files are listed too, so a temporary file left behind would upset the counts.
    QStringList kept() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Makes a kept file look used at seconds after the epoch.
    static void usedAt(const QString& file, qint64 seconds)
    {
        // A file's time can be set only while it is open, and ReadWrite leaves its content as it
        // was.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(seconds), QFileDevice::FileModificationTime));
    }

    fixtures::TempDir dir;
};

TEST_F(CoverCacheTest, APictureIsKeptOnceByItsContent)
{
    const tags::CoverCache covers(folder());
    const QString first = covers.keep(png('a', 100));
    EXPECT_TRUE(first.endsWith(".png"));
    EXPECT_EQ(covers.keep(png('a', 100)), first);
    EXPECT_NE(covers.keep(png('b', 100)), first);
    EXPECT_EQ(kept().size(), 2);
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png('a', 100));

    // A file of its name cut short (a reader killed while writing) is written again.
    ASSERT_TRUE(QFile::resize(first, 10));
    EXPECT_EQ(covers.keep(png('a', 100)), first);
    EXPECT_EQ(QFileInfo(first).size(), 100);
}

TEST_F(CoverCacheTest, OnlyPicturesADesktopShowsAndWithinTheBoundAreKept)
{
    const tags::CoverCache covers(folder());
    const std::pair<QByteArray, QString> table[] = {
        {QByteArray("\xFF\xD8\xFF\xE0") + "jpeg", ".jpg"},
        {png('p', 20), ".png"},
        {"GIF89a......", ".gif"},
        {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), ".webp"},
        {QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
        {"<svg/>", ""},
        {"", ""},
    };
    for (const auto& [picture, extension] : table) {
        EXPECT_EQ(tags::CoverCache::imageExtension(picture), extension) << picture.toStdString();
        // For an unrecognised picture both sides are false whatever keep() returns; the count of
        // files at the end covers those rows.
        EXPECT_EQ(covers.keep(picture).endsWith(extension) && !extension.isEmpty(), !extension.isEmpty());
    }
    // One byte over the bound is refused, which leaves the four files of the jpg, png, gif and
    // webp rows.
    EXPECT_EQ(covers.keep(png('x', int(tags::CoverCache::kMaxPictureBytes) + 1)), "");
    EXPECT_EQ(kept().size(), 4);
}

TEST_F(CoverCacheTest, TheFolderKeepsToItsSizeDroppingTheLeastRecentlyUsed)
{
    // 250 bytes hold two pictures of 100; the third would make 300, so one has to go.
    const tags::CoverCache covers(folder(), 250);
    const QString a = covers.keep(png('a', 100));
    const QString b = covers.keep(png('b', 100));
    // Set times spare the test from waiting. Both lie far in the past, so keeping a again moves it
    // from 1000 to now and leaves b, at 2000, the oldest.
    usedAt(a, 1000);
    usedAt(b, 2000);
    EXPECT_EQ(covers.keep(png('a', 100)), a); // used again: now the newest
    const QString c = covers.keep(png('c', 100));
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b)) << "the least recently used went";
    EXPECT_TRUE(QFile::exists(c));
    EXPECT_EQ(covers.keep(png('d', 300)), "") << "larger than the whole folder";
    EXPECT_EQ(kept().size(), 2);
}

TEST_F(CoverCacheTest, AFolderThatCannotBeMadeKeepsNothing)
{
    // A plain file stands where the parent folder would be, so making the folder fails whatever
    // the user's permissions.
    QFile blocker(QString::fromStdString((dir / "file").string()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const tags::CoverCache covers(blocker.fileName() + "/covers");
    EXPECT_EQ(covers.keep(png('a', 100)), "");
}

} // namespace
