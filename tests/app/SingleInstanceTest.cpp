#include "app/SingleInstance.h"
#include "rules/HandOffRecord.h"
#include "support/AudioFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace single_instance;

namespace {

// A private runtime folder for one test, so tests never meet the user's real running copy.
class SingleInstanceTest : public ::testing::Test {
protected:
    QProcess* start(const QStringList& args, const QStringList& prefix = {})
    {
        auto* process = new QProcess;
        m_processes.emplace_back(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        return launch(process, args, prefix);
    }

    // A start whose hand-off log (tunsel.instance.debug) the test reads, to wait for what it says.
    QProcess* startLogged(const QStringList& args)
    {
        auto* process = new QProcess;
        m_processes.emplace_back(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "tunsel.instance.debug=true");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        return launch(process, args, {});
    }

    // Waits until the process has logged a line that holds text; everything it logged is kept in log.
    static bool logs(QProcess* process, QByteArray& log, const QByteArray& text)
    {
        return waitFor([&] {
            log += process->readAll();
            return log.contains(text);
        });
    }

    QProcess* launch(QProcess* process, const QStringList& args, const QStringList& prefix)
    {
        if (prefix.isEmpty()) {
            process->start(TUNSEL_BINARY, args);
        } else {
            process->start(prefix.first(), prefix.mid(1) + QStringList{TUNSEL_BINARY} + args);
        }
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    // Waits for the process to end while this process's own event loop keeps serving.
    static bool finishes(QProcess* process, int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (process->state() != QProcess::NotRunning) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            process->waitForFinished(10);
        }
        return true;
    }

    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    // Whether the process has its quit-signal handler in place: a SIGTERM before that ends it as the
    // system ends any program, without closing its window.
    static bool catchesSigterm(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        }
        return false;
    }

    QProcess* startFirstCopy()
    {
        QFile::remove(socketPath(dir.path()));
        QProcess* first = start({});
        EXPECT_TRUE(waitFor([&] { return QFile::exists(socketPath(dir.path())); }));
        return first;
    }

    void TearDown() override
    {
        for (auto& p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(SingleInstanceTest, SecondStartSendsExactlyTheFirstArgumentAndWaitsUntilItIsHandled)
{
    InstanceLock lock;
    ASSERT_EQ(lock.create(lockPath(dir.path())), InstanceLock::State::Created);
    HandOffServer server;
    QStringList paths;
    int raised = 0;
    QProcess* sender = nullptr;
    bool senderWaited = true;
    server.onPath = [&](const QString& path) {
        paths << path;
        QThread::msleep(300);
        QCoreApplication::processEvents();
        senderWaited = senderWaited && sender->state() == QProcess::Running;
    };
    server.onBringToFront = [&] { ++raised; };
    ASSERT_TRUE(server.listen(socketPath(dir.path())));

    const QString unicode = QString::fromUtf8("/tmp/Mü sik/日本 \"q\".flac");
    sender = start({unicode, "/second/ignored.mp3"});
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender->exitCode(), 0);
    EXPECT_EQ(paths, QStringList({unicode}));
    EXPECT_TRUE(senderWaited);
    EXPECT_EQ(raised, 1);

    sender = start({});
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender->exitCode(), 0);
    EXPECT_EQ(paths.size(), 1); // no argument: nothing delivered
    EXPECT_EQ(raised, 2);       // but the window still comes forward
}

// A handler may show a message box, whose event loop runs while senders come and go. A sender may go
// away at any moment (Ctrl+C): before its request is handled, while a box of its own handler is open,
// or while another's is; and others arrive meanwhile. Nothing of a gone sender may be touched (under
// AddressSanitizer a freed socket is caught), every complete request is handled once, and the copy
// goes on answering.
TEST_F(SingleInstanceTest, SendersThatGoAwayAroundAMessageBoxLeaveTheRunningCopyWorking)
{
    InstanceLock lock;
    ASSERT_EQ(lock.create(lockPath(dir.path())), InstanceLock::State::Created);
    HandOffServer server;
    server.hold();
    ASSERT_TRUE(server.listen(socketPath(dir.path())));

    const auto connectTo = [&] {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(socketPath(dir.path()));
        EXPECT_TRUE(socket->waitForConnected(2000));
        return socket;
    };
    const auto send = [](QLocalSocket& socket, const QString& path) {
        socket.write(QByteArray(1, handoff::kCopyData) + handoff::encode(path));
        EXPECT_TRUE(socket.waitForBytesWritten(2000));
    };
    const auto connectAndSend = [&](const QString& path) {
        auto socket = connectTo();
        send(*socket, path);
        return socket;
    };
    std::unique_ptr<QLocalSocket> before = connectAndSend("/m/before.mp3");
    before->abort(); // gone before the copy was ready to handle anything
    std::unique_ptr<QLocalSocket> during, later;

    QStringList paths;
    int boxes = 0;
    std::unique_ptr<QLocalSocket> boxed;
    server.onPath = [&](const QString& path) {
        paths << path;
        if (path != "/m/box.mp3")
            return;
        ++boxes;
        QEventLoop box; // what a modal message box runs
        QTimer::singleShot(100, &box, [&] { boxed->abort(); }); // its own sender gives up
        QTimer::singleShot(150, &box, [&] { during = connectAndSend("/m/during.mp3"); });
        QTimer::singleShot(300, &box, [&] { later = connectAndSend("/m/later.mp3"); });
        QTimer::singleShot(300, &box, [&] { later->abort(); }); // complete, then gone at once
        QTimer::singleShot(700, &box, &QEventLoop::quit);
        box.exec();
    };
    server.release();
    // This record arrives at a copy already listening, as a sender's usually does: it is read when the
    // socket says it has data.
    boxed = connectTo();
    QTest::qWait(100);
    send(*boxed, "/m/box.mp3");

    ASSERT_TRUE(waitFor([&] { return paths.size() == 4; }));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()),
              QSet<QString>({"/m/before.mp3", "/m/box.mp3", "/m/during.mp3", "/m/later.mp3"}));
    ASSERT_TRUE(waitFor([&] { return during->bytesAvailable() > 0 || during->waitForReadyRead(10); }));
    EXPECT_EQ(during->read(1), QByteArray(1, handoff::kHandled));

