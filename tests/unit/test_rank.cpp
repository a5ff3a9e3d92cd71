// Ranks and statistics on real key files, each test in a fresh temporary
// data directory: the unlock messages in their order, the rules of each
// rank, what is written, and start-ups from damaged files.
#include "support/testutil.h"
#include "Base/kv.h"
#include "Base/nfy.h"
#include "Base/text.h"
#include "PI/menu.h"
#include "PI/rank.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every unlockRank message posted on the bus is appended here by record, so a case can compare the
// exact messages and their order; SetUp and start clear it.
std::vector<std::string> unlocks;
void record(const char* msg) { unlocks.push_back(msg); }

// The four values the rank code keeps, each in a file named with a leading dot inside the data
// directory, as contents and store build the path.
const char* const kKeys[] = {"numwin", "numply", "streak", "rankNr"};

class Rank : public ::testing::Test {
protected:
    // A new temporary directory for each case, so no case sees files written by another.
    TempDir tmp{"gh_rank"};
    const char* dir = tmp.path();

    void SetUp() override
    {
        // Stops the case if the temporary directory has no path, before kv_init is pointed at it.
        ASSERT_NE(dir[0], 0);
        kv_init(dir);
        // Like the controller: listening before the ranks start.
        nfy_addObserver("unlockRank", record);
        // Drops messages left from an earlier case, since the vector outlives each fixture.
        unlocks.clear();
    }
    // The bus and the data directory as the case found them.
    void TearDown() override
    {
        // Removing the rank handlers as well keeps the next case from receiving end-game and
        // unlock messages through handlers left over from this one.
        nfy_removeObserver("unlockRank", record);
        nfy_removeObserver("endGame", rank_onEndGame);
        nfy_removeObserver("unlockRank", rank_onUnlockRank);
        // Detaches the key store from the directory before the fixture removes it.
        kv_init(nullptr);
    }


