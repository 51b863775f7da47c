#include "Reelsmith/shell/SingleInstance.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace reelsmith {

namespace {

// A message: these four bytes, the length of the rest (32 bits, big-endian), then the files as
// UTF-8, each ended by a NUL (which no path holds). The answer is one byte.
constexpr char kMagic[4] = {'R', 'S', 'M', '1'};
constexpr qsizetype kHeader = 8;
constexpr char kTaken = 'k';
// A connection that sends nothing whole within this is dropped.
constexpr int kReceiveTimeoutMs = 10000;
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

SingleInstance::SingleInstance(std::optional<QString> socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    // Closing the server removes its socket file.
    if (server_) server_->close();
}

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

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
    bool connected = false, taken = false, failed = false;
    connect(&socket, &QLocalSocket::connected, &loop, [&] { connected = true; });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        taken = socket.read(1) == QByteArray(1, kTaken);
        loop.quit();
    });
    connect(&socket, &QLocalSocket::errorOccurred, &loop, [&] {
        failed = true;
        loop.quit();
    });
    connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToServer(*socketPath_);
    if (socket.state() == QLocalSocket::ConnectedState) connected = true;
    if (!failed || connected) {
        socket.write(encode(files));
        if (!taken && socket.state() != QLocalSocket::UnconnectedState) loop.exec();
    }
    if (taken) return Sent::taken;
    return connected ? Sent::noAnswer : Sent::noServer;
}

bool SingleInstance::listen() {
    // A socket left by a program that ended without closing it answers nobody: replace it. Nothing
    // else is removed; listening then fails.
    if (occupantOf(*socketPath_) == Occupant::socket) ::unlink(QFile::encodeName(*socketPath_).constData());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(*socketPath_)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) receive(socket);
    });
    return true;
}

void SingleInstance::receive(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kReceiveTimeoutMs, socket, [socket] { socket->abort(); });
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