    QProcess* sender = start({"/m/after.mp3"});
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender->exitCode(), 0);
    EXPECT_EQ(paths.last(), "/m/after.mp3");
}

TEST_F(SingleInstanceTest, RecordOnTheWireHasTheSpecifiedSize)
{
    InstanceLock lock;
    ASSERT_EQ(lock.create(lockPath(dir.path())), InstanceLock::State::Created);
    QLocalServer raw;
    ASSERT_TRUE(raw.listen(socketPath(dir.path())));
    QByteArray received;
    QObject::connect(&raw, &QLocalServer::newConnection, [&] {
        QLocalSocket* s = raw.nextPendingConnection();
        QObject::connect(s, &QLocalSocket::readyRead, [&received, s] {
            received += s->readAll();
            if (received.size() >= 1 + 8 + 18) {
                s->write(&handoff::kHandled, 1);
                s->flush();
            }
        });
    });
    QProcess* sender = start({"/m/a.mp3"}); // 8 code units, as the design's C:\a.mp3
    ASSERT_TRUE(finishes(sender));
    ASSERT_EQ(received.size(), 1 + 8 + 18);
    EXPECT_EQ(received.at(0), handoff::kCopyData);
    EXPECT_EQ(qFromLittleEndian<std::uint32_t>(received.constData() + 1), 0u);  // dwData
    EXPECT_EQ(qFromLittleEndian<std::uint32_t>(received.constData() + 5), 18u); // cbData
    EXPECT_EQ(received.right(2), QByteArray(2, '\0'));
}

// Files opened many at once start many copies together: a start that finds the lock taken before the
// winner listens waits for it, and hands its file over once it does. A copy that never listens is
// given up on after a few seconds, with a failure exit.
TEST_F(SingleInstanceTest, ASecondStartWaitsForTheRunningCopyToListen)
{
    InstanceLock lock;
    ASSERT_EQ(lock.create(lockPath(dir.path())), InstanceLock::State::Created);
    QElapsedTimer clock;
    clock.start();
    QProcess* sender = start({"/x.mp3"});
    ASSERT_TRUE(finishes(sender, kListenWaitMs + 10000));
    EXPECT_EQ(sender->exitCode(), 1);
    EXPECT_GE(clock.elapsed(), kListenWaitMs - 1000); // it did wait

    HandOffServer server;
    QStringList paths;
    server.onPath = [&](const QString& path) { paths << path; };
    sender = startLogged({"/late.mp3"});
    QByteArray said;
    ASSERT_TRUE(logs(sender, said, "has not taken the file")) << said.toStdString(); // knocking, nobody listens
    ASSERT_TRUE(server.listen(socketPath(dir.path())));
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender->exitCode(), 0);
    EXPECT_EQ(paths, QStringList({"/late.mp3"}));
}

