// What the desktop is told of the playing track: the tags and cover of small files made here, as a
// sound menu reads them over the bus.
#include "MprisFixture.h"
#include "support/TagFixtures.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <functional>

namespace {

using fixtures::TextEncoding;

// Everything the tags fill, one field after another, as playerctl shows it (a list joined by ", ").
const QString kFields = "{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{xesam:albumArtist}}|"
                        "{{xesam:trackNumber}}|{{xesam:discNumber}}|{{xesam:genre}}";

// Plays small files made in the test's own folder and compares what the bus says with what was
// written into them. Each test either uses the service the base sets up or replaces it after
// changing tagReading.
class TrackTagsTest : public MprisTest {
protected:
    // The body runs after the members are built, so covers already has a path to hand over.
    TrackTagsTest() { tagReading = {TUNSEL_TAGS_PROGRAM, q(covers.path())}; }

public:
    // The bytes of before and after go round finished audio, so a test can put an ID3v2 tag in
    // front and an ID3v1 tag behind. The name may hold a folder, which is made first. Public,
    // because the table's functions call it through a TrackTagsTest reference.
    std::filesystem::path mp3(const std::string& name, const QByteArray& before, const QByteArray& after = {})
    {
        const auto path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(fixtures::writeMp3(path, 2 * kRate, kRate, 2, true, fixtures::sine(440, kRate)));
        EXPECT_TRUE(fixtures::wrapFile(path, before, after));
        return path;
    }
    // Comments are pairs in a vector, not a map, so that a key such as ARTIST can be given twice.
    // With neither comments nor a picture, tagging is skipped and the file stays as track() made
    // it.
    std::filesystem::path flac(const std::string& name, const std::vector<std::pair<std::string, QString>>& comments,
                               const QByteArray& picture = {})
    {
        const auto path = track(name, 2);
        if (!comments.empty() || !picture.isEmpty()) {
            EXPECT_TRUE(fixtures::tagFlac(path, comments, picture));
        }
        return path;
    }

protected:

    // Plays path alone and returns the metadata first announced for it, or with title the first
    // announced with that title.
    // Waits for the announcement with the title (any, when empty) and, with cover, a cover.
    QVariantMap playAndHear(const std::filesystem::path& path, const QString& title = {}, bool cover = false)
    {
        // Listening starts before playback, or the first announcement could be missed.
        ChangeRecorder recorder;
        EXPECT_TRUE(listen(recorder));
        setPlaylist({path});
        form->ListBox3->setSelectedIndex(0);
        commands->chooseTitle(); // as a click on its title
        commands->play();
        EXPECT_EQ(playing(), q(path)) << "the track plays, whatever its tags" << dialogs.messages.join(" / ").toStdString();
        const QString url = QUrl::fromLocalFile(q(path)).toString(QUrl::FullyEncoded);
        QElapsedTimer clock;
        clock.start();
        // Signals arrive only while events are processed, so the wait pumps them in short steps
        // and gives up after ten seconds.
        while (clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Searched from the oldest change on each pass, so the earliest match is returned even
            // if several arrived together. The URL check passes over announcements for another
            // track.
            for (const auto& change : recorder.changes) {
                const auto metadata = qdbus_cast<QVariantMap>(change.value("Metadata"));
                if (metadata.value("xesam:url") == url && (title.isEmpty() || metadata.value("xesam:title") == title)
                    && (!cover || metadata.contains("mpris:artUrl"))) {
                    // Both ways out drop the listener's connection while recorder, a local, still
                    // exists; the next call then starts with a new one.
                    QDBusConnection::disconnectFromBus("mpris-test-listener");
                    return metadata;
                }
            }
        }
        ADD_FAILURE() << "no metadata announced for " << path;
        QDBusConnection::disconnectFromBus("mpris-test-listener");
        return {};
    }

    // Hidden files are listed too, so a leftover under a dotted name would also raise the count.
    QStringList coversKept() const { return QDir(q(covers.path())).entryList(QDir::Files | QDir::Hidden); }

