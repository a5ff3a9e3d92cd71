/*
 * Keeps the player's rank and online counts in file state, loads them from the key-value store,
 * and turns game results into "unlockRank" messages. rank_init and rank_onEndGame post unlocks and
 * then call rank_update, which posts streak progress, refreshes the menu text and saves
 * everything. rank_onUnlockRank is the only place the rank rises.
 */
#include "PI/rank.h"

#include "Base/kv.h"
#include "Base/nfy.h"
#include "PI/menu.h"

#include <cstdio>

namespace {

constexpr int RANKS = 8;

const char* const titles[RANKS] = {
    "PRIVATE", "CORPORAL", "SARGEANT", "LIEUTENANT", "CAPTAIN", "MAJOR", "COLONEL", "GENERAL",
};
const char* const messageNames[RANKS] = {
    "rank_pvt", "rank_cpl", "rank_sgt", "rank_lt", "rank_cap", "rank_maj", "rank_col", "rank_gen",
};

int rank = 0;
int gamesWon = 0;
int gamesPlayed = 0;
int streak = 0;

// A stored count brought into 0..RANK_MAX_COUNT.
int loadCount(const char* key)
{
    const int v = kv_get_int(key);
    return v < 0 ? 0 : v > RANK_MAX_COUNT ? RANK_MAX_COUNT : v;
}

// Saturating increment: a count already at RANK_MAX_COUNT stays there, so counters never wrap.
void bump(int& count)
{
    if (count < RANK_MAX_COUNT)
        ++count;
}

// The fixed unlock of a level win or an online hit.
void postUnlock(int nr)
{
    char msg[80];
    std::snprintf(msg, sizeof msg, "unlockRank nr=%d name=%s complete=100.0", nr, messageNames[nr]);
    nfy_post(msg);
}

void postProgress(int nr, float complete)
{
    char msg[80];
    std::snprintf(msg, sizeof msg, "unlockRank nr=%d name=%s complete=%f", nr, messageNames[nr], complete);
    nfy_post(msg);
}

void refreshScoreText() { menu_setScoreText(gamesWon, gamesPlayed - gamesWon, rank_name()); }

} // namespace

void rank_init()
{
    nfy_addObserver("endGame", rank_onEndGame);
    nfy_addObserver("unlockRank", rank_onUnlockRank);

    gamesWon = loadCount("numwin");
    gamesPlayed = loadCount("numply");
    streak = loadCount("streak");
    rank = kv_get_int("rankNr");
    // A stored 12 becomes 7 and -3 becomes 0, so titles and messageNames are never indexed out of
    // range.
    rank = rank < 0 ? 0 : rank >= RANKS ? RANKS - 1 : rank;
    // Wins above games played are inconsistent, so both restart from 0; the streak is kept.
    if (gamesWon > gamesPlayed)
        gamesWon = gamesPlayed = 0;

    char msg[80];
    std::snprintf(msg, sizeof msg, "unlockRank nr=%d name=%s complete=%f", rank, messageNames[rank], 100.0);
    nfy_post(msg);
    rank_update();
}

void rank_onEndGame(const char* msg)
{
    const int level = nfy_getInt(msg, "level");
    const bool won = nfy_getInt(msg, "win") != 0;
    const float shotdist = nfy_getFloat(msg, "shotdist");

    // Level wins unlock fixed ranks: level 0 gives 1, level 1 gives 2, level 3 or 4 gives 3; a win
    // on level 2 or any other level unlocks nothing.
    if (won) {
        switch (level) {
        case 0:
            postUnlock(1);
            break;
        case 1:
            postUnlock(2);
            break;
        case 3:
        case 4:
            postUnlock(3);
            break;
        default:
            break;
        }
    }
    // Only level -1 updates the counts: a win raises wins and the streak, a loss clears the
    // streak, and a win with a positive shotdist also unlocks rank 4.
    if (level == -1) {
        bump(gamesPlayed);
        if (won) {
            bump(gamesWon);
            bump(streak);
            if (shotdist > 0.0f)
                postUnlock(4);
        } else {
            streak = 0;
        }
    }
    rank_update();
}

void rank_onUnlockRank(const char* msg)
{
    const int nr = nfy_getInt(msg, "nr");
    const float complete = nfy_getFloat(msg, "complete");
    // A negative nr, an nr at or below the current rank, or progress under 99.9 changes nothing,
    // so the rank only rises.
    if (complete >= 99.9f && nr > rank && nr < RANKS)
        rank = nr;
    refreshScoreText();
}

void rank_update()
{
    // At most RANK_MAX_COUNT x 100: no overflow.
    const float p = float(streak * 100);
    // The three percentages are streak x 20, x 4 and x 2: a streak of 5 gives 100 for rank 5, 20
    // for rank 6 and 10 for rank 7.
    postProgress(5, p / 5.0f);
    postProgress(6, p / 25.0f);
    postProgress(7, p / 50.0f);
    refreshScoreText();
    kv_set_int("numwin", gamesWon);
    kv_set_int("numply", gamesPlayed);
    kv_set_int("streak", streak);
    kv_set_int("rankNr", rank);
}

const char* rank_name() { return rank >= 0 && rank < RANKS ? titles[rank] : "UNRANKED"; }

int rank_current() { return rank; }
int rank_gamesWon() { return gamesWon; }
int rank_gamesPlayed() { return gamesPlayed; }
int rank_streak() { return streak; }
