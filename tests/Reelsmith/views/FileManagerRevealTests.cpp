// Revealing a file through the file-manager D-Bus interface, on a bus of the test's own.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Reelsmith/shell/FileManagerReveal.h"

namespace reelsmith {
namespace {

namespace fs = std::filesystem;

// A file manager on the bus that remembers what it was asked to show.
class FakeFileManager1 : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Calls append here, so a file shown twice would appear twice and fail the comparison.
    QStringList shown;

public slots:
    // The object is registered with ExportScriptableSlots, which exports just the slots marked
    // this way. Without the mark, callers would find no such method. The second argument is part
    // of the interface's signature and is ignored.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

// Starts a private bus daemon for each test and connects to it as the client, so the desktop's
// real file manager is never asked. A test chooses whether a file manager is present by calling
// startFileManager() or not.
class FileManagerRevealTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString config = folder.filePath("bus.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The socket is made inside the temporary folder. The policy has to allow owning names, or
        // the fake file manager could not register its own.
        file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                  "</policy></busconfig>")
                       .arg(folder.path())
                       .toUtf8());
        // Closing writes the buffered text to disk before the daemon reads it.
        file.close();
        // Without forking, the daemon stays this process's child and can be killed at the end. It
        // prints its address on standard output, where the next steps read it.
        daemon.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon is missing";
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, 5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        // Held by pointer because QDBusConnection has no default constructor and the address is
        // known only now.
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "reveal-client"));
        ASSERT_TRUE(bus->isConnected());
    }
    void TearDown() override {
        // Both connections are closed and their events given time to run while the daemon still
        // lives; the daemon is stopped last.
        bus.reset();
        QDBusConnection::disconnectFromBus("reveal-client");
        QDBusConnection::disconnectFromBus("reveal-file-manager");
        QTest::qWait(100);
        daemon.kill();
        daemon.waitForFinished();
    }

    // A file manager on the bus.
    void startFileManager() {
        // A connection of its own makes the file manager a separate client, so the request really
        // crosses the bus. Qt keeps the connection under its name after this local handle is gone,
        // until TearDown closes it.
        QDBusConnection service = QDBusConnection::connectToBus(address, "reveal-file-manager");
        // The object comes before the service name: whoever sees the name can already call the
        // object.
        ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &fileManager,
                                           QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    }

    // The opener records the address instead of opening it and reports success. Callers use the
    // returned object as a temporary, so it is gone before they start to wait for the outcome.
    FileManagerReveal reveal() {
        return FileManagerReveal(*bus, [this](const QUrl& url) {
            opened << url;
            return true;
        });
    }

    QTemporaryDir folder;
    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> bus;
    FakeFileManager1 fileManager;
    QList<QUrl> opened;
};

TEST_F(FileManagerRevealTest, AFileManagerShowsTheFileSelected) {
    startFileManager();
    // The movie is never created; the tests compare addresses alone.
    const fs::path movie = fs::path(folder.path().toStdString()) / "My Preview.mp4";
    reveal().reveal(movie);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, 5000));
    EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(folder.filePath("My Preview.mp4")).toString()});
    // Leaves time for a late fallback, which would put the folder into the list as well.
    QTest::qWait(50);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FileManagerRevealTest, WithoutAFileManagerTheFolderOpens) {
    const fs::path movie = fs::path(folder.path().toStdString()) / "My Preview.mp4";
    reveal().reveal(movie);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000));
    // The folder that holds the movie, not the movie itself.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())});

    // An export into a folder opens that folder; without any bus, at once.
    opened.clear();
    // No connection was registered under this name, so the handle is a disconnected one. No wait
    // follows the call: the opener must have run by the time it returns.
    FileManagerReveal offline(QDBusConnection(QStringLiteral("no bus")), [&](const QUrl& url) {
        opened << url;
        return true;
    });
    offline.reveal(fs::path(folder.path().toStdString()));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
}

}  // namespace
}  // namespace reelsmith

#include "FileManagerRevealTests.moc"