    fixtures::TempDir covers;
};

// None expects an empty art URL, Kept a file in covers with the picture's exact bytes, and Beside
// the URL of the image in the track's own folder.
enum class Cover { None, Kept, Beside };

// One row of the table. The file is made only when its row is reached, and the text before the
// first bar of fields is also the title waited for.
struct Fixture {
    const char* what;
    std::function<std::filesystem::path(TrackTagsTest&)> make;
    // Seven values in the order of kFields, so always six bars; a tag that is absent leaves its
    // place empty.
    QString fields;
    Cover cover = Cover::None;
    QByteArray picture = {}; // the kept cover's bytes
};

// Three different pictures, so that choosing the wrong one shows up as different bytes.
const QByteArray kRed = fixtures::pngPicture(0xff0000), kGreen = fixtures::pngPicture(0x00ff00),
                 kBlue = fixtures::pngPicture(0x0000ff);

// The rows run in order against one service and one covers folder, and the count at the end
// depends on all of them. A new row with a new embedded cover changes that count.
TEST_F(TrackTagsTest, TheDesktopIsToldTheTagsAndTheCoverOfEachTrack)
{
    using fixtures::id3v1Tag, fixtures::id3v2Tag, fixtures::pictureFrame, fixtures::textFrame;
    const std::vector<Fixture> table = {
        {"ID3v2.3 in UTF-16, a genre by its ID3v1 number",
         [](auto& t) {
             // The last character of the title lies beyond U+FFFF and takes a surrogate pair in
             // UTF-16. Of "3/12" and "1/2" only the number before the slash is told, 3 and 1, and
             // "(8)" becomes Jazz.
             return t.mp3("v23-utf16.mp3", id3v2Tag(3, {textFrame("TIT2", TextEncoding::Utf16, {"Ünïcode ♪ \U0001D11E"}),
                                                        textFrame("TPE1", TextEncoding::Utf16, {"Ärtist"}),
                                                        textFrame("TALB", TextEncoding::Utf16, {"Albüm"}),
                                                        textFrame("TRCK", TextEncoding::Latin1, {"3/12"}),
                                                        textFrame("TPOS", TextEncoding::Latin1, {"1/2"}),
                                                        textFrame("TCON", TextEncoding::Latin1, {"(8)"})}));
         },
         "Ünïcode ♪ \U0001D11E|Ärtist|Albüm||3|1|Jazz"},
        {"ID3v2.4 in UTF-8 with two artists and the front cover after another picture",
         [](auto& t) {
             // The red picture has type 0 and comes first, the green one type 3, the front cover;
             // green must win over file order. The two TPE1 values arrive as a list, shown as
             // "Öne, Twö".
             return t.mp3("v24-utf8.mp3", id3v2Tag(4, {textFrame("TIT2", TextEncoding::Utf8, {"Ωmega"}),
                                                       textFrame("TPE1", TextEncoding::Utf8, {"Öne", "Twö"}),
                                                       textFrame("TPE2", TextEncoding::Utf8, {"Bänd"}),
                                                       textFrame("TALB", TextEncoding::Utf8, {"Live"}),
                                                       textFrame("TRCK", TextEncoding::Utf8, {"7"}),
                                                       textFrame("TCON", TextEncoding::Utf8, {"Rock"}),
                                                       pictureFrame(0, "image/png", kRed), pictureFrame(3, "image/png", kGreen)}));
         },
         "Ωmega|Öne, Twö|Live|Bänd|7||Rock", Cover::Kept, kGreen},
        {"ID3v2.3 in Latin-1",
         [](auto& t) {
             return t.mp3("v23-latin1.mp3", id3v2Tag(3, {textFrame("TIT2", TextEncoding::Latin1, {"Café Noir"}),
                                                         textFrame("TPE1", TextEncoding::Latin1, {"Señor"})}));
         },
         "Café Noir|Señor|||||"},
        {"ID3v1 only, in Latin-1",
         [](auto& t) { return t.mp3("v1.mp3", {}, id3v1Tag("Café v1", "Ärtist v1", "Album v1", 7, 8)); },
         "Café v1|Ärtist v1|Album v1||7||Jazz"},
        {"ID3v2 without an artist: ID3v1's fills it",
         [](auto& t) {
             // Both tags have a title and ID3v2's wins. The 0 and 255 given to the ID3v1 tag must
             // leave track number and genre empty.
             return t.mp3("v2-and-v1.mp3", id3v2Tag(4, {textFrame("TIT2", TextEncoding::Utf8, {"From v2"})}),
                          id3v1Tag("From v1", "Artist v1", "", 0, 255));
         },
         "From v2|Artist v1|||||"},
        {"FLAC with Vorbis comments and a cover",
         [](auto& t) {
             return t.flac("tagged.flac", {{"TITLE", "Flåc"}, {"ARTIST", "One"}, {"ARTIST", "Two"}, {"ALBUM", "Same Album"},
                                           {"ALBUMARTIST", "Various"}, {"TRACKNUMBER", "4"}, {"DISCNUMBER", "2/3"}, {"GENRE", "Folk"}},
                           kBlue);
         },
         "Flåc|One, Two|Same Album|Various|4|2|Folk", Cover::Kept, kBlue},
        {"a second FLAC of the same album: its cover is the one kept",
         [](auto& t) { return t.flac("tagged2.flac", {{"TITLE", "Second"}, {"ALBUM", "Same Album"}}, kBlue); },
         "Second||Same Album||||", Cover::Kept, kBlue},
        {"an untagged track with a cover beside it",
         [](auto& t) {
             const auto track = t.mp3("album/untagged.mp3", {});
             // The mixed case is deliberate: the cover is found under this spelling, and the URL
             // must keep it.
             QFile cover(TrackTagsTest::q(track.parent_path() / "Folder.JPG"));
             EXPECT_TRUE(cover.open(QIODevice::WriteOnly) && cover.write("\xFF\xD8\xFF\xE0 a JPEG") > 0);
             return track;
         },
         "untagged.mp3||||||", Cover::Beside},
        {"a cover.jpg beside that is no picture",
         [](auto& t) {
             const auto track = t.mp3("fake/untagged.mp3", {});
             // The name fits a cover but the link leads to the MP3 itself, so the name alone must
             // not be enough. The separate folder keeps the previous row's image out of reach.
             std::filesystem::create_symlink(track, track.parent_path() / "cover.jpg");
             return track;
         },
         "untagged.mp3||||||"},
        {"no tags at all", [](auto& t) { return t.flac("plain.flac", {}); }, "plain.flac||||||"},
        {"a frame that claims 2 GB",
         [](auto& t) {
             QByteArray tag = id3v2Tag(3, {textFrame("TIT2", TextEncoding::Latin1, {"Fine"}),
                                           textFrame("TPE1", TextEncoding::Latin1, {"Liar"})});
             // The offset is 10 bytes of tag header, 10 of TIT2's frame header, 5 of its body (an
             // encoding byte and "Fine") and 4 of the id TPE1, 29 in all. Another title length
             // moves it. The title before the bad frame must survive and the artist is lost.
             tag.replace(10 + 10 + 5 + 4, 4, QByteArray("\x7f\xff\xff\xff", 4)); // TPE1's size
             return t.mp3("huge-frame.mp3", tag);
         },
         "Fine||||||"},
        {"a cover over the bound",
         [](auto& t) {
             // The data begins as a real PNG and is then padded by 17 MiB. The cover is dropped
             // but the title is still told.
             return t.mp3("huge-cover.mp3", id3v2Tag(3, {textFrame("TIT2", TextEncoding::Latin1, {"Big"}),
                                                         pictureFrame(3, "image/png", kRed + QByteArray(17 << 20, 'x'))}));
         },
         "Big||||||"},
        {"control characters in a title",
         [](auto& t) { return t.mp3("controls.mp3", id3v2Tag(4, {textFrame("TIT2", TextEncoding::Utf8, {"A\tB\x7f" "C\n"})})); },
         "A B C||||||"},
    };
    for (const Fixture& fixture : table) {
        SCOPED_TRACE(fixture.what);
        const auto path = fixture.make(*this);
        // Announced once its tags are read: an untagged track's title is its file name whether or not
        // they are, so its cover is waited for too.
        playAndHear(path, fixture.fields.section(u'|', 0, 0), fixture.cover != Cover::None);
        EXPECT_EQ(ctl({"metadata", "--format", kFields}), fixture.fields);
        const QString artUrl = ctl({"metadata", "--format", "{{mpris:artUrl}}"});
        const QString cover = QUrl(artUrl).toLocalFile();
        switch (fixture.cover) {
        case Cover::None:
            EXPECT_EQ(artUrl, "");
            break;
        case Cover::Kept: {
            EXPECT_EQ(QFileInfo(cover).absolutePath(), q(covers.path()));
            QFile file(cover);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            // Compared inside EXPECT_TRUE, so a mismatch does not print the picture's bytes.
            EXPECT_TRUE(file.readAll() == fixture.picture);
            break;
        }
        case Cover::Beside:
            // The URL names the original file, so nothing is copied into covers for this row.
            EXPECT_EQ(cover, q(path.parent_path() / "Folder.JPG"));
            break;
        }
        commands->stop();
    }
    // Green is one and blue the other, shared by both FLAC files. Red, the oversized picture and
    // the image beside the track add none.
    EXPECT_EQ(coversKept().size(), 2) << "one file for each distinct cover: " << coversKept().join(' ').toStdString();
}

// The bus is taken after the window's first show, which may already have started a track.
TEST_F(TrackTagsTest, ATrackPlayingBeforeTheBusIsTakenIsToldWithItsTags)
{
    const auto path = mp3("first.mp3", fixtures::id3v2Tag(4, {fixtures::textFrame("TIT2", TextEncoding::Utf8, {"First"})}));
    // Without a service the track starts unheard by the bus; the one built below has to pick up a
    // track already playing.
    service.reset();
    setPlaylist({path});
    form->ListBox3->setSelectedIndex(0);
    commands->chooseTitle();
    commands->play();
    ASSERT_EQ(playing(), q(path));
    service = std::make_unique<MprisService>(*commands, *m_bus, tagReading);
    QElapsedTimer clock;
    clock.start();
    // The title may be the file name until the tags are read, so it is asked for repeatedly.
    while (ctl({"metadata", "title"}) != "First" && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ctl({"metadata", "title"}), "First");
}

// The desktop hears of a new track once, whole: its first announcement waits a moment for the tags,
// and a slower read is announced when it is done.
TEST_F(TrackTagsTest, TheFirstAnnouncementWaitsAMomentForTheTags)
{
    // The file has no tags, so the title "Read" can come only from the script.
    const auto path = mp3("slow.mp3", {});
    // The delays lie on either side of the service's wait: after 0.1 s the tags make the first
    // announcement, after 1.5 s the file name goes out first.
    const struct {
        const char* what;
        const char* delay;
        QString first;
    } readers[] = {
        {"within the wait", "0.1", "Read"},
        {"after the wait", "1.5", "slow.mp3"},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.what);
        const QString program = q(dir / "reader");
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(script.write(QByteArray("#!/bin/sh\nsleep ") + reader.delay + "\nprintf '{\"title\":\"Read\"}'\n"), 0);
        // Closing writes the buffered text out and leaves no handle open for writing when the
        // script is run.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        // Reset first, because the assignment alone would build the new service while the old one
        // still existed.
        service.reset();
        tagReading.program = program;
        service = std::make_unique<MprisService>(*commands, *m_bus, tagReading);
        EXPECT_EQ(playAndHear(path).value("xesam:title"), reader.first) << "the first announcement";
        commands->stop();
        // Played again with a title to wait for, so an earlier announcement of the file name is
        // passed over.
        EXPECT_EQ(playAndHear(path, "Read").value("xesam:title"), "Read") << "then the tags";
        commands->stop();
    }
}

