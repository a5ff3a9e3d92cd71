// The notification bus: prefix dispatch, table limits and order, re-entrant
// posts, and the key lookups with their absent values.
#include "Base/nfy.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every observer appends "<tag>:<message>" here, so tests see who got what, in order.
std::vector<std::string> calls;

void record(const char* tag, const char* msg) { calls.push_back(std::string(tag) + ":" + msg); }

void obsA(const char* msg) { record("A", msg); }
void obsB(const char* msg) { record("B", msg); }
void obsC(const char* msg) { record("C", msg); }

std::string getStr(const char* msg, const char* key, int dstlen)
{
    std::vector<char> buf(size_t(dstlen) + 4, '#');
    nfy_getStr(msg, key, buf.data(), dstlen);
    // Nothing may be written past dstlen.
    for (size_t i = size_t(dstlen); i < buf.size(); ++i)
        EXPECT_EQ(buf[i], '#') << "byte " << i << " written past dstlen " << dstlen;
    return std::string(buf.data());
}

// Every pair a test registered, so that the case leaves the bus's table
// as empty as it found it, however it ends.
std::vector<std::pair<const char*, nfy_observer_t>> registered;

bool add(const char* name, nfy_observer_t fn)
{
    const bool added = nfy_addObserver(name, fn);
    if (added)
        registered.emplace_back(name, fn);
    return added;
}

class Nfy : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        registered.clear();
        ASSERT_EQ(nfy_observerCount(), 0);
    }
    void TearDown() override
    {
        for (const auto& pair : registered)
            while (nfy_removeObserver(pair.first, pair.second)) {
            }
        registered.clear();
        EXPECT_EQ(nfy_observerCount(), 0);
    }
};

const char* const kStart = "start levelname=court nr=2 height=3.14 missing=";

} // namespace

TEST(NfyLookup, ValuesFromTheStartMessage)
{
    EXPECT_EQ(nfy_getInt(kStart, "nr"), 2);
    EXPECT_EQ(nfy_getInt(kStart, "missing"), INT_MIN); // '=' is the last byte
    EXPECT_EQ(nfy_getInt(kStart, "start"), INT_MIN);   // the first word is not searched
    EXPECT_EQ(nfy_getInt(kStart, "absent"), INT_MIN);
    EXPECT_EQ(nfy_getFloat(kStart, "height"), 3.14f);
    EXPECT_EQ(getStr(kStart, "levelname", 5), "cour");
    EXPECT_EQ(getStr(kStart, "levelname", 64), "court");
    EXPECT_EQ(getStr(kStart, "levelname", 6), "court");
    EXPECT_TRUE(nfy_beginsWith(kStart, "start"));
    EXPECT_FALSE(nfy_beginsWith(kStart, "stop"));
    EXPECT_TRUE(nfy_beginsWith(kStart, ""));
    EXPECT_FALSE(nfy_beginsWith("st", "start"));
}

TEST(NfyLookup, AbsentValues)
{
    // The exact sentinels callers compare against.
    EXPECT_EQ(nfy_getInt("pause", "nr"), INT_MIN);
    EXPECT_EQ(nfy_getInt("pause", "nr"), -2147483647 - 1);
    const float f = nfy_getFloat("pause", "x");
    EXPECT_EQ(f, -FLT_MAX);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    EXPECT_EQ(bits, 0xff7fffffu);
    EXPECT_EQ(nfy_getFloat(kStart, "missing"), -FLT_MAX);
    EXPECT_EQ(getStr("pause", "x", 16), "");
    EXPECT_EQ(getStr(kStart, "missing", 16), "");
    // A key found but with no '=' after it anywhere.
    EXPECT_EQ(nfy_getInt("msg key", "key"), INT_MIN);
    EXPECT_EQ(nfy_getFloat("msg key", "key"), -FLT_MAX);
    EXPECT_EQ(getStr("msg key", "key", 16), "");
}

