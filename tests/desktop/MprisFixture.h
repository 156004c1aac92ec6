#pragma once

#include "desktop/MprisService.h"
#include "commands/CommandsFixture.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <csignal>
#include <sys/prctl.h>

// Collects the PropertiesChanged signals of the player.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;

    // The first announced value of property, waited for while the events go on being handled.
    QVariant announced(const char* property)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            for (const auto& change : changes) {
                if (change.contains(property))
                    return change.value(property);
            }
        }
        return QVariant();
    }
public Q_SLOTS:
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&)
    {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changes.append(properties);
    }
};

// The player window in virtual time on a private session bus of its own, driven by playerctl as the
// desktop's media keys and sound menu drive it.
class MprisTest : public PlayerTest {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty() || QStandardPaths::findExecutable("playerctl").isEmpty())
            GTEST_SKIP() << "needs dbus-daemon and playerctl (scripts/setup installs them)";
        // The bus ends with this test program, even when it crashes.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(m_daemon.waitForReadyRead(10000)) << "dbus-daemon did not start";
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, "mpris-test"));
        ASSERT_TRUE(m_bus->isConnected());
        service = std::make_unique<MprisService>(*commands, *m_bus, tagReading);
        ASSERT_TRUE(service->isRegistered());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus("mpris-test-listener");
        service.reset();
        m_bus.reset();
        QDBusConnection::disconnectFromBus("mpris-test");
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    // Runs playerctl for the player while the window goes on handling events, as it would, then lets
    // the window run what the call asked for. Its standard output, trimmed; exitCode gets its code.
    QString ctl(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        process.setProcessEnvironment(environment);
        process.start("playerctl", QStringList{"--player=tunsel"} + arguments);
        EXPECT_TRUE(process.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        while (process.state() != QProcess::NotRunning && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            process.waitForFinished(5);
        }
        EXPECT_EQ(process.state(), QProcess::NotRunning) << "playerctl hung";
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        exitCode = process.exitCode();
        const QByteArray errors = process.readAllStandardError();
        if (!errors.isEmpty())
            std::fprintf(stderr, "playerctl %s: %s", qUtf8Printable(arguments.join(' ')), errors.constData());
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // A second client of the bus, as a desktop's sound menu is.
    static QDBusConnection listener() { return QDBusConnection(QStringLiteral("mpris-test-listener")); }
    bool listen(ChangeRecorder& recorder)
    {
        QDBusConnection::connectToBus(m_address, "mpris-test-listener");
        return listener().connect(QString(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged", &recorder, SLOT(changed(QString, QVariantMap, QStringList)));
    }

    void playlistOfThree()
    {
        setPlaylist({track("a.flac", 20, 440), track("b.flac", 15, 660), track("c.flac", 12, 880)});
        form->ListBox3->setSelectedIndex(0);
        commands->chooseTitle(); // as a click on the first title
    }
    audio::Activity activity() { return engine().activity(form->player()->CurrentStream()); }
    double seconds() { return engine().bytesToSeconds(form->player()->CurrentStream(), engine().position(form->player()->CurrentStream())); }

    // How the service reads tags: by default it reads none, and the metadata holds file names.
    TagReader::Setup tagReading;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<MprisService> service;
    int exitCode = 0;
    QString m_address;

private:
    QProcess m_daemon;
};
