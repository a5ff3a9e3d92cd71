// The key-value store on real files in a fresh temporary directory per test.
#include "Base/kv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Kv : public ::testing::Test {
protected:
    char dir[64];

    void SetUp() override
    {
        std::snprintf(dir, sizeof dir, "/tmp/gh_kv_XXXXXX");
        ASSERT_NE(mkdtemp(dir), nullptr);
        kv_init(dir);
    }

    void TearDown() override
    {
        for (const std::string& name : entries())
            unlink((std::string(dir) + "/" + name).c_str());
        rmdir(dir);
        kv_init(nullptr); // the store keeps the pointer, not the text
    }

    std::string path(const std::string& key) const { return std::string(dir) + "/." + key; }

    std::string contents(const std::string& key) const
    {
        std::ifstream f(path(key), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    void writeRaw(const std::string& key, const std::string& bytes) const
    {
        std::ofstream f(path(key), std::ios::binary | std::ios::trunc);
        f << bytes;
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir)) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..")
                    out.push_back(n);
            }
            closedir(d);
        }
        return out;
    }
};

} // namespace

TEST_F(Kv, IntRoundTripAndExactFileBytes)
{
    kv_set_int("uid", 42);
    EXPECT_EQ(contents("uid"), "42");
    EXPECT_EQ(kv_get_int("uid"), 42);

    kv_set_int("streak", -5);
    EXPECT_EQ(contents("streak"), "-5");
    EXPECT_EQ(kv_get_int("streak"), -5);

    const int extremes[] = {0, INT_MAX, INT_MIN};
    for (int v : extremes) {
        kv_set_int("numply", v);
        EXPECT_EQ(contents("numply"), std::to_string(v));
        EXPECT_EQ(kv_get_int("numply"), v);
    }
    // Keys are hidden files of the data directory and nothing else is left behind.
    auto names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".numply", ".streak", ".uid"}));
}

