#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "Reelcore/platform/Files.h"

using namespace reelcore;
namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const char* name) {
    const auto folder = fs::path(TEST_BINARY_DIR) / "files" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string readError(const std::function<void()>& action) {
    try {
        action();
    } catch (const files::ReadError& error) {
        return error.what();
    }
    return "no error";
}

}  // namespace

TEST(Files, ReasonsAreShortLowerCaseSystemTexts) {
    EXPECT_EQ(files::reason(std::make_error_code(std::errc::permission_denied)), "permission denied");
    EXPECT_EQ(files::reason(std::error_code(ENOENT, std::system_category())), "no such file or directory");
    EXPECT_EQ(files::lastComponent("/a/b/de.lproj/"), "de.lproj");
    EXPECT_EQ(files::lastComponent("x.json"), "x.json");
}

TEST(Files, ReadAllReadsRegularFilesOnly) {
    const auto folder = freshFolder("readAll");
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    std::ofstream(folder / "data.bin", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::ofstream(folder / "empty.txt").close();
    EXPECT_EQ(files::readAll(folder / "data.bin"), bytes);
    EXPECT_EQ(files::readAll(folder / "empty.txt"), "");

    // A pipe without a writer must not block the reader.
    ASSERT_EQ(::mkfifo((folder / "pipe.strings").c_str(), 0600), 0);
    EXPECT_EQ(readError([&] { files::readAll(folder / "pipe.strings"); }),
              "Couldn't read pipe.strings: not a regular file.");
    EXPECT_EQ(readError([&] { files::readAll(folder); }), "Couldn't read readAll: is a directory.");
    EXPECT_EQ(readError([&] { files::readAll(folder / "absent.json"); }),
              "Couldn't read absent.json: no such file or directory.");
}

TEST(Files, ListFolderSortsByName) {
    const auto folder = freshFolder("list");
    for (const char* name : {"b.lproj", ".hidden", "a.strings", "B.txt", "\xC3\xA9"}) std::ofstream(folder / name).close();
    std::vector<std::string> names;
    for (const auto& entry : files::listFolder(folder)) names.push_back(entry.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B.txt", "a.strings", "b.lproj", "\xC3\xA9"}));
    EXPECT_EQ(readError([&] { files::listFolder(folder / "a.strings"); }), "Couldn't read a.strings: not a directory.");
}