    // Reads the key's file byte for byte, with no trimming, so a stray newline would fail the
    // comparisons.
    std::string contents(const std::string& key) const
    {
        std::ifstream f(std::string(dir) + "/." + key, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    // Replaces the key's file with exactly this text and no newline, which is how the cases fake
    // earlier runs and damaged files before rank_init.
    void store(const std::string& key, const std::string& text) const
    {
        std::ofstream(std::string(dir) + "/." + key, std::ios::binary) << text;
    }

    // Starts the ranks and forgets what the start-up posted.
    static void start()
    {
        rank_init();
        unlocks.clear();
    }

    // Level -1 is the online game, and a shotdist of -1 is a win without a hit; forfeit is always
    // 0.
    static void endGame(int level, bool win, float shotdist = -1.0f)
    {
        char msg[96];
        std::snprintf(msg, sizeof msg, "endGame win=%d forfeit=0 level=%d shotdist=%f", win ? 1 : 0, level, shotdist);
        nfy_post(msg);
    }

    // The three streak ranks' progress as rank_init and every game post it, with percentages as
    // text. The targets are 5, 25 and 50 wins in a row and the values are not capped at 100: a
    // streak of 10 gives 200, 40 and 20.
    static std::vector<std::string> streakMessages(const char* rank5, const char* rank6, const char* rank7)
    {
        return {std::string("unlockRank nr=5 name=rank_maj complete=") + rank5,
                std::string("unlockRank nr=6 name=rank_col complete=") + rank6,
                std::string("unlockRank nr=7 name=rank_gen complete=") + rank7};
    }

    // The score text as the menu shows it above the online entry's picture.
    static std::string scoreLabel()
    {
        // Selecting -1 shows the online entry; the previous selection is restored so later menu
        // calls are unaffected.
        const int kept = menu_selected;
        menu_selected = -1;
        float pos[2];
        const char* align = nullptr;
        const std::string text = menu_label(pos, &align);
        menu_selected = kept;
        return text;
    }

    // The online entry's fourth console line: the rank line.
    static std::string rankLine()
    {
        const int kept = menu_selected;
        menu_selected = -1;
        menu_showDescription();
        menu_selected = kept;
        // tty_row(3) is the fourth row, copied at full width; trailing spaces are then cut, and an
        // all-blank row becomes empty because npos plus one is 0.
        std::string row(tty_row(3), TTY_COLS);
        row.erase(row.find_last_not_of(' ') + 1);
        return row;
    }
};

TEST_F(Rank, FirstRunAnnouncesAPrivateAndWritesZeros)
{
    rank_init();
    // A first run announces rank 0 as complete, followed by the three streak messages at zero.
    std::vector<std::string> expected = {"unlockRank nr=0 name=rank_pvt complete=100.000000"};
    for (const std::string& m : streakMessages("0.000000", "0.000000", "0.000000"))
        expected.push_back(m);
    EXPECT_EQ(unlocks, expected);
    for (const char* key : kKeys)
        EXPECT_EQ(contents(key), "0") << key;
    EXPECT_STREQ(rank_name(), "PRIVATE");
    // Zero takes the plural; the online test shows the singular for one.
    EXPECT_EQ(scoreLabel(), "0 WINS  0 LOSSES");
    EXPECT_EQ(rankLine(), "YOUR CURRENT RANK IS PRIVATE");
}

TEST_F(Rank, LevelWinsUnlockTheirRanksOnce)
{
    struct Case {
        int level;
        int rank;
        const char* unlock; // the fixed message before the streak ones, if any
    };
    // Levels 0, 1, 3 and 4 unlock a rank, with 3 and 4 both unlocking rank 3; the others unlock
    // nothing. Level unlocks print complete as "100.0", unlike the "100.000000" of start-up.
    const Case cases[] = {
        {0, 1, "unlockRank nr=1 name=rank_cpl complete=100.0"},
        {1, 2, "unlockRank nr=2 name=rank_sgt complete=100.0"},
        {2, 0, nullptr},
        {3, 3, "unlockRank nr=3 name=rank_lt complete=100.0"},
        {4, 3, "unlockRank nr=3 name=rank_lt complete=100.0"},
        {5, 0, nullptr},
        {6, 0, nullptr},
        {7, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Resetting the stored rank to 0 for every case keeps one level's unlock from hiding the
        // next.
        store("rankNr", "0");
        start();
        endGame(c.level, true);
        std::vector<std::string> expected;
        if (c.unlock)
            expected.push_back(c.unlock);
        for (const std::string& m : streakMessages("0.000000", "0.000000", "0.000000"))
            expected.push_back(m);
        EXPECT_EQ(unlocks, expected) << "level " << c.level;
        EXPECT_EQ(rank_current(), c.rank) << "level " << c.level;
        EXPECT_EQ(contents("rankNr"), std::to_string(c.rank)) << "level " << c.level;
        // Levels are no online games.
        EXPECT_EQ(contents("numply"), "0") << "level " << c.level;
    }

    // A loss earns nothing, and winning level 0 twice leaves rank 1 with no error.
    store("rankNr", "0");
    start();
    endGame(0, false);
    EXPECT_EQ(rank_current(), 0) << "a lost level earns nothing";
    endGame(0, true);
    endGame(0, true);
    EXPECT_EQ(rank_current(), 1) << "winning the bridge again";

    // With rank 5 stored, level 3's rank 3 does not lower it.
    store("rankNr", "5");
    start();
    endGame(3, true);
    EXPECT_EQ(rank_current(), 5) << "ranks never go down";
    EXPECT_STREQ(rank_name(), "MAJOR");
}

TEST_F(Rank, OnlineGamesCountAndStreaksUnlock)
{
    start();
    endGame(-1, true, -1.0f); // a win without a hit: no captain
    EXPECT_EQ(unlocks, streakMessages("20.000000", "4.000000", "2.000000"));
    EXPECT_EQ(rank_current(), 0);
    EXPECT_EQ(scoreLabel(), "1 WIN  0 LOSSES");

    unlocks.clear();
    // A positive shot distance on an online win unlocks captain, rank 4.
    endGame(-1, true, 12.5f); // destroyed by a shot
    ASSERT_FALSE(unlocks.empty());
    EXPECT_EQ(unlocks[0], "unlockRank nr=4 name=rank_cap complete=100.0");
    EXPECT_EQ(rank_current(), 4);

    // A loss sets the streak back to 0 and keeps the rank.
    endGame(-1, false);
    EXPECT_EQ(rank_streak(), 0);
    EXPECT_EQ(rank_current(), 4) << "a loss keeps the rank";
    EXPECT_EQ(scoreLabel(), "2 WINS  1 LOSS");
    EXPECT_EQ(rankLine(), "YOUR CURRENT RANK IS CAPTAIN");

    // After the loss the streak is 4, one short of major.
    for (int i = 1; i <= 4; ++i)
        endGame(-1, true);
    EXPECT_EQ(rank_current(), 4) << "four in a row";
    unlocks.clear();
    endGame(-1, true); // the fifth
    EXPECT_EQ(unlocks, streakMessages("100.000000", "20.000000", "10.000000"));
    EXPECT_EQ(rank_current(), 5);

    for (int i = 6; i <= 9; ++i)
        endGame(-1, true);
    unlocks.clear();
    endGame(-1, true); // the tenth
    EXPECT_EQ(unlocks, streakMessages("200.000000", "40.000000", "20.000000"));
    EXPECT_EQ(rank_current(), 5);
    // 2 wins, 1 loss, 4 wins, 1, 4 and 1 more make 13 games, 12 of them won.
    EXPECT_EQ(rank_gamesPlayed(), 13);
    EXPECT_EQ(rank_gamesWon(), 12);

    // Other levels than the online one do not touch the streak.
    endGame(2, false);
    // The level 2 loss leaves the streak of 10 untouched.
    EXPECT_EQ(rank_streak(), 10);
}

TEST_F(Rank, StatisticsAreWrittenAfterEveryGameAndReadAtStartUp)
{
    start();
    endGame(-1, true);
    endGame(-1, true);
    endGame(-1, false);
    endGame(-1, true);
    // The files hold the values after each game: 3 of 4 won, the last one a win, so streak 1.
    EXPECT_EQ(contents("numwin"), "3");
    EXPECT_EQ(contents("numply"), "4");
    EXPECT_EQ(contents("streak"), "1");
    EXPECT_EQ(contents("rankNr"), "0");

    // A later run starts from the files.
    store("numwin", "30");
    store("numply", "41");
    store("streak", "24");
    store("rankNr", "4");
    unlocks.clear();
    rank_init();
    // The stored rank's announcement, then the three streak messages.
    ASSERT_EQ(unlocks.size(), 4u);
    EXPECT_EQ(unlocks[0], "unlockRank nr=4 name=rank_cap complete=100.000000");
    // The stored rank 4 is announced first; the streak of 24 then raises it to major at start-up,
    // still one short of the colonel's 25.
    EXPECT_EQ(rank_current(), 5) << "24 in a row is past the major's 5";
    // Losses are games minus wins: 41 - 30 = 11.
    EXPECT_EQ(scoreLabel(), "30 WINS  11 LOSSES");
    unlocks.clear();
    endGame(-1, true); // the 25th
    // A streak of 25 gives 25/5, 25/25 and 25/50 as 500, 100 and 50 percent.
    EXPECT_EQ(unlocks, streakMessages("500.000000", "100.000000", "50.000000"));
    EXPECT_EQ(rank_current(), 6);
    EXPECT_EQ(contents("rankNr"), "6");
    EXPECT_EQ(rankLine(), "YOUR CURRENT RANK IS COLONEL");

    // More wins than games: both start again, the streak and rank stay.
    store("numwin", "7");
    store("numply", "6");
    store("streak", "3");
    store("rankNr", "2");
    rank_init();
    // 7 wins in 6 games cannot be, so both counts restart at 0 and are written back.
    EXPECT_EQ(rank_gamesWon(), 0);
    EXPECT_EQ(rank_gamesPlayed(), 0);
    EXPECT_EQ(rank_streak(), 3);
    EXPECT_EQ(rank_current(), 2);
    EXPECT_EQ(contents("numwin"), "0");
    EXPECT_EQ(contents("numply"), "0");
}

TEST_F(Rank, DamagedFilesAreBroughtIntoRange)
{
    // Twenty digits, past any 64-bit integer.
    const std::string huge = "99999999999999999999";
    struct Case {
        const char* what;
        std::string numwin, numply, streak, rankNr;
        int announced;                      // the stored rank, brought into range
        int won, played, streakAfter, rank; // after loading (streaks raise the rank)
    };
    // A rank above 7 becomes 7 and a negative or non-numeric one 0. An oversized streak is held at
    // RANK_MAX_COUNT and raises the rank to 7. Negative wins become 0 while a valid game count
    // stays.
    const Case cases[] = {
        {"rank above general", "0", "0", "0", "9", 7, 0, 0, 0, 7},
        {"negative rank", "0", "0", "0", "-3", 0, 0, 0, 0, 0},
        {"rank as text", "0", "0", "0", "general", 0, 0, 0, 0, 0},
        {"huge rank", "0", "0", "0", huge, 7, 0, 0, 0, 7},
        {"negative streak", "0", "0", "-5", "1", 1, 0, 0, 0, 1},
        {"huge streak", "0", "0", huge, "0", 0, 0, 0, RANK_MAX_COUNT, 7},
        {"huge counts", huge, huge, "2147483647", "3", 3, RANK_MAX_COUNT, RANK_MAX_COUNT, RANK_MAX_COUNT, 7},
        {"negative wins", "-4", "6", "0", "0", 0, 0, 6, 0, 0},
        {"negative games", "0", "-6", "0", "0", 0, 0, 0, 0, 0},
        {"empty files", "", "", "", "", 0, 0, 0, 0, 0},
        {"text everywhere", "x", "y", "z", "w", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        store("numwin", c.numwin);
        store("numply", c.numply);
        store("streak", c.streak);
        store("rankNr", c.rankNr);
        rank_init();
        ASSERT_EQ(unlocks.size(), 4u) << c.what;
        // The nr field of the first message is the stored rank after repair.
        EXPECT_EQ(nfy_getInt(unlocks[0].c_str(), "nr"), c.announced) << c.what << ": " << unlocks[0];
        EXPECT_EQ(rank_gamesWon(), c.won) << c.what;
        EXPECT_EQ(rank_gamesPlayed(), c.played) << c.what;
        EXPECT_EQ(rank_streak(), c.streakAfter) << c.what;
        EXPECT_EQ(rank_current(), c.rank) << c.what;
        EXPECT_STRNE(rank_name(), "UNRANKED") << c.what;
        // The repaired values are what is written back.
        EXPECT_EQ(contents("rankNr"), std::to_string(c.rank)) << c.what;
        EXPECT_EQ(contents("streak"), std::to_string(c.streakAfter)) << c.what;

        // A game on top: the counts stay within their cap, nothing wraps.
        unlocks.clear();
        // Playing on top of capped counts checks that the increments stop at the cap instead of
        // wrapping.
        endGame(-1, true);
        EXPECT_GE(rank_gamesPlayed(), rank_gamesWon()) << c.what;
        EXPECT_LE(rank_gamesPlayed(), RANK_MAX_COUNT) << c.what;
        EXPECT_GE(rank_streak(), 1) << c.what;
        for (const std::string& m : unlocks) {
            const float complete = nfy_getFloat(m.c_str(), "complete");
            // Even a capped streak must give finite, non-negative progress.
            EXPECT_TRUE(std::isfinite(complete) && complete >= 0.0f) << c.what << ": " << m;
        }
        unlocks.clear();
    }
}

TEST_F(Rank, UnlocksOutsideTheTableAreIgnored)
{
    start();
    // An nr outside the table, a huge nr, complete at 99.8, a missing complete and a missing nr
    // each leave the rank at 0.
    for (const char* msg : {"unlockRank nr=8 name=rank_x complete=100.0", "unlockRank nr=2147483647 complete=100.0",
                            "unlockRank nr=3 name=rank_lt complete=99.8", "unlockRank nr=3 name=rank_lt",
                            "unlockRank complete=100.0"}) {
        nfy_post(msg);
        EXPECT_EQ(rank_current(), 0) << msg;
    }
    // 99.9 is accepted where 99.8 was not, so the check allows a little below 100.
    nfy_post("unlockRank nr=3 name=rank_lt complete=99.9");
    EXPECT_EQ(rank_current(), 3);
    EXPECT_STREQ(rank_name(), "LIEUTENANT");
}

} // namespace
