#include "Base/netw.h"

int netw_uid = 0;

bool netw_init(const char*, int) { return false; }
bool netw_exit() { return true; }
int netw_dequeue_datagrams() { return 0; }
int netw_current_datagram(const char** data)
{
    *data = "";
    return 0;
}
int netw_send_to_peer(const void*, int) { return -1; }
int netw_send_to_lobby(const void*, int) { return -1; }
int netw_pairme(const char*) { return -1; }
int netw_pairstop() { return -1; }
void netw_enqueue_datagram(const char*, int) {}
