// Packing the player's vehicle into the peer state record and applying the
// peer's record to its vehicle; the layout and the rules for bad input are
// described in PI/netstate.h.
#include "PI/netstate.h"

#include "Base/dynamicworldobj.h"
#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/wld.h"

#include <cmath>
#include <cstring>
#include <limits>

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559, "float32 on the wire is an IEEE single");

namespace {

// How fast the shown pose of a part catches up with a received one: the
// blend runs out after 1/11 s.
const float CORRECTION_RATE = 11.0f;
const double QUAT_SCALE = 32767.0;

void putU16(netstate_t* rec, int offset, uint16_t v)
{
    rec->bytes[offset] = uint8_t(v & 0xFF);
    rec->bytes[offset + 1] = uint8_t(v >> 8);
}

uint16_t getU16(const netstate_t* rec, int offset)
{
    return uint16_t(rec->bytes[offset] | (rec->bytes[offset + 1] << 8));
}

void putI16(netstate_t* rec, int offset, int16_t v) { putU16(rec, offset, uint16_t(v)); }

int16_t getI16(const netstate_t* rec, int offset)
{
    const int u = getU16(rec, offset);
    return int16_t(u >= 0x8000 ? u - 0x10000 : u);
}

int getI8(const netstate_t* rec, int offset)
{
    const int u = rec->bytes[offset];
    return u >= 0x80 ? u - 0x100 : u;
}

// A control value (-1..1) as a signed byte: value x 127 truncated toward
// zero. Values beyond the range are clamped first (a wrapped byte would
// turn full throttle into reverse) and a NaN counts as 0.
int controlByte(float v)
{
    if (!(v == v))
        return 0;
    if (v > 1.0f)
        v = 1.0f;
    if (v < -1.0f)
        v = -1.0f;
    return int(v * 127.0f);
}

// A received control byte as a value: byte / 127, with -128 taken as -127.
float controlValue(int b) { return float(b < -127 ? -127 : b) / 127.0f; }

int16_t quantize(double c)
{
    if (c > 1.0)
        c = 1.0;
    if (c < -1.0)
        c = -1.0;
    return int16_t(std::lround(c * QUAT_SCALE));
}

bool finiteWithin(const float* v, int n, float bound)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]) || std::fabs(v[i]) > bound)
            return false;
    return true;
}

// Distance of two points (or difference of two velocities), in double so
// that nothing overflows.
double distance(const float* a, const float* b)
{
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = double(a[i]) - double(b[i]);
        d2 += d * d;
    }
    return std::sqrt(d2);
}

VantorObj* vehicleInSlot(int slot)
{
    return wld_created ? static_cast<VantorObj*>(wld_vehicles[slot]) : nullptr;
}

// The nine parts in record order; the barrel and the turret are null for a
// vehicle without a turret.
void partsOf(VantorObj* v, DynamicWorldObj* parts[NETSTATE_PARTS])
{
    for (int i = 0; i < VANTOR_WHEELS; ++i)
        parts[i] = v->wheels[i];
    parts[6] = v->turret ? v->turret->barrel : nullptr;
    parts[7] = v->turret;
    parts[8] = v;
}

bool packRecord(netstate_t* rec, bool withVelocities)
{
    VantorObj* v = vehicleInSlot(0);
    if (!v)
        return false;
    std::memset(rec->bytes, 0, sizeof rec->bytes);
    DynamicWorldObj* parts[NETSTATE_PARTS];
    partsOf(v, parts);
    for (int k = 0; k < NETSTATE_PARTS; ++k) {
        if (!parts[k])
            continue;
        netpose_t pose;
        netvel_t vel;
        wld_bodyState(parts[k], &pose, withVelocities ? &vel : nullptr, true);
        netstate_putPose(rec, k, &pose);
        if (withVelocities)
            netstate_putVelocity(rec, k, &vel);
    }
    rec->bytes[NETSTATE_THROTTLE] = uint8_t(controlByte(v->accel));
    rec->bytes[NETSTATE_STEERING] = uint8_t(controlByte(v->steer));
    uint8_t flags = 0;
    if (v->turret) {
        netstate_putFloat(rec, NETSTATE_AIM, v->turret->aimDir.x);
        netstate_putFloat(rec, NETSTATE_AIM + 4, v->turret->aimDir.y);
        netstate_putFloat(rec, NETSTATE_AIM + 8, v->turret->aimDir.z);
        if (v->turret->fired)
            flags |= NETSTATE_FIRED;
    }
    VantorObj* peer = vehicleInSlot(1);
    if (peer && peer->destroyed)
        flags |= NETSTATE_DESTROYED;
    if (wld_localForfeit)
        flags |= NETSTATE_FORFEIT;
    rec->bytes[NETSTATE_FLAGS] = flags;
    return true;
}

