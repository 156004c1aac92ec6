/*
 * Checks how start arguments become a request, an action and perhaps a file, and how a relative
 * file name becomes an absolute one. The first part needs only strings; the last builds a small
 * directory tree with a link in it, because there the result depends on what is on disk.
 */
#include "rules/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

// A start asked for information or misused answers by itself and touches no running copy; "--" lets a
// file whose name starts with "-" be opened.
TEST(CommandLineTest, OptionsAndTheFileToPlay)
{
    using Action = command_line::Request::Action;
    // Empty arguments are passed over, but a single blank is a file name. An option counts even
    // after a file: "song.mp3 --version" asks for the version and yields no file.
    const struct {
        QStringList arguments;
        Action action;
        std::optional<QString> file;
    } cases[] = {
        {{}, Action::Run, std::nullopt},
        {{"song.mp3"}, Action::Run, "song.mp3"},
        {{"a.mp3", "b.mp3"}, Action::Run, "a.mp3"},
        {{"", "song.mp3"}, Action::Run, "song.mp3"},
        {{"", ""}, Action::Run, std::nullopt},
        {{" "}, Action::Run, " "},
        {{"-"}, Action::Run, "-"},
        {{"--", "-x.mp3"}, Action::Run, "-x.mp3"},
        {{"--", "--help"}, Action::Run, "--help"},
        {{"-h"}, Action::Help, std::nullopt},
        {{"", "--help"}, Action::Help, std::nullopt},
        {{"song.mp3", "--version"}, Action::Version, std::nullopt},
        {{"--bogus"}, Action::Misuse, std::nullopt},
        {{"-x.mp3"}, Action::Misuse, std::nullopt},
    };
    for (const auto& c : cases) {
        const command_line::Request request = command_line::parse(c.arguments);
        EXPECT_EQ(request.action, c.action) << c.arguments.join('|').toStdString();
        EXPECT_EQ(request.file, c.file) << c.arguments.join('|').toStdString();
    }
    EXPECT_EQ(command_line::absoluteFile("../Music/./01 - Song.mp3", "/home/u/src"), "/home/u/Music/01 - Song.mp3");
    EXPECT_EQ(command_line::absoluteFile("/a//b/../c.mp3", "/ignored"), "/a/c.mp3");

    // ".." after a link goes up from where the link leads, as the system resolves it.
    QTemporaryDir dir;
    // The temporary directory may itself lie behind a link; the expected paths below must start
    // from its resolved form.
    const QString root = QDir(dir.path()).canonicalPath();
    QDir(root).mkpath("music");
    QDir(root).mkpath("elsewhere/deep");
    QFile(root + "/only.mp3").open(QIODevice::WriteOnly);
    QFile(root + "/elsewhere/only.mp3").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(root + "/elsewhere/deep", root + "/music/lnk"));
    // Folding the text alone would give music/only.mp3; the link leads to elsewhere/deep, whose
    // parent is elsewhere.
    EXPECT_EQ(command_line::absoluteFile("lnk/../only.mp3", root + "/music"), root + "/elsewhere/only.mp3");
    EXPECT_EQ(command_line::absoluteFile("./../only.mp3", root + "/music"), root + "/only.mp3");
}