TEST(NfyLookup, PlainSubstringSearch)
{
    // "uid" is found inside "opponentuid" when that comes first.
    EXPECT_EQ(nfy_getInt("MATCH opponentuid=77 uid=5", "uid"), 77);
    EXPECT_EQ(nfy_getInt("MATCH uid=5 opponentuid=77", "uid"), 5);
    EXPECT_EQ(nfy_getInt("MATCH uid=5 opponentuid=77", "opponentuid"), 77);
    // The key may also be found inside a value.
    EXPECT_EQ(getStr("x name=nr nr=4", "nr", 16), "4");
}

TEST(NfyLookup, OddValues)
{
    EXPECT_EQ(getStr("steer a= b=1", "a", 16), "");       // '=' followed by a space
    EXPECT_EQ(getStr("steer a=\nb=1", "a", 16), "");      // '=' followed by a newline
    EXPECT_EQ(getStr("steer a=xy\nb=1", "a", 16), "xy");  // a newline ends the value
    EXPECT_EQ(nfy_getInt("steer a=abc", "a"), 0);          // starts with a letter
    EXPECT_EQ(nfy_getInt("steer a=-17 b=2", "a"), -17);
    EXPECT_EQ(nfy_getInt("steer a=12.9", "a"), 12);
    EXPECT_EQ(nfy_getFloat("steer setting=-0.250000", "setting"), -0.25f);
    EXPECT_EQ(nfy_getFloat("steer setting=abc", "setting"), 0.0f);
    EXPECT_EQ(nfy_getFloat("steer setting=7", "setting"), 7.0f);
    // Keys are case-sensitive.
    EXPECT_EQ(nfy_getInt("x NR=3", "nr"), INT_MIN);
    // A message that is only a first word, or ends with a blank.
    EXPECT_EQ(nfy_getInt("nr=3", "nr"), INT_MIN);
    EXPECT_EQ(nfy_getInt("x ", "nr"), INT_MIN);
    EXPECT_EQ(nfy_getInt("", "nr"), INT_MIN);
}

TEST(NfyLookup, HostileNumbersSaturate)
{
    EXPECT_EQ(nfy_getInt("x n=2147483647", "n"), INT_MAX);
    EXPECT_EQ(nfy_getInt("x n=-2147483648", "n"), INT_MIN);
    EXPECT_EQ(nfy_getInt("x n=2147483648", "n"), INT_MAX);
    EXPECT_EQ(nfy_getInt("x n=-2147483649", "n"), INT_MIN);
    EXPECT_EQ(nfy_getInt("x n=99999999999999999999999999", "n"), INT_MAX);
    EXPECT_EQ(nfy_getInt("x n=-99999999999999999999999999", "n"), INT_MIN);

    const float big = nfy_getFloat("x f=1e39", "f");
    EXPECT_TRUE(std::isinf(big) && big > 0);
    const float small = nfy_getFloat("x f=-1e300", "f");
    EXPECT_TRUE(std::isinf(small) && small < 0);
    EXPECT_EQ(nfy_getFloat("x f=3.4028234e38", "f"), FLT_MAX);
    EXPECT_EQ(nfy_getFloat("x f=1e-50", "f"), 0.0f);
}

TEST(NfyLookup, StrTruncatesToDstlen)
{
    const char* msg = "x word=abcdefgh tail=1";
    EXPECT_EQ(getStr(msg, "word", 1), "");
    EXPECT_EQ(getStr(msg, "word", 2), "a");
    EXPECT_EQ(getStr(msg, "word", 8), "abcdefg");
    EXPECT_EQ(getStr(msg, "word", 9), "abcdefgh");
    EXPECT_EQ(getStr(msg, "word", 100), "abcdefgh");
    // dstlen 1 on an absent key still writes the terminator only.
    EXPECT_EQ(getStr(msg, "none", 1), "");
}

