// The update check against the build's feed, and the running build and version.
#include <QTimer>
#include <QUrl>

#include <cctype>
#include <charconv>
#include <string>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/Prefs.h"

namespace reelsmith {

using namespace reelcore;

namespace {

// An automatic check asks at most once in this many seconds.
constexpr qint64 automaticCheckInterval = 86'400;
constexpr double requestTimeoutSeconds = 10;

// The feed's address; nothing when the build names none, or nothing that reads as an address.
std::optional<std::string> feedAddress(const BuildInfo& build) {
    if (build.updateFeedURL.isEmpty()) return std::nullopt;
    const QUrl url(build.updateFeedURL, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    return build.updateFeedURL.toStdString();
}

}  // namespace

void AppModel::checkForUpdates(bool manual) {
    requireOwnThread();
    const std::optional<std::string> feed = feedAddress(services_.build);
    if (!feed) {
        if (manual) showUpdateStatus(QStringLiteral("Updates aren't set up in this build"));
        return;
    }
    if (snapshotMode_) return;
    const qint64 now = services_.clock->now().toSecsSinceEpoch();
    const QString lastCheckKey = QString::fromLatin1(Prefs::lastUpdateCheckKey);
    if (!manual) {
        bool stored = false;
        const double last = services_.settings->value(lastCheckKey).toDouble(&stored);
        if (now - (stored ? last : 0) <= automaticCheckInterval) return;
    }
    // Counted before asking, so that a failing feed is not asked again all day.
    services_.settings->setValue(lastCheckKey, now);
    whenDone(this, services_.updates->newer(currentBuild(), *feed, requestTimeoutSeconds),
             [this, manual](Result<std::optional<UpdateFeed>> answer) {
                 // A failed request counts as no newer release, and clears an earlier find.
                 std::optional<UpdateFeed> newer = answer.ok() ? std::move(answer.value()) : std::nullopt;
                 const bool found = newer.has_value();
                 setAvailableUpdate(std::move(newer));
                 if (manual && !found)
                     showUpdateStatus(QStringLiteral("Reelsmith ") + currentVersion() + QStringLiteral(" is the latest"));
             });
}

void AppModel::showUpdateStatus(const QString& text) {
    setUpdateStatus(text);
    // A newer text is left alone.
    QTimer::singleShot(services_.clock->statusDelay(), this, [this, text] {
        if (updateStatus_ == text) setUpdateStatus(std::nullopt);
    });
}

int64_t AppModel::currentBuild() const {
    requireOwnThread();
    // A decimal whole number, with "+" or "-" allowed before the digits; anything else, and a
    // number too large to hold, is 0.
    const std::string text = services_.build.build.toStdString();
    size_t digits = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) digits = 1;
    if (digits == text.size() || !std::isdigit(static_cast<unsigned char>(text[digits]))) return 0;
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + digits, end, value);
    if (error != std::errc() || stop != end) return 0;
    return negative ? -value : value;
}

QString AppModel::currentVersion() const {
    requireOwnThread();
    return services_.build.version.isEmpty() ? QStringLiteral("dev") : services_.build.version;
}

}  // namespace reelsmith
