#pragma once

// The model on the real library: the real services with settings, dialogs and folders of the
// test's own, and small recordings made by ffmpeg.
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/LibraryServices.h"
#include "model/FakeServices.h"
#include "support/MovieFixtures.h"

namespace reelsmith::testing {

// Slow enough for the sanitizer build on a busy machine.
constexpr int patience = 20'000;

// The real services, with settings, dialogs and a Movies folder of the test's own.
struct RealServices {
    ModelServices services = libraryServices();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>(std::make_shared<CallLog>());
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<FakePlaces> places = std::make_shared<FakePlaces>();

    explicit RealServices(std::filesystem::path movies = "/nonexistent/Movies") {
        places->movies = std::move(movies);
        services.settings = settings;
        services.dialogs = dialogs;
        services.places = places;
    }
};

inline std::filesystem::path recording(const std::string& name, int width, int height, double seconds, double fps) {
    reelcore::testing::MovieSpec spec = reelcore::testing::smallSpec(name);
    spec.width = width;
    spec.height = height;
    spec.duration = seconds;
    spec.fps = fps;
    return reelcore::testing::movie(spec);
}

inline bool loadAndWait(AppModel& model, const std::filesystem::path& url) {
    std::optional<bool> loaded;
    model.load(url, [&](bool ok) { loaded = ok; });
    return QTest::qWaitFor([&] { return loaded.has_value(); }, patience) && *loaded;
}

}  // namespace reelsmith::testing
