// UDP transport to the lobby server and the matched peer.
//
// One IPv4 UDP socket carries everything: the lobby's short texts and the
// state datagrams exchanged directly with the peer. The main thread polls it
// once per frame without waiting (zero-timeout select) and takes everything
// that waits, up to NETW_RECV_MAX datagrams a frame. What arrives is sorted
// by its leading bytes and by its sender: lobby texts are accepted from the
// lobby's address and port only, peer datagrams from the address a MATCH
// named only; anything else is dropped. A MATCH opens the path to the peer
// at once with two PUNCH datagrams 100 ms apart; while the controller holds
// the peer (whenever it is not waiting in the lobby), a MATCH is only
// queued, for the controller to refuse. Accepted datagrams
// wait in a fixed ring and are handed out as "datagram sz=<len>" messages on
// the bus; the observer reads the bytes with netw_current_datagram during
// its call.
//
// Main thread only. Observers of "datagram" may send and may read the
// current datagram; the queue is locked while they run, so taking
// datagrams from inside one does nothing and queueing one drops it.
#pragma once

#define NETW_QUEUE_SZ 16   // ring slots; at most NETW_QUEUE_SZ-1 datagrams wait
#define NETW_DGRAM_SZ 1500 // longest datagram kept; longer ones are cut
#define NETW_RECV_MAX 512  // datagrams received per frame at most

// The player's lobby user id (0 until the lobby assigns one).
extern int netw_uid;

// Opens a fresh socket (closing one still open) and sets the lobby address
// from host and port. False when online play is not possible.
bool netw_init(const char* host, int port);
// Closes the socket and drops the queued datagrams; true on a clean close.
bool netw_exit();
// Whether a socket is open.
bool netw_isOpen();
// While held, the peer stays the one the last MATCH named: a later MATCH is
// queued unpunched, naming no new peer. netw_init and netw_exit release it.
void netw_holdPeer(bool hold);
// Polls the socket, then posts one "datagram sz=%d" message per queued
// datagram, in arrival order; returns how many.
int netw_dequeue_datagrams();
// During a "datagram" observer: the datagram's bytes (NUL-terminated) and
// length. Outside one: "" and 0.
int netw_current_datagram(const char** data);
// Bytes sent, or -1 (also when no peer is known or there is no socket).
int netw_send_to_peer(const void* data, int len);
int netw_send_to_lobby(const void* data, int len);
// "PAIRME uid=%d tag=%s pc=1 osc=xwin" to the lobby.
int netw_pairme(const char* tag);
// "PAIRSTOP uid=%d" to the lobby.
int netw_pairstop();
// Queues len bytes (cut to NETW_DGRAM_SZ) for the next netw_dequeue_datagrams.
// Dropped when the ring is full, when len is negative or when no transport
// is open.
void netw_enqueue_datagram(const char* data, int len);