bool applyRecord(const netstate_t* rec, bool withVelocities)
{
    VantorObj* r = vehicleInSlot(1);
    if (!r)
        return false;
    DynamicWorldObj* parts[NETSTATE_PARTS];
    partsOf(r, parts);

    // Poses and velocities are checked as a whole first: a vehicle whose
    // wheels jumped and whose hull did not would be torn by its joints.
    netpose_t poses[NETSTATE_PARTS];
    netvel_t vels[NETSTATE_PARTS];
    bool posesOk = true, velsOk = withVelocities;
    for (int k = 0; k < NETSTATE_PARTS; ++k) {
        poses[k] = netstate_getPose(rec, k);
        if (parts[k] && !netstate_poseUsable(&poses[k]))
            posesOk = false;
        if (withVelocities) {
            vels[k] = netstate_getVelocity(rec, k);
            if (parts[k] && !netstate_velocityUsable(&vels[k]))
                velsOk = false;
        }
    }
    // A copy that still holds together takes only parts that hold together:
    // parts torn apart, or driven apart, make its joints fight, and within
    // seconds the simulation runs away to infinities. A wreck's free parts
    // may go anywhere.
    if (!r->destroyed) {
        for (int k = 0; k < 8; ++k) {
            if (!parts[k])
                continue;
            if (posesOk && distance(poses[k].pos, poses[8].pos) > NETSTATE_MAX_SPREAD)
                posesOk = false;
            if (velsOk && distance(vels[k].linear, vels[8].linear) > NETSTATE_MAX_SLIP)
                velsOk = false;
        }
        const float none[3] = {0.0f, 0.0f, 0.0f};
        if (velsOk && distance(vels[8].linear, none) > NETSTATE_MAX_DRIFT)
            velsOk = false;
        for (int k = 0; k < NETSTATE_PARTS && velsOk; ++k)
            if (parts[k] && distance(vels[k].angular, none) > NETSTATE_MAX_SPIN)
                velsOk = false;
    }
    bool all = posesOk && (velsOk || !withVelocities);
    if (posesOk)
        for (int k = 0; k < NETSTATE_PARTS; ++k)
            if (parts[k])
                wld_bodyState(parts[k], &poses[k], velsOk ? &vels[k] : nullptr, false);

    r->accel = controlValue(getI8(rec, NETSTATE_THROTTLE));
    r->steer = controlValue(getI8(rec, NETSTATE_STEERING));

    const float aim[3] = {netstate_getFloat(rec, NETSTATE_AIM), netstate_getFloat(rec, NETSTATE_AIM + 4),
                          netstate_getFloat(rec, NETSTATE_AIM + 8)};
    const bool aimOk = r->turret && finiteWithin(aim, 3, NETSTATE_MAX_AIM) &&
                       r->turret->setAim(vec3_t{aim[0], aim[1], aim[2]});
    all = all && aimOk;

    const uint8_t flags = rec->bytes[NETSTATE_FLAGS];
    if (flags & NETSTATE_FIRED)
        r->fire();
    if (flags & NETSTATE_DESTROYED) {
        VantorObj* p = vehicleInSlot(0);
        const vec3_t up = {0.0f, 0.0f, 1.0f};
        if (p)
            p->explode(&up);
    }
    if (flags & NETSTATE_FORFEIT)
        wld_peerForfeited = true;
    return all;
}

} // namespace

void netstate_putFloat(netstate_t* rec, int offset, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    putU16(rec, offset, uint16_t(u & 0xFFFF));
    putU16(rec, offset + 2, uint16_t(u >> 16));
}

