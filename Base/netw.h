// UDP transport to the lobby server and the matched peer.
//
// For now there is no socket: online play reports itself impossible and
// nothing is sent or received.
#pragma once

// The player's lobby user id (0 until the lobby assigns one).
extern int netw_uid;

bool netw_init(const char* host, int port);
bool netw_exit();
// Posts one "datagram sz=%d" message per queued datagram; returns how many.
int netw_dequeue_datagrams();
// During a "datagram" observer: the datagram's bytes (NUL-terminated) and length.
int netw_current_datagram(const char** data);
int netw_send_to_peer(const void* data, int len);
int netw_send_to_lobby(const void* data, int len);
int netw_pairme(const char* tag);
int netw_pairstop();
void netw_enqueue_datagram(const char* data, int len);
