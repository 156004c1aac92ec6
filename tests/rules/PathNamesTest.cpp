/*
 * Checks that a title is what follows the last slash, cut to 255 characters, and that a track is
 * told by its last extension, in upper or lower case.
 */
#include "rules/PathNames.h"

#include <gtest/gtest.h>

TEST(PathNamesTest, TitlesAndTrackExtensions)
{
    const struct {
        const char* path;
        const char* title;
        bool track;
    } cases[] = {
        {"/Music/Song.mp3", "Song.mp3", true},   {"Song.mp3", "Song.mp3", true},
        {"/m/A.MP3", "A.MP3", true},             {"/m/B.Flac", "B.Flac", true},
        {"/m/song.mp3.bak", "song.mp3.bak", false}, {"/m/dir.mp3/song", "song", false},
        {"/m/noext", "noext", false},            {"/m/.flac", ".flac", true},
        {"/m/a.ogg", "a.ogg", false},            {"/", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paths::fileName(c.path), QString(c.title)) << c.path;
        EXPECT_EQ(paths::isTrack(c.path), c.track) << c.path;
    }
    const QString longName(300, 'x');
    EXPECT_EQ(paths::fileName("/m/" + longName), longName.left(255));
    // The dot here belongs to the folder, so the extension of the name is empty.
    EXPECT_EQ(paths::extension("/m/dir.v2/file"), "");
}
