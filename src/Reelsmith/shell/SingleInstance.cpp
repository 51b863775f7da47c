#include "Reelsmith/shell/SingleInstance.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace reelsmith {

namespace {

// A message: these four bytes, the length of the rest (32 bits, big-endian), then the files as
// UTF-8, each ended by a NUL (which no path holds). The answer is one byte.
constexpr char kMagic[4] = {'R', 'S', 'M', '1'};
constexpr qsizetype kHeader = 8;
constexpr char kTaken = 'k';
// Connections taken at most per wake-up, so that a flood of them does not hold the event loop.
constexpr int kAcceptsPerWake = 64;
// How soon connections that could not be taken are tried again.
constexpr int kAcceptRetryMs = 200;
const QString kSocketName = QStringLiteral("reelsmith.sock");

QByteArray encode(const QStringList& files) {
    QByteArray body;
    for (const QString& file : files) body += file.toUtf8() + '\0';
    QByteArray message(kMagic, 4);
    quint32 length = qToBigEndian(quint32(body.size()));
    message.append(reinterpret_cast<const char*>(&length), 4);
    return message + body;
}

// A folder that only this user can enter and that is no link: made when missing, refused when it
// belongs to someone else or others may enter it.
// What stands at `path`: nothing (ENOENT), a socket, or something else; links are not followed.
enum class Occupant { nothing, socket, other };
Occupant occupantOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return errno == ENOENT ? Occupant::nothing : Occupant::other;
    return S_ISSOCK(info.st_mode) ? Occupant::socket : Occupant::other;
}

bool isPrivateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<QString> SingleInstance::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(kSocketName);
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("reelsmith-%1").arg(::getuid()));
    if (!isPrivateFolder(folder)) return std::nullopt;
    return QDir(folder).filePath(kSocketName);
}

SingleInstance::SingleInstance(std::optional<QString> socketPath, std::chrono::milliseconds idleLimit, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), idleLimit_(idleLimit) {}

SingleInstance::~SingleInstance() { stopListening(); }

bool SingleInstance::isListening() const { return listener_ >= 0; }

void SingleInstance::stopListening() {
    if (listener_ < 0) return;
    delete waiting_;
    waiting_ = nullptr;
    ::close(listener_);
    listener_ = -1;
    // The socket file goes with it, unless another one has taken its place meanwhile.
    const QByteArray name = QFile::encodeName(*socketPath_);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == socketDevice_ &&
        info.st_ino == socketInode_)
        ::unlink(name.constData());
}

QString SingleInstance::notice() const {
    return QStringLiteral("Reelsmith leaves %1 alone, as it is not a socket, and runs without taking files from later "
                          "starts.")
        .arg(socketPath_.value_or(QString()));
}

SingleInstance::Start SingleInstance::start(const QStringList& files, int timeoutMs) {
    if (!socketPath_) return Start::alone;
    // Two starts at the same moment must not both find no server and both listen.
    QLockFile lock(*socketPath_ + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(timeoutMs);
    switch (send(files, timeoutMs)) {
        case Sent::taken: return Start::forwarded;
        case Sent::noAnswer: return Start::noAnswer;
        case Sent::noServer: break;
    }
    // Only a socket is ours to replace; a file, folder or link there is someone's.
    if (occupantOf(*socketPath_) == Occupant::other) return Start::occupied;
    const bool listening = locked && listen();
    return listening ? Start::primary : Start::alone;
}

SingleInstance::Sent SingleInstance::send(const QStringList& files, int timeoutMs) {
    QLocalSocket socket;
    QEventLoop loop;
    bool connected = false, taken = false;
    // The message goes as soon as the connection stands: at once, or once a busy server's queue
    // has room for it.
    const auto deliver = [&] {
        if (connected) return;
        connected = true;
        socket.write(encode(files));
    };
    connect(&socket, &QLocalSocket::connected, &loop, deliver);
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        taken = socket.read(1) == QByteArray(1, kTaken);
        loop.quit();
    });
    connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToServer(*socketPath_);
    if (socket.state() == QLocalSocket::ConnectedState) deliver();
    if (!taken && socket.state() != QLocalSocket::UnconnectedState) loop.exec();
    if (taken) return Sent::taken;
    // Still waiting to connect: a server is there, but too busy to take the connection in time.
    return connected || socket.state() == QLocalSocket::ConnectingState ? Sent::noAnswer : Sent::noServer;
}

bool SingleInstance::listen() {
    // A socket left by a program that ended without closing it answers nobody: replace it. Nothing
    // else is removed; listening then fails.
    const QByteArray name = QFile::encodeName(*socketPath_);
    if (occupantOf(*socketPath_) == Occupant::socket) ::unlink(name.constData());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // The user's alone before anyone may connect: a socket takes no connection before it listens.
    struct stat info {};
    if (::chmod(name.constData(), 0600) != 0 || ::lstat(name.constData(), &info) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        ::unlink(name.constData());
        return false;
    }
    listener_ = fd;
    socketDevice_ = info.st_dev;
    socketInode_ = info.st_ino;
    // Switched on by a call, as it is again after a failed accept: a sanitizer build checks the
    // type behind the first call on an object through a pipe, which it could not make then, with
    // every descriptor taken.
    waiting_ = new QSocketNotifier(QSocketNotifier::Read, this);
    waiting_->setSocket(qintptr(fd));
    waiting_->setEnabled(true);
    connect(waiting_, &QSocketNotifier::activated, this, &SingleInstance::acceptWaiting);
    return true;
}

void SingleInstance::acceptWaiting() {
    for (int taken = 0; taken < kAcceptsPerWake; ++taken) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors (a flood of connections that send nothing) or of memory: the
            // connections wait in the queue while silent ones are dropped, and are taken shortly.
            // Listening goes on whatever the failure.
            waiting_->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, waiting_, [notifier = waiting_] { notifier->setEnabled(true); });
            return;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        receive(socket);
    }
}

void SingleInstance::receive(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(idleLimit_, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    auto take = [this, socket] {
        if (socket->property("done").toBool()) return;
        const QByteArray head = socket->peek(kHeader);
        if (head.size() < kHeader) return;
        const quint32 length = qFromBigEndian<quint32>(head.constData() + 4);
        if (head.left(4) != QByteArray(kMagic, 4) || length > kMaxMessage) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < kHeader + qint64(length)) return;
        socket->read(kHeader);
        const QByteArray body = socket->read(length);
        QStringList files;
        for (const QByteArray& file : body.split('\0'))
            if (!file.isEmpty()) files << QString::fromUtf8(file);
        socket->setProperty("done", true);
        socket->write(QByteArray(1, kTaken));
        socket->flush();
        socket->disconnectFromServer();
        emit filesArrived(files);
    };
    connect(socket, &QLocalSocket::readyRead, this, take);
    take();
}

}  // namespace reelsmith