TEST_F(Nfy, PostCallsOnlyMatchingObserversInOrder)
{
    ASSERT_TRUE(add("start", obsA));
    ASSERT_TRUE(add("stop", obsB));
    ASSERT_TRUE(add("start", obsC));
    EXPECT_EQ(nfy_post(kStart), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{std::string("A:") + kStart, std::string("C:") + kStart}));

    calls.clear();
    EXPECT_EQ(nfy_post("stop"), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"B:stop"}));

    EXPECT_TRUE(nfy_removeObserver("start", obsA));
    EXPECT_TRUE(nfy_removeObserver("stop", obsB));
    EXPECT_TRUE(nfy_removeObserver("start", obsC));
    EXPECT_EQ(nfy_observerCount(), 0);
    EXPECT_EQ(nfy_post(kStart), 0);
}

TEST_F(Nfy, ObserverNameMustBeginWithFirstWord)
{
    ASSERT_TRUE(add("cameraControl", obsA));
    ASSERT_TRUE(add("start", obsB));
    ASSERT_TRUE(add("steer", obsC));
    struct {
        const char* msg;
        int calls;
    } cases[] = {
        {"cameraControl orbitDelta=1.0", 1},
        {"camera x=1", 1},          // first six letters
        {"c", 1},
        {"cameraControlX", 0},      // longer than the name
        {"cameraXontrol", 0},
        {"s x=1", 2},               // reaches "start" and "steer"
        {"st", 2},
        {"sta", 1},
        {"startx", 0},
        {"start\nnr=1", 1},         // a newline ends the first word
        {"Start", 0},               // case-sensitive
        {"", 0},
        {" start", 0},
        {"\nstart", 0},
        {" ", 0},
    };
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_EQ(nfy_post(c.msg), c.calls) << "message \"" << c.msg << "\"";
        EXPECT_EQ(int(calls.size()), c.calls) << "message \"" << c.msg << "\"";
    }
}

TEST_F(Nfy, ObserversGetThePostersPointer)
{
    static const char* seen = nullptr;
    ASSERT_TRUE(add("ping", [](const char* m) { seen = m; }));
    const char msg[] = "ping n=1";
    nfy_post(msg);
    EXPECT_EQ(seen, msg);
}

TEST_F(Nfy, DuplicatesAndAbsentRemovalsAreRefused)
{
    EXPECT_TRUE(add("fire", obsA));
    // Equal name text in a different buffer is still the same pair.
    char copy[] = "fire";
    EXPECT_FALSE(add(copy, obsA));
    EXPECT_FALSE(add("fire", obsA));
    EXPECT_EQ(nfy_observerCount(), 1);
    // Same function under another name, or another function: distinct pairs.
    EXPECT_TRUE(add("fir", obsA));
    EXPECT_TRUE(add("fire", obsB));
    EXPECT_EQ(nfy_observerCount(), 3);

    EXPECT_FALSE(nfy_removeObserver("fire", obsC));
    EXPECT_FALSE(nfy_removeObserver("fi", obsA));
    EXPECT_EQ(nfy_observerCount(), 3);
    EXPECT_TRUE(nfy_removeObserver(copy, obsA)); // name compared by text
    EXPECT_FALSE(nfy_removeObserver("fire", obsA));
    EXPECT_EQ(nfy_observerCount(), 2);
    // Left: ("fire", B) moved into slot 0, then ("fir", A).
    EXPECT_EQ(nfy_post("fir"), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"B:fir", "A:fir"}));
}

TEST_F(Nfy, TableHoldsSixtyFourEntries)
{
    // 64 distinct names for one function, then a 65th is refused.
    static char names[NFY_MAX_SZ + 1][8];
    for (int i = 0; i <= NFY_MAX_SZ; ++i)
        std::snprintf(names[i], sizeof names[i], "n%02d", i);
    for (int i = 0; i < NFY_MAX_SZ; ++i)
        ASSERT_TRUE(add(names[i], obsA)) << i;
    EXPECT_EQ(nfy_observerCount(), NFY_MAX_SZ);
    EXPECT_FALSE(add(names[NFY_MAX_SZ], obsA));
    EXPECT_FALSE(add("n00", obsA)); // duplicate of a full table: still false
    EXPECT_EQ(nfy_observerCount(), NFY_MAX_SZ);
    EXPECT_EQ(nfy_post("n64"), 0);
    EXPECT_EQ(nfy_post("n63"), 1);
    EXPECT_EQ(nfy_post("n"), NFY_MAX_SZ);

    // After one removal there is room again.
    EXPECT_TRUE(nfy_removeObserver("n10", obsA));
    EXPECT_TRUE(add(names[NFY_MAX_SZ], obsA));
    EXPECT_EQ(nfy_post("n64"), 1);
}

