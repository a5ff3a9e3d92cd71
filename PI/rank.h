// Ranks and statistics: the player's military rank (0 private to 7 general)
// and online record, kept in the key-value store under "numwin", "numply",
// "streak" and "rankNr" and written after every game. Main thread only.
//
// Ranks 1 to 3 come from winning levels 0, 1 and 3 or 4; rank 4 from an
// online win by a hit; ranks 5, 6 and 7 from streaks of 5, 25 and 50 online
// wins. Every unlock, and after every game the progress towards the three
// streak ranks, is an "unlockRank nr=%d name=%s complete=%f" message; this
// module listens to it too and raises the rank when complete reaches 99.9.
// Ranks never go down.
//
// Damaged files are repaired on loading: a rank outside 0 to 7 is clamped
// into it, negative counts read as 0, and every count is capped at
// RANK_MAX_COUNT (and then stops growing), so no sum overflows; wins above
// games played reset both to 0. An "unlockRank" naming a rank outside 1 to
// 7 is ignored.
#pragma once

constexpr int RANK_MAX_COUNT = 10000000;

// Registers the "endGame" and "unlockRank" observers, loads the state,
// announces the stored rank and runs rank_update. Once per run, after the
// controller's and the menu's observers.
void rank_init();
void rank_onEndGame(const char* msg);
void rank_onUnlockRank(const char* msg);
// Posts the three streak messages, refreshes the menu's score text and
// saves the state.
void rank_update();
// The current title; "UNRANKED" outside ranks 0 to 7.
const char* rank_name();

// The state as loaded and changed (for tests and diagnostics).
int rank_current();
int rank_gamesWon();
int rank_gamesPlayed();
int rank_streak();
