// The online match: the lobby screen, pairing, three rounds against a peer
// with state exchange, and the claim of each won round.
//
// For now the lobby cannot be reached (the transport opens no socket), so
// these handlers only keep the match state consistent.
#include "PI/ctl.h"

#include "Base/kv.h"
#include "Base/netw.h"

bool ctl_matchActive = false;
int ctl_round = -1;
int ctl_slot = 0;
int ctl_protocol = 0;
int ctl_opponentUid = 0;
char ctl_opponentTag[11];
char ctl_playerAddr[32], ctl_opponentAddr[32];
char ctl_ownCountry[3] = "zz", ctl_opponentCountry[3] = "zz";
float ctl_ownFlagCell[2], ctl_opponentFlagCell[2];
int ctl_opponentRank = 0;
bool ctl_stateReceived = false;
bool ctl_peerReady = false;
float ctl_sendAccum = 0.0f;
float ctl_datagramTimer = 0.0f;
char ctl_scoresText[1500];

void ctl_onNetworkMatch(const char*) {}
void ctl_showLobbyStatus() {}
void ctl_onLeaveLobby(const char*) {}
void ctl_onDatagram(const char*) {}

void ctl_setUid(int uid)
{
    netw_uid = uid;
    kv_set_int("uid", uid);
}

void ctl_onMatch(const char*) {}
void ctl_nextRound()
{
    ctl_matchActive = false;
    ctl_showMenu();
}
bool ctl_receiveState(const void*, int, int) { return false; }
bool ctl_applyPeerState(const void*, int) { return true; }
void ctl_claimWin() {}
void ctl_drawLobby() {}
void ctl_sendStateAndTimeout(float dt) { ctl_sendAccum += dt; }
