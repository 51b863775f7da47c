#pragma once

// Values and a model for the tests of the languages panel, the batch results and the check screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Reelcore/model/Preflight.h"
#include "Reelcore/render/BatchRenderer.h"
#include "Reelsmith/theme/Theme.h"
#include "model/LoadFixture.h"
#include "support/RenderWidget.h"

namespace reelsmith::testing {

using reelcore::CheckResult;
using Status = reelcore::CheckResult::Status;
using Basis = reelcore::CheckResult::Basis;

inline CheckResult rule(const std::string& id, Status status, const std::string& value = "1",
                        const std::string& expected = "1", std::optional<std::string> fix = std::nullopt,
                        Basis basis = Basis::appleSpec, std::optional<std::string> appleSays = std::nullopt) {
    CheckResult r;
    r.id = id;
    r.title = id;
    r.status = status;
    r.value = value;
    r.expected = expected;
    r.fix = std::move(fix);
    r.basis = basis;
    r.appleSays = std::move(appleSays);
    return r;
}

// A report of `file` with `results`, a video track unless `video` is false.
inline reelcore::PreflightReport report(const std::filesystem::path& file, std::vector<CheckResult> results,
                                        std::vector<std::string> matched = {"iphone"}, bool video = true) {
    reelcore::PreflightReport r;
    r.media.url = file;
    r.media.fileExtension = file.extension().string();
    r.media.videoTrackCount = video ? 1 : 0;
    if (video) r.media.video = reelcore::VideoInfo{};
    r.results = std::move(results);
    r.matchedTargets = std::move(matched);
    return r;
}

inline reelcore::CaptionIssue warning(const reelcore::Uuid& caption, const std::string& message,
                                      Status status = Status::warn,
                                      reelcore::CaptionIssue::Kind kind = reelcore::CaptionIssue::Kind::overflow) {
    reelcore::CaptionIssue issue;
    issue.captionID = caption;
    issue.kind = kind;
    issue.status = status;
    issue.message = message;
    return issue;
}

// One file of a batch: a language (or none) in a size, written to `output`.
inline reelcore::RenderResult rendered(std::optional<std::string> locale, const reelcore::PreviewTarget& target,
                                       const std::filesystem::path& output,
                                       std::optional<reelcore::PreflightReport> checked = std::nullopt,
                                       std::vector<reelcore::CaptionIssue> issues = {}) {
    reelcore::RenderResult r;
    r.job.locale = std::move(locale);
    r.job.target = target;
    r.job.output = output;
    r.report = std::move(checked);
    r.issues = std::move(issues);
    return r;
}

// A caption inside the first 15 s.
inline reelcore::Caption caption(const std::string& text, std::optional<std::string> key = std::nullopt,
                                 double start = 1, double end = 4) {
    reelcore::Caption c;
    c.text = text;
    c.key = std::move(key);
    c.start = start;
    c.end = end;
    return c;
}

class VerdictsTest : public LoadTest {
protected:
    // Checks `checked` through the model, as a drop in check mode does.
    void showCheck(const reelcore::PreflightReport& checked) {
        const size_t inspections = fakes.media->inspections.size(), preflights = fakes.media->preflights.size();
        model().check(checked.media.url);
        waitForCall(fakes.media->inspections, inspections + 1);
        fakes.media->inspections.last().finish(checked.media);
        waitForCall(fakes.media->preflights, preflights + 1);
        fakes.media->preflights.last().finish(checked);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().checkReport() == checked; }, 2000));
    }

    // A finished export of `results` into `output`.
    void showExport(std::vector<reelcore::RenderResult> results, const std::filesystem::path& output) {
        peer().setExportResults(output, std::move(results));
        peer().setPhase(AppModel::Phase::exported);
    }
};

// Whether any pixel of `rect` (points) is near `color`.
inline bool anyPixelNear(const QImage& image, const QRectF& rect, const QColor& color, int tolerance = 12) {
    const qreal dpr = image.devicePixelRatio();
    const QRect pixels = QRectF(rect.topLeft() * dpr, rect.size() * dpr).toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - color.red()) <= tolerance &&
                std::abs(c.green() - color.green()) <= tolerance && std::abs(c.blue() - color.blue()) <= tolerance)
                return true;
        }
    return false;
}

// Whether white text or symbols of at least `opacity` lie in `rect` (points) of an image rendered
// on a transparent ground.
inline bool whiteAtLeast(const QImage& image, const QRectF& rect, qreal opacity) {
    const qreal dpr = image.devicePixelRatio();
    const QRect pixels = QRectF(rect.topLeft() * dpr, rect.size() * dpr).toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 235 && c.green() > 235 && c.blue() > 235 && c.alphaF() >= opacity) return true;
        }
    return false;
}

}  // namespace reelsmith::testing