// A file manager opening ten tracks with the player starts ten copies at the same moment, none running
// before: one keeps running with a window, the others hand their files to it and end, and every file
// is in its playlist.
TEST_F(SingleInstanceTest, TenStartsAtOnceMakeOneWindowWithTenEntries)
{
    std::vector<QProcess*> starts;
    for (int i = 0; i < 10; ++i) {
        const auto track = std::filesystem::path(dir.path().toStdString()) / ("track" + std::to_string(i) + ".flac");
        fixtures::writeFlac(track, 44100 * 30, 44100, 2, 16, fixtures::sine(220.0 + 20 * i, 44100));
    }
    for (int i = 0; i < 10; ++i) {
        auto* process = new QProcess;
        m_processes.emplace_back(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("QT_LOGGING_RULES", "tunsel.instance.debug=true");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        process->setProcessEnvironment(env);
        process->start(TUNSEL_BINARY, {dir.filePath(QStringLiteral("track%1.flac").arg(i))});
        starts.push_back(process);
    }
    // Every copy but one ends once its file is handed over.
    const auto running = [&] {
        return std::count_if(starts.begin(), starts.end(), [](QProcess* p) { return p->state() != QProcess::NotRunning; });
    };
    QElapsedTimer clock;
    clock.start();
    while (running() > 1 && clock.elapsed() < 90000) { // ten starts under a sanitizer on two cores are slow
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(20);
    }
    ASSERT_EQ(running(), 1);
    QProcess* window = nullptr;
    for (QProcess* process : starts) {
        if (process->state() != QProcess::NotRunning)
            window = process;
        else
            EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    ASSERT_NE(window, nullptr);
    QByteArray said;
    EXPECT_TRUE(waitFor([&] {
        said += window->readAllStandardError();
        return said.count("handed over: ") >= 9;
    }));
    const QList<QByteArray> log = said.split('\n');
    int handedOver = 0;
    QByteArray last;
    for (const QByteArray& line : log) {
        if (line.contains("handed over: ")) {
            ++handedOver;
            last = line;
        }
    }
    EXPECT_EQ(handedOver, 9);
    EXPECT_TRUE(last.endsWith("; 10 in the playlist")) << last.toStdString();
}

// Information asked of the program itself, or a misuse of it: answered by the start itself, and the
// running copy hears nothing of it. A file named relative to the sender's folder arrives whole.
TEST_F(SingleInstanceTest, OptionsLeaveTheRunningCopyAloneAndRelativeFilesArriveWhole)
{
    InstanceLock lock;
    ASSERT_EQ(lock.create(lockPath(dir.path())), InstanceLock::State::Created);
    HandOffServer server;
    QStringList paths;
    int requests = 0;
    server.onPath = [&](const QString& path) { paths << path; };
    server.onBringToFront = [&] { ++requests; };
    ASSERT_TRUE(server.listen(socketPath(dir.path())));
    const struct {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{"", "--help"}, 0, "Usage: tunsel [OPTION]... [--] [FILE]\n", ""},
        {{"-h"}, 0, "Usage: tunsel", ""},
        {{"--version"}, 0, "tunsel 0.", ""},
        {{"--bogus", "song.mp3"}, 2, "", "tunsel: unknown option: --bogus\n"},
    };
    for (const auto& c : cases) {
        QProcess process;
        process.start(TUNSEL_BINARY, c.arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.arguments.join('|').toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().startsWith(c.out)) << c.arguments.join('|').toStdString();
        EXPECT_TRUE(process.readAllStandardError().startsWith(c.err)) << c.arguments.join('|').toStdString();
    }
    // A name that is not valid UTF-8 cannot be named again once decoded: said, and nothing sent.
    QProcess latin1;
    latin1.start("/bin/sh", {"-c", "exec \"$0\" \"$(printf 'caf\\351.mp3')\"", TUNSEL_BINARY});
    ASSERT_TRUE(latin1.waitForFinished(10000));
    EXPECT_EQ(latin1.exitCode(), 1);
    EXPECT_TRUE(latin1.readAllStandardError().contains("not valid UTF-8"));

    QTest::qWait(100);
    EXPECT_EQ(requests, 0);

    QDir(dir.path()).mkpath("Music");
    QProcess* sender = new QProcess;
    m_processes.emplace_back(sender);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir.path());
    sender->setProcessEnvironment(env);
    sender->setWorkingDirectory(dir.filePath("Music"));
    sender->start(TUNSEL_BINARY, {"--", "-01 - Song.mp3"});
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender->exitCode(), 0);
    EXPECT_EQ(paths, QStringList({QDir(dir.path()).canonicalPath() + "/Music/-01 - Song.mp3"}));
}