float netstate_getFloat(const netstate_t* rec, int offset)
{
    const uint32_t u = uint32_t(getU16(rec, offset)) | (uint32_t(getU16(rec, offset + 2)) << 16);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

void netstate_putPose(netstate_t* rec, int k, const netpose_t* pose)
{
    const int at = NETSTATE_POSES + NETSTATE_POSE_SIZE * k;
    for (int i = 0; i < 3; ++i)
        netstate_putFloat(rec, at + 4 * i, pose->pos[i]);
    for (int i = 0; i < 4; ++i)
        putI16(rec, at + 12 + 2 * i, pose->quat[i]);
}

netpose_t netstate_getPose(const netstate_t* rec, int k)
{
    const int at = NETSTATE_POSES + NETSTATE_POSE_SIZE * k;
    netpose_t pose;
    for (int i = 0; i < 3; ++i)
        pose.pos[i] = netstate_getFloat(rec, at + 4 * i);
    for (int i = 0; i < 4; ++i)
        pose.quat[i] = getI16(rec, at + 12 + 2 * i);
    return pose;
}

void netstate_putVelocity(netstate_t* rec, int k, const netvel_t* vel)
{
    const int at = NETSTATE_VELOCITIES + NETSTATE_VELOCITY_SIZE * k;
    for (int i = 0; i < 3; ++i) {
        netstate_putFloat(rec, at + 4 * i, vel->linear[i]);
        netstate_putFloat(rec, at + 12 + 4 * i, vel->angular[i]);
    }
}

netvel_t netstate_getVelocity(const netstate_t* rec, int k)
{
    const int at = NETSTATE_VELOCITIES + NETSTATE_VELOCITY_SIZE * k;
    netvel_t vel;
    for (int i = 0; i < 3; ++i) {
        vel.linear[i] = netstate_getFloat(rec, at + 4 * i);
        vel.angular[i] = netstate_getFloat(rec, at + 12 + 4 * i);
    }
    return vel;
}

bool netstate_poseUsable(const netpose_t* pose)
{
    if (!finiteWithin(pose->pos, 3, NETSTATE_MAX_COORD))
        return false;
    return pose->quat[0] != 0 || pose->quat[1] != 0 || pose->quat[2] != 0 || pose->quat[3] != 0;
}

bool netstate_velocityUsable(const netvel_t* vel)
{
    return finiteWithin(vel->linear, 3, NETSTATE_MAX_SPEED) && finiteWithin(vel->angular, 3, NETSTATE_MAX_SPEED);
}

bool wld_bodyState(DynamicWorldObj* part, netpose_t* pose, netvel_t* vel, bool pack)
{
    dBodyID b = part->body;
    if (pack) {
        const dReal* p = dBodyGetPosition(b);
        const dReal* q = dBodyGetQuaternion(b); // w, x, y, z
        for (int i = 0; i < 3; ++i)
            pose->pos[i] = float(p[i]);
        const double len = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] +
                                     double(q[3]) * q[3]);
        if (len > 0.0 && std::isfinite(len)) {
            pose->quat[0] = quantize(q[1] / len);
            pose->quat[1] = quantize(q[2] / len);
            pose->quat[2] = quantize(q[3] / len);
            pose->quat[3] = quantize(q[0] / len);
        } else { // never from a sane body; identity rather than garbage
            pose->quat[0] = pose->quat[1] = pose->quat[2] = 0;
            pose->quat[3] = int16_t(QUAT_SCALE);
        }
        if (vel) {
            const dReal* lv = dBodyGetLinearVel(b);
            const dReal* av = dBodyGetAngularVel(b);
            for (int i = 0; i < 3; ++i) {
                vel->linear[i] = float(lv[i]);
                vel->angular[i] = float(av[i]);
            }
        }
        return true;
    }

    if (!netstate_poseUsable(pose) || (vel && !netstate_velocityUsable(vel)))
        return false;
    // Show the part where it is drawn now and let it glide to the new pose.
    const dReal* q = dBodyGetQuaternion(b);
    part->correctionWeight = 1.0f;
    part->correctionRate = CORRECTION_RATE;
    for (int i = 0; i < 4; ++i)
        part->correctionQuat[i] = float(q[i]);
    const vec3_t received = {pose->pos[0], pose->pos[1], pose->pos[2]};
    part->correctionOffset = part->transform.column(3) - received;

    dBodySetPosition(b, received.x, received.y, received.z);
    dQuaternion nq = {pose->quat[3] / QUAT_SCALE, pose->quat[0] / QUAT_SCALE, pose->quat[1] / QUAT_SCALE,
                      pose->quat[2] / QUAT_SCALE};
    dBodySetQuaternion(b, nq);
    if (vel) {
        dBodySetLinearVel(b, vel->linear[0], vel->linear[1], vel->linear[2]);
        dBodySetAngularVel(b, vel->angular[0], vel->angular[1], vel->angular[2]);
    }
    return true;
}

bool wld_netState(netstate_t* rec, bool pack, bool withVelocities)
{
    return pack ? packRecord(rec, withVelocities) : applyRecord(rec, withVelocities);
}

void wld_explodeVehicle(int slot)
{
    VantorObj* v = wld_created ? vehicleInSlot(slot) : nullptr;
    const vec3_t up = {0.0f, 0.0f, 1.0f};
    if (v)
        v->explode(&up);
}

bool netstate_apply(const void* data, int len)
{
    if (!data || (len != NETSTATE_SHORT_SIZE && len != NETSTATE_LONG_SIZE))
        return false;
    netstate_t rec;
    std::memset(rec.bytes, 0, sizeof rec.bytes);
    std::memcpy(rec.bytes, data, size_t(len));
    return wld_netState(&rec, false, len == NETSTATE_LONG_SIZE);
}
