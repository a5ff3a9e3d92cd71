// The peer state record: what one online game tells the other about its own
// vehicle, about ten times a second and at once after a shot. Each game
// drives its own vehicle and shows the other's as a copy fed from these
// records; the shooter decides hits and says so in the flags.
//
// Layout (netstate_t), every multi-byte field little-endian, float32 an IEEE
// single, int8/int16 two's complement:
//   offset size type      field
//      0   12  float32 x3 aim x, y, z: the turret's wanted aim (world frame)
//     12    1  int8       throttle: accel x 127, truncated toward zero
//     13    1  int8       steering: steer x 127, truncated toward zero
//     14    1  uint8      flags: 0x01 state received (set by the controller),
//                         0x02 the sender forfeits, 0x04 the sender's turret
//                         fired since its last record, 0x08 the receiver's
//                         vehicle is destroyed in the sender's world;
//                         0x10..0x80 zero
//     15    1  int8       the sender's rank (set by the controller)
//     16  180  9 poses    pose of part k at 16 + 20 k
//    196  216  9 vels     long form only: velocity of part k at 196 + 24 k
// The short form is the first 196 bytes, the long form all 412.
// A pose (20 bytes): position x, y, z (float32 x3), then the orientation as
// a unit quaternion stored x, y, z, w (int16 x4), each component
// round(32767 x c), halves away from zero.
// A velocity (24 bytes): linear x, y, z, then angular x, y, z (float32 x6),
// world frame.
// Parts: k = 0..5 wheels 0..5, 6 the barrel, 7 the turret, 8 the vehicle's
// own body (hull).
//
// Fields are written and read one by one through the helpers below; the
// record is a plain byte buffer, never a mirror of an in-memory struct.
//
// A received record comes from the network and is checked before any of it
// reaches the physics:
// - only lengths 196 and 412 are records (netstate_apply);
// - the nine poses are taken all or none: a position that is not finite or
//   lies beyond NETSTATE_MAX_COORD, or a quaternion of length 0, in any of
//   them leaves every part where the local simulation has it (no blend);
// - the nine velocities likewise, all or none: a component that is not
//   finite or lies beyond NETSTATE_MAX_SPEED leaves every part moving as the
//   local simulation has it; velocities are only taken together with poses;
// - while the local copy of the peer's vehicle is whole (not destroyed),
//   its parts must hold together: the poses are refused when a part lies
//   more than NETSTATE_MAX_SPREAD from the received body (a whole vehicle's
//   parts stay within 0.8 m of it), the velocities when the body moves
//   faster than NETSTATE_MAX_DRIFT, a part more than NETSTATE_MAX_SLIP
//   faster or slower than the body, or a part spins faster than
//   NETSTATE_MAX_SPIN: joints torn or driven apart make the physics run
//   away to infinities within seconds. A destroyed copy's free parts
//   may be anywhere and move any way within the bounds;
// - an aim that is not finite, has a component beyond NETSTATE_MAX_AIM or
//   no horizontal direction leaves the last aim; any other aim is taken
//   unchanged, unit or not;
// - a throttle or steering byte of -128 counts as -127 (values stay -1..1);
// - flags 0x10..0x80 are ignored; the flags and the controls are used even
//   when poses, velocities or aim were refused.
// Main thread only.
#pragma once

#include <cstdint>

class DynamicWorldObj;

#define NETSTATE_SHORT_SIZE 196
#define NETSTATE_LONG_SIZE 412
#define NETSTATE_PARTS 9

// Byte offsets of the fields.
#define NETSTATE_AIM 0
#define NETSTATE_THROTTLE 12
#define NETSTATE_STEERING 13
#define NETSTATE_FLAGS 14
#define NETSTATE_RANK 15
#define NETSTATE_POSES 16
#define NETSTATE_POSE_SIZE 20
#define NETSTATE_VELOCITIES 196
#define NETSTATE_VELOCITY_SIZE 24

// Bits of the flags byte.
#define NETSTATE_RECEIVED 0x01
#define NETSTATE_FORFEIT 0x02
#define NETSTATE_FIRED 0x04
#define NETSTATE_DESTROYED 0x08

// The largest magnitude a received coordinate, speed (linear or angular
// component) or aim component may have. Far beyond anything a game sends
// (the arenas are some 60 m across), close enough that no sum or product
// the physics and the controllers form overflows.
#define NETSTATE_MAX_COORD 1.0e5f
#define NETSTATE_MAX_SPEED 1.0e4f
#define NETSTATE_MAX_AIM 1.0e3f
// What a whole vehicle may do in a received record: its parts lie at most
// this far from its body (metres), the body moves at most this fast and the
// parts at most this much faster or slower than the body (metres per
// second; a vehicle drives at some 3 m/s), and they spin at most this fast
// (radians per second; the world itself limits every body to 62.8).
#define NETSTATE_MAX_SPREAD 1.2f
#define NETSTATE_MAX_DRIFT 50.0f
#define NETSTATE_MAX_SLIP 20.0f
#define NETSTATE_MAX_SPIN 63.0f

struct netstate_t {
    uint8_t bytes[NETSTATE_LONG_SIZE];
};
static_assert(sizeof(netstate_t) == NETSTATE_LONG_SIZE, "the record is a plain byte buffer");

// One part's pose and velocity as packed and unpacked, before encoding.
struct netpose_t {
    float pos[3];
    int16_t quat[4]; // x, y, z, w, each 32767 x the unit quaternion's component
};
struct netvel_t {
    float linear[3];
    float angular[3];
};

// Little-endian field access, whatever the host's byte order.
void netstate_putFloat(netstate_t* rec, int offset, float v);
float netstate_getFloat(const netstate_t* rec, int offset);
void netstate_putPose(netstate_t* rec, int k, const netpose_t* pose);
netpose_t netstate_getPose(const netstate_t* rec, int k);
void netstate_putVelocity(netstate_t* rec, int k, const netvel_t* vel);
netvel_t netstate_getVelocity(const netstate_t* rec, int k);

// Whether a received pose or velocity may reach the physics (see above).
bool netstate_poseUsable(const netpose_t* pose);
bool netstate_velocityUsable(const netvel_t* vel);

// One part. Pack (true): the body's position and quaternion into *pose and,
// when vel is given, its velocities into *vel; true. Apply (false): starts
// the part's visual blend from where it is drawn, then moves the body to
// *pose and, when vel is given, sets its velocities; false, with nothing
// changed, when *pose (or *vel) is not usable.
bool wld_bodyState(DynamicWorldObj* part, netpose_t* pose, netvel_t* vel, bool pack);

// A record received from the peer: len bytes at data. Length 412 is the long
// form, 196 the short one; any other length (or no data) is refused and
// nothing is applied (false). Otherwise as wld_netState (record, false,
// len == 412).
bool netstate_apply(const void* data, int len);