// A quit signal while a message box of a hand-off is open closes the window and saves its state; from
// then on that copy takes no file: it ends, and the start that was waiting on it becomes the running
// copy, which the next start's file reaches.
TEST_F(SingleInstanceTest, AfterItsWindowClosedACopyHandsOverNothingAndLetsTheNextStartRun)
{
    QFile::remove(socketPath(dir.path()));
    QProcess* first = startLogged({});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socketPath(dir.path())); }));
    const QString missing = dir.filePath("missing.m3u"); // "Failed To Load The Playlist" stays open
    QProcess* waiting = start({missing});
    ASSERT_TRUE(waitFor([&] { return catchesSigterm(first->processId()); }));
    // The box opens right after, and the quit signal is seen by its event loop.
    QByteArray said;
    ASSERT_TRUE(logs(first, said, "hands over: " + missing.toUtf8())) << said.toStdString();
    ASSERT_EQ(waiting->state(), QProcess::Running); // its file is being handled behind the box
    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(finishes(first, 10000)); // it did not stay after its window closed
    EXPECT_EQ(first->exitCode(), 0);

    // The waiting start took the lock and listens now, behind its own box about the playlist.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socketPath(dir.path())); }));
    InstanceLock probe;
    EXPECT_EQ(probe.create(lockPath(dir.path())), InstanceLock::State::AlreadyExists);
    QProcess* next = start({"/m/next.mp3"});
    ASSERT_TRUE(finishes(next));
    EXPECT_EQ(next->exitCode(), 0);
    EXPECT_EQ(waiting->state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, GarbageAndOversizedRecordsLeaveTheRunningCopyWorking)
{
    QProcess* first = startFirstCopy();
    const QByteArray attacks[] = {
        QByteArray("\x4A") + QByteArray::fromHex("00000000FFFFFF7F") + QByteArray(4096, 'x'),
        QByteArray("\x4A") + QByteArray::fromHex("0000000003000000") + "abc",
        QByteArray("\x7Fgarbage garbage"),
        QByteArray("\x4A\x00\x00"), // a sender that stalls mid-record
    };
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    for (const QByteArray& bytes : attacks) {
        sockets.push_back(std::make_unique<QLocalSocket>());
        sockets.back()->connectToServer(socketPath(dir.path()));
        ASSERT_TRUE(sockets.back()->waitForConnected(2000));
        sockets.back()->write(bytes);
        sockets.back()->waitForBytesWritten(2000);
    }
    QProcess* sender = start({"/music/after garbage.mp3"});
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    for (size_t i = 0; i + 1 < sockets.size(); ++i) {
        EXPECT_TRUE(waitFor([&] { return sockets[i]->state() == QLocalSocket::UnconnectedState
                                      || !sockets[i]->waitForReadyRead(10); }));
        EXPECT_EQ(sockets[i]->bytesAvailable(), 0) << "malformed request " << i << " was answered";
    }
}

TEST_F(SingleInstanceTest, NextStartAfterTheFirstCopyEndedIsAFirstStartAgain)
{
    for (int signal : {SIGKILL, SIGTERM}) {
        QProcess* first = startFirstCopy();
        QProcess* second = start({});
        ASSERT_TRUE(finishes(second));
        ::kill(pid_t(first->processId()), signal);
        ASSERT_TRUE(finishes(first));

        QProcess* next = startFirstCopy(); // it listens: a first start, not blocked by what was left
        QTest::qWait(500);
        EXPECT_EQ(next->state(), QProcess::Running) << signal;
        next->kill();
        ASSERT_TRUE(finishes(next));
    }
}

TEST_F(SingleInstanceTest, AConnectionFromAnotherUserIsRefused)
{
    if (::getuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run the sender as another user";
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    InstanceLock lock;
    ASSERT_EQ(lock.create(lockPath(dir.path())), InstanceLock::State::Created);
    QFile::setPermissions(lockPath(dir.path()), QFileDevice::Permissions(0x6666));
    HandOffServer server;
    server.setWorldAccessForTesting(true);
    QStringList paths;
    int raised = 0;
    server.onPath = [&](const QString& path) { paths << path; };
    server.onBringToFront = [&] { ++raised; };
    ASSERT_TRUE(server.listen(socketPath(dir.path())));

    QProcess* sender = start({"/etc/shadow"}, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    ASSERT_TRUE(finishes(sender));
    if (sender->exitCode() == 127 || sender->exitCode() == 126)
        GTEST_SKIP() << "the unprivileged user cannot run the binary from here";
    EXPECT_EQ(sender->exitCode(), 1); // nothing was handed over, and it says so
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_EQ(raised, 0);
}

} // namespace