TEST_F(Kv, MissingFileReadsAsDefault)
{
    for (const char* key : {"uid", "numwin", "numply", "streak", "rankNr"})
        EXPECT_EQ(kv_get_int(key), 0) << key;
    char buf[8] = "junk";
    EXPECT_EQ(kv_get_str("name", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(entries().empty()); // reads create nothing
}

TEST_F(Kv, GarbledIntFiles)
{
    struct {
        const char* bytes;
        int value;
    } cases[] = {
        {"12abc", 12}, {"abc", 0},      {" 7\n", 7},   {"", 0},
        {"-0", 0},     {"+9", 9},       {"\n5", 0},    {"3\n4", 3},
        {"007", 7},    {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        writeRaw("val", c.bytes);
        EXPECT_EQ(kv_get_int("val"), c.value) << "file \"" << c.bytes << "\"";
    }
}

TEST_F(Kv, StringRoundTrip)
{
    char buf[64];
    kv_set_str("name", "Gunner Joe");
    EXPECT_EQ(contents("name"), "Gunner Joe");
    EXPECT_EQ(kv_get_str("name", buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "Gunner Joe");

    // Only the first line comes back, with its newline; the file keeps all.
    kv_set_str("name", "first\nsecond");
    EXPECT_EQ(contents("name"), "first\nsecond");
    EXPECT_EQ(kv_get_str("name", buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "first\n");

    kv_set_str("name", "");
    EXPECT_EQ(contents("name"), "");
    std::snprintf(buf, sizeof buf, "junk");
    EXPECT_EQ(kv_get_str("name", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");

    // A string key and an int key share the same file format.
    kv_set_str("rankNr", "6");
    EXPECT_EQ(kv_get_int("rankNr"), 6);
    kv_set_int("numwin", 31);
    EXPECT_EQ(kv_get_str("numwin", buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "31");
}

TEST_F(Kv, StringReadHonoursSize)
{
    kv_set_str("name", "abcdefgh");
    for (int size = 1; size <= 10; ++size) {
        std::vector<char> buf(size_t(size) + 4, '#');
        const int n = kv_get_str("name", buf.data(), size);
        const int want = std::min(size - 1, 8);
        EXPECT_EQ(n, want) << "size " << size;
        EXPECT_EQ(std::string(buf.data()), std::string("abcdefgh").substr(0, size_t(want))) << "size " << size;
        for (size_t i = size_t(size); i < buf.size(); ++i)
            EXPECT_EQ(buf[i], '#') << "byte " << i << " written past size " << size;
    }
}

TEST_F(Kv, ShorterRewriteLeavesNoTrailingBytes)
{
    kv_set_int("numply", 123456);
    kv_set_int("numply", 7);
    EXPECT_EQ(contents("numply"), "7");
    EXPECT_EQ(kv_get_int("numply"), 7);

    kv_set_str("name", "a long name here");
    kv_set_str("name", "ab");
    EXPECT_EQ(contents("name"), "ab");
}

TEST_F(Kv, WriteLeavesNoTemporaryFile)
{
    kv_set_int("uid", 1);
    kv_set_int("uid", 2);
    kv_set_str("name", "x");
    auto names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".name", ".uid"}));
}

TEST_F(Kv, StaleTemporaryFromACrashIsReplaced)
{
    // A write interrupted earlier left its temporary file behind.
    writeRaw("uid.tmp", "9999999");
    kv_set_int("uid", 3);
    EXPECT_EQ(contents("uid"), "3");
    EXPECT_EQ(entries(), (std::vector<std::string>{".uid"}));
}

TEST_F(Kv, WriteOverUnreadableTargetReportsAndKeepsGoing)
{
    // A directory where the key file should be: the rename fails even as root.
    ASSERT_EQ(mkdir(path("blocked").c_str(), 0755), 0);
    testing::internal::CaptureStdout();
    kv_set_int("blocked", 9);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("ERR", 0), 0u) << out;
    EXPECT_NE(out.find("blocked"), std::string::npos) << out;
    // The temporary file is cleaned up; the directory is untouched.
    auto names = entries();
    EXPECT_EQ(names, (std::vector<std::string>{".blocked"}));
    rmdir(path("blocked").c_str());
}

TEST_F(Kv, WriteIntoMissingDirectoryReportsAndDoesNotCrash)
{
    const std::string missing = std::string(dir) + "/nope";
    kv_init(missing.c_str());
    testing::internal::CaptureStdout();
    kv_set_int("uid", 5);
    kv_set_str("name", "x");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("ERR", 0), 0u) << out;
    // One line per failed write, each starting with ERR.
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("ERR", 0), 0u) << line;
        ++count;
    }
    EXPECT_EQ(count, 2);
    // Reads from the missing directory give the defaults, silently.
    testing::internal::CaptureStdout();
    EXPECT_EQ(kv_get_int("uid"), 0);
    char buf[8];
    EXPECT_EQ(kv_get_str("name", buf, sizeof buf), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Kv, OverlongKeyIsCutSafely)
{
    // The path is formed in 80 bytes: everything past 79 characters is dropped.
    const std::string key(200, 'k');
    kv_set_int(key.c_str(), 77);
    EXPECT_EQ(kv_get_int(key.c_str()), 77);

    const std::string full = path(key);
    const std::string cut = full.substr(0, 79);
    struct stat st;
    EXPECT_EQ(stat(cut.c_str(), &st), 0) << cut;
    std::ifstream f(cut, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "77");
    EXPECT_EQ(entries().size(), 1u);

    // Two keys that agree in their first characters share the cut file.
    const std::string other = key.substr(0, 150) + "zzz";
    EXPECT_EQ(kv_get_int(other.c_str()), 77);
}

TEST(KvDeathTest, UseBeforeInitStops)
{
    // The check's own line goes to stdout: send it where the death test looks.
    const char* want = "ERR ASSERT FAILED at [^ ]*kv[^ ]*\\([0-9]+\\):  filesPath\n"
                       ".*Assertion .filesPath. failed";
    char buf[8];
    EXPECT_DEATH((dup2(2, 1), kv_get_int("uid")), want);
    EXPECT_DEATH((dup2(2, 1), kv_set_int("uid", 1)), want);
    EXPECT_DEATH((dup2(2, 1), kv_set_str("uid", "x")), want);
    EXPECT_DEATH((dup2(2, 1), kv_get_str("uid", buf, sizeof buf)), want);
}
