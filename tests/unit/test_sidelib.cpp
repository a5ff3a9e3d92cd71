// Side libraries come from beside the executable, never from the working
// directory.
#include "Base/sidelib.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

namespace {

// readlink does not terminate its result, so the byte after it is zeroed, or the first byte on
// failure. The part before the last slash is the directory.
std::string executableDir()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    buf[n > 0 ? n : 0] = 0;
    std::string s(buf);
    return s.substr(0, s.rfind('/'));
}

TEST(SideLib, PathsAreBesideTheExecutableWhateverTheWorkingDirectory)
{
    // Moving to /tmp shows the path does not follow the working directory.
    ASSERT_EQ(chdir("/tmp"), 0);
    char path[PATH_MAX];
    ASSERT_TRUE(sidelib_path(path, sizeof path, "assetshud"));
    EXPECT_EQ(std::string(path), executableDir() + "/libassetshud.so");
}

TEST(SideLib, ADirectoryOfOurOwnAndShortBuffers)
{
    // With a directory set, it is used as given. The 27-character result cannot fit in 10 bytes or
    // in 0, so both calls fail. The directory is reset so later tests get the executable's
    // directory again.
    sidelib_dir = "/some/where";
    char path[64];
    ASSERT_TRUE(sidelib_path(path, sizeof path, "sounddata"));
    EXPECT_STREQ(path, "/some/where/libsounddata.so");
    char tiny[10];
    EXPECT_FALSE(sidelib_path(tiny, sizeof tiny, "sounddata"));
    EXPECT_FALSE(sidelib_path(path, 0, "sounddata"));
    sidelib_dir = nullptr;
}

} // namespace
