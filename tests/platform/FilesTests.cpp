/*
 * Checks the file helpers against a real file system: reading whole files, listing folders, and
 * writing or creating files so that a failure leaves the old state intact. Each test that touches
 * the disk works in a folder from testsupport::freshFolder and provokes errors with real obstacles
 * such as pipes, folders in the way or a file-size limit. The write tests also compare the
 * folder's entry names afterwards, since a forgotten temporary file would show up there.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Reelcore/platform/Files.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace reelcore::platform;
namespace fs = std::filesystem;

namespace {


// Both helpers run a callable and hand back the message of the named exception, so a test can
// compare the full text in one expression.
const auto readError = testsupport::messageOf<platform::files::ReadError>;
const auto writeError = testsupport::messageOf<platform::files::WriteError>;

// The entry names of a folder in listing order, so that a test can see that no temporary file stayed behind.
}  // namespace

TEST(Files, ReasonsAreShortLowerCaseSystemTexts) {
    EXPECT_EQ(platform::files::reason(std::make_error_code(std::errc::permission_denied)), "permission denied");
    EXPECT_EQ(platform::files::reason(std::error_code(ENOENT, std::system_category())), "no such file or directory");
    // The trailing slash matters: fs::path::filename gives an empty name for such a path, while
    // messages need "de.lproj".
    EXPECT_EQ(platform::files::lastComponent("/a/b/de.lproj/"), "de.lproj");
    EXPECT_EQ(platform::files::lastComponent("x.json"), "x.json");
}

TEST(Files, ReadAllReadsRegularFilesOnly) {
    const auto folder = testsupport::freshFolder("files", "readAll");
    std::string bytes(100000, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so NUL, line
    // ends and bytes above 7F must come back unchanged.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    std::ofstream(folder / "data.bin", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::ofstream(folder / "empty.txt").close();
    EXPECT_EQ(platform::files::readAll(folder / "data.bin"), bytes);
    EXPECT_EQ(platform::files::readAll(folder / "empty.txt"), "");

    // A pipe without a writer must not block the reader.
    ASSERT_EQ(::mkfifo((folder / "pipe.strings").c_str(), 0600), 0);
    EXPECT_EQ(readError([&] { platform::files::readAll(folder / "pipe.strings"); }),
              "Couldn't read pipe.strings: not a regular file.");
    EXPECT_EQ(readError([&] { platform::files::readAll(folder); }), "Couldn't read readAll: is a directory.");
    EXPECT_EQ(readError([&] { platform::files::readAll(folder / "absent.json"); }),
              "Couldn't read absent.json: no such file or directory.");
}

// A file of any size is cheap to make: a sparse one holds no blocks.
TEST(Files, ReadAllRefusesFilesBeyondTheTextLimit) {
    const auto folder = testsupport::freshFolder("files", "readAllLimit");
    // Makes an empty file and extends it to the given size without writing data. The check is an
    // EXPECT because ASSERT returns without a value, which a lambda returning a path does not
    // allow.
    const auto sized = [&](const char* name, off_t size) {
        const auto path = folder / name;
        std::ofstream(path).close();
        EXPECT_EQ(::truncate(path.c_str(), size), 0);
        return path;
    };
    EXPECT_EQ(readError([&] { platform::files::readAll(sized("huge.json", off_t(32) << 30)); }),
              "Couldn't read huge.json: it is 34.4 GB, more than the 64 MB such a file may hold.");
    EXPECT_EQ(readError([&] { platform::files::readAll(sized("big.strings", 100'000'000)); }),
              "Couldn't read big.strings: it is 100 MB, more than the 64 MB such a file may hold.");
    // The limit is inclusive: a file of exactly textFileLimit bytes is still read in full.
    EXPECT_EQ(platform::files::readAll(sized("limit.json", off_t(platform::files::textFileLimit))).size(),
              platform::files::textFileLimit);
    EXPECT_EQ(platform::files::sizeText(4'200'000), "4.2 MB");
}

TEST(Files, ListFolderSortsByName) {
    const auto folder = testsupport::freshFolder("files", "list");
    // The expected order is that of the bytes: "." (2E), "B" (42), "a" (61), "b" (62), then C3.
    // Hidden files are listed too.
    for (const char* name : {"b.lproj", ".hidden", "a.strings", "B.txt", "\xC3\xA9"}) std::ofstream(folder / name).close();
    EXPECT_EQ(testsupport::entryNames(folder), (std::vector<std::string>{".hidden", "B.txt", "a.strings", "b.lproj", "\xC3\xA9"}));
    EXPECT_EQ(readError([&] { platform::files::listFolder(folder / "a.strings"); }),
              "Couldn't read a.strings: not a directory.");
}

TEST(Files, WriteAtomicallyReplacesWholeFiles) {
    const auto folder = testsupport::freshFolder("files", "atomic");
    platform::files::writeAtomically(folder / "p.json", "first");
    platform::files::writeAtomically(folder / "p.json", "second, longer");
    EXPECT_EQ(platform::files::readAll(folder / "p.json"), "second, longer");
    // Writing less than before, down to nothing, must leave no remainder of the longer text.
    platform::files::writeAtomically(folder / "p.json", "");
    EXPECT_EQ(platform::files::readAll(folder / "p.json"), "");
    EXPECT_EQ(testsupport::entryNames(folder), (std::vector<std::string>{"p.json"}));

    // The permissions of an ordinary new file, not those of a private temporary one.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // The umask can only be read by setting it, hence the two calls above. With a umask of 022 the
    // expected mode is 0666 & ~022 = 0644.
    EXPECT_EQ(fs::status(folder / "p.json").permissions(), fs::perms(0666 & ~mask));
}

TEST(Files, FailedWritesLeaveNothingBehind) {
    const auto folder = testsupport::freshFolder("files", "atomicFailures");
    // A regular file used as a parent folder fails with the system's reason, while a missing
    // folder gets a message of its own with the full path.
    std::ofstream(folder / "plain").close();
    fs::create_directory(folder / "p.json");
    EXPECT_EQ(writeError([&] { platform::files::writeAtomically(folder / "absent" / "p.json", "x"); }),
              "Couldn't write p.json: the folder " + (folder / "absent").string() + " does not exist.");
    EXPECT_EQ(writeError([&] { platform::files::writeAtomically(folder / "plain" / "p.json", "x"); }),
              "Couldn't write p.json: not a directory.");
    // A folder where the file should go is not replaced, and the written temporary file goes away.
    EXPECT_EQ(writeError([&] { platform::files::writeAtomically(folder / "p.json", "x"); }),
              "Couldn't write p.json: is a directory.");
    EXPECT_EQ(testsupport::entryNames(folder), (std::vector<std::string>{"p.json", "plain"}));
}

TEST(Files, FailedWriteKeepsTheOldFile) {
    // A file-size limit makes the write itself fail, whoever runs the test (root ignores
    // permission bits).
    const auto folder = testsupport::freshFolder("files", "atomicKeepsOld");
    const std::string old = "the old project\n";
    platform::files::writeAtomically(folder / "p.json", old);

    // The limit object lives inside the lambda, so it is gone before the checks below run. The new
    // text of 5000 bytes exceeds the limit of 1000, and writing straight into p.json would already
    // have destroyed the old content by then.
    const std::string error = [&] {
        const testsupport::FileSizeLimit full(1000);
        return writeError([&] { platform::files::writeAtomically(folder / "p.json", std::string(5000, 'x')); });
    }();

    EXPECT_EQ(error, "Couldn't write p.json: file too large.");
    EXPECT_EQ(platform::files::readAll(folder / "p.json"), old);
    EXPECT_EQ(testsupport::entryNames(folder), (std::vector<std::string>{"p.json"}));
}

TEST(Files, CreateAtomicallyNeverReplaces) {
    const auto folder = testsupport::freshFolder("files", "create");
    platform::files::createAtomically(folder / "p.json", "first");
    // The link points to a name that does not exist, yet the link itself occupies link.json.
    // Following it would create "nowhere", which the check after the loop rules out.
    fs::create_symlink(folder / "nowhere", folder / "link.json");
    for (const char* name : {"p.json", "link.json"}) {
        try {
            platform::files::createAtomically(folder / name, "second");
            ADD_FAILURE() << "replaced " << name;
        } catch (const platform::files::WriteError& error) {
            EXPECT_EQ(error.code(), std::errc::file_exists) << name;
            EXPECT_EQ(std::string(error.what()), std::string("Couldn't write ") + name + ": file exists.");
        }
    }
    EXPECT_EQ(platform::files::readAll(folder / "p.json"), "first");
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    EXPECT_EQ(testsupport::entryNames(folder), (std::vector<std::string>{"link.json", "p.json"}));
}