// A stop announces the end of the track, and a reader that hangs, crashes or is missing costs the
// track its tags and nothing else.
TEST_F(TrackTagsTest, AReaderThatFailsCostsOnlyTheTags)
{
    const auto path = mp3("tagged.mp3", fixtures::id3v2Tag(4, {fixtures::textFrame("TIT2", TextEncoding::Utf8, {"Tagged"})}));
    // Waited for: a sanitized reader may take longer than the first announcement's wait.
    EXPECT_EQ(playAndHear(path, "Tagged").value("xesam:title"), "Tagged");

    // A new recorder, started after the track was announced, so that what it hears comes from the
    // stop.
    ChangeRecorder recorder;
    ASSERT_TRUE(listen(recorder));
    commands->stop();
    const auto ended = qdbus_cast<QVariantMap>(recorder.announced("Metadata"));
    EXPECT_EQ(ended.value("mpris:trackid").value<QDBusObjectPath>().path(), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    QDBusConnection::disconnectFromBus("mpris-test-listener");

    const auto script = [&](const std::string& name, const QByteArray& body) {
        const QString file = q(dir / name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write("#!/bin/sh\n" + body + "\n") > 0);
        out.close();
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
        return file;
    };
    // Static, because a message handler is a plain function pointer and its lambda can capture
    // nothing. Cleared below, since it outlives a run of the test.
    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (QLatin1String(context.category) == QLatin1String("tunsel.desktop"))
            logged.append(text);
    });
    // The exec makes sleep take the shell's place, so ending the process ends the sleep too. The
    // second script kills itself with a signal, the third exits normally with useless output, and
    // the last path is never created.
    const struct {
        const char* what;
        QString program;
        QString reason;
    } readers[] = {
        {"hangs", script("hangs", "exec sleep 60"), "it took longer than 3000 ms"},
        {"crashes", script("crashes", "kill -SEGV $$"), "it crashed"},
        {"writes no record", script("babbles", "echo not a record"), "it wrote no record"},
        {"is missing", q(dir / "missing"), "could not start"},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.what);
        service.reset();
        tagReading.program = reader.program;
        // Appears again in the reason expected of the hanging reader, so the two must change
        // together. The script's 60 s far outlast it.
        tagReading.timeoutMs = 3000;
        service = std::make_unique<MprisService>(*commands, *m_bus, tagReading);
        QElapsedTimer clock;
        clock.start();
        const QVariantMap announced = playAndHear(path);
        // The timeout is logged only after 3000 ms, so an empty log here shows that the
        // announcement came before it.
        if (reader.what == std::string("hangs")) {
            EXPECT_TRUE(logged.isEmpty()) << "announced without waiting for the reader to be ended";
        }
        // The file does carry the title "Tagged", yet without a working reader the file name
        // stands in.
        EXPECT_EQ(announced.value("xesam:title"), "tagged.mp3");
        EXPECT_FALSE(announced.contains("xesam:artist"));
        while (logged.isEmpty() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(logged.size(), 1);
        // Taking the entry out empties the list for the next reader, whose checks start from an
        // empty log.
        EXPECT_TRUE(logged.takeFirst().contains(reader.reason));
        commands->stop();
    }
    qInstallMessageHandler(previous);
}

} // namespace
