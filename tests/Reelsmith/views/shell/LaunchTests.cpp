// Files named at start-up, and the one running instance that later starts hand theirs to.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Reelsmith/shell/LaunchFiles.h"
#include "Reelsmith/shell/MainWindow.h"
#include "Reelsmith/shell/SingleInstance.h"
#include "support/SocketFile.h"
#include "views/shell/ShellFixture.h"

namespace reelsmith::testing {
namespace {

class LaunchTest : public ShellTest {
protected:
    // Creates an empty file in the test's folder and returns its absolute path.
    QString touch(const QString& name) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // Connects to the socket at `path` without waiting, as a client that then sends nothing; its
    // descriptor goes into `held` either way. Whether it connected (errno tells why not).
    static bool connectSilently(const QString& path, std::vector<int>& held) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (size_t(name.size()) >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        held.push_back(fd);
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    QTemporaryDir folder;
};

TEST_F(LaunchTest, ArgumentsThatNameExistingFilesWaitAndOnlyTheLastOpens) {
    const QString a = touch("a.mov"), b = touch("b.mov");
    touch("-x.mov");
    const QDir base(folder.path());
    EXPECT_EQ(LaunchFiles::filesIn({"-x", "a.mov", "missing.mov", b, "-x.mov", "--snapshot"}, base),
              QStringList({a, b}))
        << "options are never files; relative names are taken from the folder and made absolute";

    // An option's value is judged by itself.
    EXPECT_EQ(LaunchFiles::filesIn({"-NSDocumentRevisionsDebugMode", "a.mov"}, base), QStringList({a}));

    LaunchFiles launch(LaunchFiles::filesIn({"-x", a, "missing.mov", b}, base));
    launch.openPending();
    EXPECT_TRUE(fakes.log->calls().filter("media.summary").isEmpty()) << "nothing opens before the window shows";
    launch.setModel(&model());
    EXPECT_EQ(fakes.log->calls().filter("media.summary"), QStringList({"media.summary " + b}));
    EXPECT_TRUE(launch.pending().isEmpty());

    // Later files while the window is up open at once; relative ones are refused.
    launch.add({"relative.mov", a});
    launch.openPending();
    EXPECT_EQ(fakes.log->calls().filter("media.summary").size(), 2);
    EXPECT_EQ(fakes.log->calls().filter("media.summary").last(), "media.summary " + a);
}

TEST_F(LaunchTest, EveryShowOpensWhatWaitsButOnlyTheFirstChecksForUpdates) {
    fakes.build.updateFeedURL = QStringLiteral("https://example.com/feed.json");
    const QString a = touch("a.mov"), b = touch("b.mov");
    LaunchFiles launch({a});
    MainWindow window(model(), launch, {}, urls);
    window.show();
    EXPECT_EQ(fakes.log->calls().filter("updates.newer").size(), 1);
    EXPECT_EQ(fakes.log->calls().filter("media.summary"), QStringList({"media.summary " + a}));

    // A day later the window is shown again (the model would allow another check by then).
    fakes.clock->time = fakes.clock->time.addDays(2);
    window.hide();
    launch.add({b});
    window.show();
    EXPECT_EQ(fakes.log->calls().filter("updates.newer").size(), 1) << "once per process";
    EXPECT_EQ(fakes.log->calls().filter("media.summary").last(), "media.summary " + b);
}

TEST_F(LaunchTest, ASecondStartHandsItsFilesToTheFirst) {
    const QString socket = QDir(runtime.path()).filePath("reelsmith.sock");
    EXPECT_EQ(SingleInstance::defaultSocketPath(), socket) << "the test's own runtime folder";

    std::optional<SingleInstance> first(std::in_place);
    ASSERT_EQ(first->start({}), SingleInstance::Start::primary);
    ASSERT_TRUE(first->isListening());
    QSignalSpy arrived(&*first, &SingleInstance::filesArrived);
    const QStringList files = {"/takes/a.mov", "/takes/b b.mov", "/takes/ü.mov"};

    SingleInstance second;
    EXPECT_EQ(second.start(files), SingleInstance::Start::forwarded);
    EXPECT_FALSE(second.isListening());
    ASSERT_TRUE(arrived.count() == 1 || arrived.wait(2000));
    EXPECT_EQ(arrived[0][0].toStringList(), files);

    SingleInstance third;
    EXPECT_EQ(third.start({}), SingleInstance::Start::forwarded) << "a start without files only raises the first";
    ASSERT_TRUE(arrived.count() == 2 || arrived.wait(2000));
    EXPECT_EQ(arrived[1][0].toStringList(), QStringList());

    // The socket is the user's alone, and goes with the first.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(socket));
}

TEST_F(LaunchTest, AStaleSocketIsReplaced) {
    const QString socket = QDir(runtime.path()).filePath("reelsmith.sock");
    // A socket file whose program ended without removing it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socket);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(socket));

    SingleInstance first;
    EXPECT_EQ(first.start({"/takes/a.mov"}), SingleInstance::Start::primary);
    QSignalSpy arrived(&first, &SingleInstance::filesArrived);
    SingleInstance second;
    EXPECT_EQ(second.start({"/takes/b.mov"}), SingleInstance::Start::forwarded);
    ASSERT_TRUE(arrived.count() == 1 || arrived.wait(2000));
}

TEST_F(LaunchTest, AFloodOfSilentConnectionsDoesNotEndTheHandOver) {
    // Connections that send nothing wait while the process has no descriptor left to take them
    // with (a flood of them uses up its limit): taking them fails for a while and is tried again,
    // each silent one is dropped after the idle limit (a tenth of its usual here), and a start
    // after the flood hands its file over.
    const QString socket = QDir(runtime.path()).filePath("reelsmith.sock");
    SingleInstance first(socket, std::chrono::milliseconds(300));
    ASSERT_EQ(first.start({}), SingleInstance::Start::primary);
    QSignalSpy arrived(&first, &SingleInstance::filesArrived);

    std::vector<int> silent;
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(connectSilently(socket, silent));

    // Every descriptor taken, below a limit lowered to a few dozen more than are open.
    rlimit usual {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &usual), 0);
    int highest = 0;
    for (const QString& entry : QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
        highest = std::max(highest, entry.toInt());
    rlimit lowered = usual;
    lowered.rlim_cur = std::min(usual.rlim_cur, rlim_t(highest) + 40);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{usual};
    std::vector<int> filler;
    for (int fd; (fd = ::dup(STDIN_FILENO)) >= 0;) filler.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    QTest::qWait(300);  // the first finds the connections and no descriptor to take them with
    for (const int fd : filler) ::close(fd);
    EXPECT_TRUE(first.isListening());

    const auto dropped = [&] {
        for (const int fd : silent) {
            pollfd end{fd, POLLIN, 0};
            char byte = 0;
            if (::poll(&end, 1, 0) != 1 || ::recv(fd, &byte, 1, 0) != 0) return false;
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(dropped, 3000)) << "silent connections are dropped after the idle limit";
    for (const int fd : silent) ::close(fd);

    EXPECT_TRUE(first.isListening());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &info), 0) << "the socket file stays";
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    SingleInstance later(socket);
    EXPECT_EQ(later.start({"/takes/after.mov"}), SingleInstance::Start::forwarded);
    ASSERT_TRUE(arrived.count() == 1 || arrived.wait(2000));
    EXPECT_EQ(arrived[0][0].toStringList(), QStringList({"/takes/after.mov"}));
}

TEST_F(LaunchTest, AStartThatWaitsInABusyQueueLeavesTheRunningOnesSocket) {
    // A running one too busy to take connections: its queue is full, and a later start's
    // connection waits in vain. The start gets no answer; it does not take the socket's place.
    const QString socket = QDir(runtime.path()).filePath("reelsmith.sock");
    const int server = testsupport::socketFileAt(socket.toStdString());
    ASSERT_GE(server, 0);
    ASSERT_EQ(::listen(server, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 8 && connectSilently(socket, queued); ++i) {
    }
    ASSERT_EQ(errno, EAGAIN) << "the queue is full";
    const QByteArray name = QFile::encodeName(socket);
    struct stat before {};
    ASSERT_EQ(::lstat(name.constData(), &before), 0);

    SingleInstance later(socket);
    EXPECT_EQ(later.start({"/takes/a.mov"}, 500), SingleInstance::Start::noAnswer);
    EXPECT_FALSE(later.isListening());
    struct stat after {};
    ASSERT_EQ(::lstat(name.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the running one's socket stays";
    for (const int fd : queued) ::close(fd);
    ::close(server);
}

TEST_F(LaunchTest, OnlyASocketIsReplacedAtTheSocketsPath) {
    // A file, a folder, a link or a pipe that stands where the socket goes is someone's: it stays,
    // and this start runs without the hand-over.
    const QString socket = QDir(runtime.path()).filePath("reelsmith.sock");
    const QByteArray name = QFile::encodeName(socket);
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const QString target = touch("target.txt");
    const Case cases[] = {
        {"a file",
         [&] {
             QFile file(socket);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("notes");
         }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(socket)); }},
        {"a link", [&] { ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), name.constData()), 0); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        struct stat before {};
        ASSERT_EQ(::lstat(name.constData(), &before), 0);
        SingleInstance instance;
        EXPECT_EQ(instance.start({"/takes/a.mov"}, 500), SingleInstance::Start::occupied);
        EXPECT_FALSE(instance.isListening());
        EXPECT_TRUE(instance.notice().contains(socket));
        struct stat after {};
        ASSERT_EQ(::lstat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        if (S_ISDIR(after.st_mode))
            ::rmdir(name.constData());
        else
            ::unlink(name.constData());
    }
    EXPECT_TRUE(QFileInfo(target).isFile());
}

TEST_F(LaunchTest, WithoutARuntimeFolderTheSocketLiesInAPrivateFolder) {
    qunsetenv("XDG_RUNTIME_DIR");
    const std::optional<QByteArray> temporary =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    qputenv("TMPDIR", folder.path().toUtf8());
    const auto path = SingleInstance::defaultSocketPath();
    ASSERT_TRUE(path);
    const QString folder = QFileInfo(*path).path();
    EXPECT_EQ(QFileInfo(folder).fileName(), QStringLiteral("reelsmith-%1").arg(::getuid()));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Someone else's folder, or one others may enter, is not used.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_FALSE(SingleInstance::defaultSocketPath());
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    EXPECT_EQ(SingleInstance(std::nullopt).start({}), SingleInstance::Start::alone);
    if (temporary)
        qputenv("TMPDIR", *temporary);
    else
        qunsetenv("TMPDIR");
}

}  // namespace
}  // namespace reelsmith::testing
