#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;

namespace reelsmith {

// One running Reelsmith per user: the first start listens on a local socket; a later start hands
// it the files it was given and ends, and the first opens them and comes to the front. The socket
// lies in $XDG_RUNTIME_DIR, or else in a folder of ours that only the user may enter, and is made
// for the user alone. Listening lasts as long as the object: a connection that sends no whole
// message within the idle limit is dropped, and one that cannot be taken (the process out of
// descriptors) is taken again shortly.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's path: $XDG_RUNTIME_DIR/reelsmith.sock, else reelsmith.sock in a private
    // (0700) folder "reelsmith-<uid>" in the temporary folder; nothing when neither can be used.
    static std::optional<QString> defaultSocketPath();

    // A connection that has sent no whole message within this is dropped.
    static constexpr std::chrono::milliseconds kIdleLimit{3000};

    explicit SingleInstance(std::optional<QString> socketPath = defaultSocketPath(),
                            std::chrono::milliseconds idleLimit = kIdleLimit, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Start {
        primary,    // this is the first: it listens, and filesArrived() reports later starts
        forwarded,  // another one runs and took `files`: this start is done
        noAnswer,   // another one runs but did not take the files in time
        alone,      // no socket could be used: this start runs on its own
        occupied,   // something that is no socket stands at the socket's path: it is left there, and
                    // this start runs on its own (notice() says so)
    };
    // Hands `files` (absolute paths) to a running one, or else becomes the one that runs.
    Start start(const QStringList& files, int timeoutMs = 5000);

    const std::optional<QString>& socketPath() const { return socketPath_; }
    bool isListening() const;
    // For a start that ended `occupied`: the sentence that tells the user why later starts cannot
    // hand this one their files.
    QString notice() const;

    // The most bytes one message may take.
    static constexpr qint64 kMaxMessage = 1 << 20;

signals:
    // A later start sent these files (absolute paths, maybe none).
    void filesArrived(const QStringList& files);

private:
    enum class Sent { taken, noServer, noAnswer };
    Sent send(const QStringList& files, int timeoutMs);
    bool listen();
    // Takes the connections that wait; when they cannot be taken now, tries again shortly.
    void acceptWaiting();
    void receive(QLocalSocket* socket);
    void stopListening();

    std::optional<QString> socketPath_;
    std::chrono::milliseconds idleLimit_;
    // The listening socket (-1: none), what wakes us for its connections, and the file it made.
    int listener_ = -1;
    QSocketNotifier* waiting_ = nullptr;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
};

}  // namespace reelsmith
