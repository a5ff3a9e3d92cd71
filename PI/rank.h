// Ranks and statistics: the player's military rank and online record,
// persisted in the key-value store. Main thread only.
//
// For now only the observers are registered; every player is a private.
#pragma once

void rank_init();
void rank_onEndGame(const char* msg);
void rank_onUnlockRank(const char* msg);
void rank_update();
// The current title; "UNRANKED" outside ranks 0 to 7.
const char* rank_name();
