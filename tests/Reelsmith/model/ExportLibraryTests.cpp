// The export on the real renderer: a cancel in the middle of a run.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "model/LibraryFixture.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using Phase = AppModel::Phase;
namespace fs = std::filesystem;

// Real files and a real run, so what matters is the moment of the cancel: it must meet a movie
// that is already being written.
TEST(ExportLibrary, ACancelStopsTheRunAndLeavesNoFile) {
    const fs::path take = recording("export-cancel.mov", 320, 240, 2, 10);
    QTemporaryDir movies;
    RealServices real(movies.path().toStdString());
    // Into the library folder, not beside the shared fixtures.
    real.settings->values.insert("saveNextToRecording", false);
    AppModel m(real.services, false);
    ASSERT_TRUE(loadAndWait(m, take)) << m.errorMessage().value_or("").toStdString();
    m.setSocial(true);

    m.exportPreview();
    ASSERT_TRUE(m.exportTask());
    // Waiting for a fraction above 0 makes sure of that. A cancel before any progress might leave
    // no file simply because none was begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.phase().isExporting() && m.phase().fraction() > 0; }, patience))
        << m.errorMessage().value_or("").toStdString();
    m.exportTask()->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.phase() == Phase::editing; }, patience));
    EXPECT_FALSE(m.errorMessage());
    EXPECT_TRUE(m.batchResults().empty());
    EXPECT_FALSE(m.outputURL());

    const fs::path library = fs::path(movies.path().toStdString()) / "App Previews";
    std::vector<fs::path> left;
    // Folders made for the export may stay. Only files count as leftovers.
    for (const auto& entry : fs::recursive_directory_iterator(library))
        if (!entry.is_directory()) left.push_back(entry.path());
    // The message is evaluated only when the check fails, so front() isn't called on an empty
    // list.
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace reelsmith::testing
