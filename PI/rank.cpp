#include "PI/rank.h"

#include "Base/nfy.h"

void rank_init()
{
    nfy_addObserver("endGame", rank_onEndGame);
    nfy_addObserver("unlockRank", rank_onUnlockRank);
}
void rank_onEndGame(const char*) {}
void rank_onUnlockRank(const char*) {}
void rank_update() {}
const char* rank_name() { return "PRIVATE"; }