TEST_F(Nfy, RemovalMovesLastEntryIntoTheSlot)
{
    ASSERT_TRUE(add("go", obsA));
    ASSERT_TRUE(add("go", obsB));
    ASSERT_TRUE(add("go", obsC));
    ASSERT_TRUE(nfy_removeObserver("go", obsA));
    EXPECT_EQ(nfy_post("go"), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"C:go", "B:go"}));

    // Removing the last entry changes nothing else's order.
    calls.clear();
    ASSERT_TRUE(add("go", obsA));
    ASSERT_TRUE(nfy_removeObserver("go", obsA));
    nfy_post("go");
    EXPECT_EQ(calls, (std::vector<std::string>{"C:go", "B:go"}));
}

namespace {

int outerSeenInner = -1;

void innerObs(const char* msg) { record("inner", msg); }
void outerObs(const char* msg)
{
    record("outer", msg);
    outerSeenInner = nfy_post("inner k=1");
    record("outer-after", msg);
}

} // namespace

TEST_F(Nfy, NestedPostFinishesBeforeOuterContinues)
{
    ASSERT_TRUE(add("outer", outerObs));
    ASSERT_TRUE(add("inner", innerObs));
    ASSERT_TRUE(add("outer", obsB));
    EXPECT_EQ(nfy_post("outer"), 2); // the nested call is not counted by the outer post
    EXPECT_EQ(outerSeenInner, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer:outer", "inner:inner k=1", "outer-after:outer", "B:outer"}));
}

namespace {

void adder(const char* msg)
{
    record("adder", msg);
    add("ev", obsC);
}

void selfRemover(const char* msg)
{
    record("self", msg);
    nfy_removeObserver("ev", selfRemover);
}

} // namespace

TEST_F(Nfy, ObserverAddedDuringDispatchIsReached)
{
    ASSERT_TRUE(add("ev", adder));
    ASSERT_TRUE(add("ev", obsA));
    EXPECT_EQ(nfy_post("ev"), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"adder:ev", "A:ev", "C:ev"}));
    EXPECT_EQ(nfy_observerCount(), 3);
    // The second post's re-registration is refused, so C is called once.
    calls.clear();
    EXPECT_EQ(nfy_post("ev"), 3);
    EXPECT_EQ(nfy_observerCount(), 3);
}

TEST_F(Nfy, ObserverRemovedDuringDispatch)
{
    // The removal moves the last entry (C) into slot 0, already passed: C is
    // skipped this time, and the count shrinks so nothing is called twice or
    // past the end.
    ASSERT_TRUE(add("ev", selfRemover));
    ASSERT_TRUE(add("ev", obsB));
    ASSERT_TRUE(add("ev", obsC));
    EXPECT_EQ(nfy_post("ev"), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"self:ev", "B:ev"}));
    EXPECT_EQ(nfy_observerCount(), 2);

    calls.clear();
    EXPECT_EQ(nfy_post("ev"), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"C:ev", "B:ev"}));
}

TEST_F(Nfy, ObserverRemovedAsLastEntryDuringDispatch)
{
    ASSERT_TRUE(add("ev", obsA));
    ASSERT_TRUE(add("ev", selfRemover));
    EXPECT_EQ(nfy_post("ev"), 2);
    EXPECT_EQ(nfy_observerCount(), 1);
    calls.clear();
    EXPECT_EQ(nfy_post("ev"), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:ev"}));
}
