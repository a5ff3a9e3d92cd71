// The peer state record: its byte layout read back byte by byte, a record
// packed from one world's player and applied to another world's peer (short
// and long forms), the control bytes, the flags both ways and what they set
// off, the visual blend a received pose starts, and records that are short or
// carry NaN, infinities, huge values or a zero quaternion, which must leave
// the world unharmed. Everything runs on the real online arena and physics.
#include "support/testutil.h"
#include "support/world_fixture.h"

#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/WorldObjects/bullet.h"
#include "PI/netstate.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace {

const float FRAME = 1.0f / 60.0f;
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();
const int ARENA = 1; // the arena whose spawn points are fixed

VantorObj* player() { return static_cast<VantorObj*>(wld_vehicle(0)); }
VantorObj* peer() { return static_cast<VantorObj*>(wld_vehicle(1)); }

// Part k of a vehicle in record order, and where its pose and velocity sit.
struct PartSlot {
    int k;
    int poseAt;
    int velAt;
};
const PartSlot SLOTS[NETSTATE_PARTS] = {
    {0, 16, 196},  {1, 36, 220},  {2, 56, 244},  {3, 76, 268},  {4, 96, 292},
    {5, 116, 316}, {6, 136, 340}, {7, 156, 364}, {8, 176, 388},
};

DynamicWorldObj* part(VantorObj* v, int k)
{
    if (k < 6)
        return v->wheels[k];
    if (k == 6)
        return v->turret->barrel;
    return k == 7 ? static_cast<DynamicWorldObj*>(v->turret) : v;
}

// Little-endian reads straight from the bytes, independent of the module.
uint32_t u32(const netstate_t& r, int at)
{
    return uint32_t(r.bytes[at]) | uint32_t(r.bytes[at + 1]) << 8 | uint32_t(r.bytes[at + 2]) << 16 |
           uint32_t(r.bytes[at + 3]) << 24;
}
float f32(const netstate_t& r, int at)
{
    const uint32_t u = u32(r, at);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
int i16(const netstate_t& r, int at)
{
    const int u = r.bytes[at] | r.bytes[at + 1] << 8;
    return u >= 0x8000 ? u - 0x10000 : u;
}
int i8(const netstate_t& r, int at) { return r.bytes[at] >= 0x80 ? r.bytes[at] - 0x100 : r.bytes[at]; }

void setF32(netstate_t& r, int at, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i)
        r.bytes[at + i] = uint8_t(u >> (8 * i));
}
void setI16(netstate_t& r, int at, int v)
{
    r.bytes[at] = uint8_t(v & 0xFF);
    r.bytes[at + 1] = uint8_t((v >> 8) & 0xFF);
}

// One body's state in full precision.
struct BodyState {
    dReal pos[3], quat[4], lin[3], ang[3];
};

BodyState stateOf(dBodyID b)
{
    BodyState s;
    std::memcpy(s.pos, dBodyGetPosition(b), sizeof s.pos);
    std::memcpy(s.quat, dBodyGetQuaternion(b), sizeof s.quat);
    std::memcpy(s.lin, dBodyGetLinearVel(b), sizeof s.lin);
    std::memcpy(s.ang, dBodyGetAngularVel(b), sizeof s.ang);
    return s;
}

bool sameState(const BodyState& a, const BodyState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct VehicleState {
    BodyState parts[NETSTATE_PARTS];
    float weights[NETSTATE_PARTS];
};

VehicleState vehicleState(VantorObj* v)
{
    VehicleState s;
    for (int k = 0; k < NETSTATE_PARTS; ++k) {
        s.parts[k] = stateOf(part(v, k)->body);
        s.weights[k] = part(v, k)->correctionWeight;
    }
    return s;
}

bool finite(const dReal* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// The name of the first part of the world whose body or drawn pose is not
// finite, or "" when all are.
std::string firstNonFinite()
{
    auto check = [](DynamicWorldObj* o) {
        const BodyState s = stateOf(o->body);
        bool ok = finite(s.pos, 3) && finite(s.quat, 4) && finite(s.lin, 3) && finite(s.ang, 3);
        for (float m : o->transform.data)
            ok = ok && std::isfinite(m);
        return ok;
    };
    for (int i = 0; i < wld_numObjects; ++i) {
        DynamicWorldObj* o = wld_objects[i];
        if (!check(o))
            return o->name;
        if (VantorObj* v = dynamic_cast<VantorObj*>(o)) {
            for (int k = 0; k < NETSTATE_PARTS; ++k)
                if (!check(part(v, k)))
                    return std::string(v->name) + " part " + std::to_string(k);
            for (Bullet* b : v->turret->bullets)
                if (b && !check(b))
                    return b->name;
        }
    }
    return "";
}

int bulletsOf(VantorObj* v)
{
    int n = 0;
    for (Bullet* b : v->turret->bullets)
        n += b != nullptr;
    return n;
}

class NetStateTest : public WorldTest {
protected:
    // An online arena; side 0 puts the player where side 1 has the peer.
    void arena(int side)
    {
        build(-1, side, ARENA);
        ASSERT_NE(player(), nullptr);
        ASSERT_NE(peer(), nullptr);
    }

    netstate_t packed(bool withVelocities)
    {
        netstate_t rec;
        std::memset(rec.bytes, 0xAB, sizeof rec.bytes);
        EXPECT_TRUE(wld_netState(&rec, true, withVelocities));
        return rec;
    }

    // The player's record, moved so that its poses put the peer's parts
    // where the peer stands (relative to each other as the player's are).
    netstate_t packedAtPeer(bool withVelocities)
    {
        netstate_t rec = packed(withVelocities);
        const dReal* from = dBodyGetPosition(player()->body);
        const dReal* to = dBodyGetPosition(peer()->body);
        for (int k = 0; k < NETSTATE_PARTS; ++k) {
            netpose_t pose = netstate_getPose(&rec, k);
            for (int i = 0; i < 3; ++i)
                pose.pos[i] += float(to[i] - from[i]);
            netstate_putPose(&rec, k, &pose);
        }
        return rec;
    }

    // Applies rec to the peer with the log captured; returns wld_netState's answer.
    bool apply(netstate_t rec, bool withVelocities, std::string* log = nullptr)
    {
        testing::internal::CaptureStdout();
        const bool all = wld_netState(&rec, false, withVelocities);
        const std::string out = testing::internal::GetCapturedStdout();
        if (log)
            *log = out;
        return all;
    }

    void quietRun(int frames)
    {
        testing::internal::CaptureStdout();
        run(frames);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(NetStateTest, LayoutAtFixedOffsets)
{
    EXPECT_EQ(sizeof(netstate_t), 412u);
    EXPECT_EQ(NETSTATE_SHORT_SIZE, 196);
    EXPECT_EQ(NETSTATE_LONG_SIZE, 412);
    arena(0);
    VantorObj* p = player();
    p->accel = 1.0f;
    p->steer = -0.5f;
    ASSERT_TRUE(p->turret->setAim({0.6f, -0.8f, 0.25f}));
    p->turret->fired = true;
    wld_localForfeit = true;
    const vec3_t up = {0, 0, 1};
    testing::internal::CaptureStdout();
    peer()->explode(&up);
    testing::internal::GetCapturedStdout();
    for (int k = 0; k < NETSTATE_PARTS; ++k) {
        dBodySetLinearVel(part(p, k)->body, k + 0.5, -k - 0.25, 2.0 * k);
        dBodySetAngularVel(part(p, k)->body, -0.125 * k, 3.0, k / 3.0);
    }

    const netstate_t rec = packed(true);
    // Aim as float32 little-endian; 0.6f is 0x3F19999A.
    EXPECT_EQ(rec.bytes[0], 0x9A);
    EXPECT_EQ(rec.bytes[1], 0x99);
    EXPECT_EQ(rec.bytes[2], 0x19);
    EXPECT_EQ(rec.bytes[3], 0x3F);
    EXPECT_EQ(f32(rec, 4), -0.8f);
    EXPECT_EQ(f32(rec, 8), 0.25f);
    EXPECT_EQ(rec.bytes[12], 0x7F); // 1 x 127
    EXPECT_EQ(rec.bytes[13], 0xC1); // -0.5 x 127 = -63.5, truncated to -63
    EXPECT_EQ(rec.bytes[14], 0x0E); // forfeit, fired, the receiver destroyed
    EXPECT_EQ(rec.bytes[15], 0x00); // the controller's

    for (const PartSlot& s : SLOTS) {
        SCOPED_TRACE("part " + std::to_string(s.k));
        const BodyState b = stateOf(part(p, s.k)->body);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f32(rec, s.poseAt + 4 * i), float(b.pos[i]));
        const int order[4] = {1, 2, 3, 0}; // stored x, y, z, w
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(i16(rec, s.poseAt + 12 + 2 * i), std::lround(32767.0 * b.quat[order[i]]));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f32(rec, s.velAt + 4 * i), float(b.lin[i]));
            EXPECT_EQ(f32(rec, s.velAt + 12 + 4 * i), float(b.ang[i]));
        }
    }
    // The barrel, the turret and the body of a vehicle just built are unrotated.
    for (int k = 6; k <= 8; ++k) {
        const int at = SLOTS[k].poseAt;
        EXPECT_EQ(i16(rec, at + 12), 0);
        EXPECT_EQ(i16(rec, at + 14), 0);
        EXPECT_EQ(i16(rec, at + 16), 0);
        EXPECT_EQ(i16(rec, at + 18), 32767);
    }
    // Wheels are turned a quarter about x (their axles point sideways).
    EXPECT_EQ(std::abs(i16(rec, SLOTS[0].poseAt + 12)), 23170);
    EXPECT_EQ(std::abs(i16(rec, SLOTS[0].poseAt + 18)), 23170);

    // The short form is the first 196 bytes of the long one, the rest zeroed.
    const netstate_t shortRec = packed(false);
    EXPECT_EQ(std::memcmp(shortRec.bytes, rec.bytes, NETSTATE_SHORT_SIZE), 0);
    for (int i = NETSTATE_SHORT_SIZE; i < NETSTATE_LONG_SIZE; ++i)
        ASSERT_EQ(shortRec.bytes[i], 0) << "byte " << i;
}

TEST_F(NetStateTest, FieldHelpersAreLittleEndian)
{
    netstate_t rec;
    std::memset(rec.bytes, 0, sizeof rec.bytes);
    netstate_putFloat(&rec, 100, -2.5f); // 0xC0200000
    EXPECT_EQ(u32(rec, 100), 0xC0200000u);
    EXPECT_EQ(rec.bytes[103], 0xC0);
    EXPECT_EQ(netstate_getFloat(&rec, 100), -2.5f);

    const netpose_t pose = {{1.5f, -2.0f, 1e-3f}, {-32768, 32767, -1, 256}};
    netstate_putPose(&rec, 4, &pose);
    EXPECT_EQ(f32(rec, 96), 1.5f);
    EXPECT_EQ(f32(rec, 104), 1e-3f);
    EXPECT_EQ(rec.bytes[108], 0x00); // -32768 = 0x8000
    EXPECT_EQ(rec.bytes[109], 0x80);
    EXPECT_EQ(rec.bytes[112], 0xFF); // -1
    EXPECT_EQ(rec.bytes[113], 0xFF);
    EXPECT_EQ(rec.bytes[114], 0x00); // 256
    EXPECT_EQ(rec.bytes[115], 0x01);
    const netpose_t back = netstate_getPose(&rec, 4);
    EXPECT_EQ(std::memcmp(&back, &pose, sizeof pose), 0);

    const netvel_t vel = {{1, 2, 3}, {-4, -5, -6}};
    netstate_putVelocity(&rec, 8, &vel);
    EXPECT_EQ(f32(rec, 388), 1.0f);
    EXPECT_EQ(f32(rec, 400), -4.0f);
    EXPECT_EQ(f32(rec, 408), -6.0f);
    const netvel_t vback = netstate_getVelocity(&rec, 8);
    EXPECT_EQ(std::memcmp(&vback, &vel, sizeof vel), 0);
}

// A record packed from one world's player, applied to the peer of a world
// built from the other side, where the peer stands where that player stood.
class RoundTrip : public NetStateTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoundTrip, PeerTakesThePlayersPosesControlsAndAim)
{
    const bool withVelocities = GetParam();
    arena(0);
    VantorObj* p = player();
    p->accel = 0.8f;
    p->steer = 0.3f;
    ASSERT_TRUE(p->turret->setAim({0.3f, 0.9f, 0.2f}));
    quietRun(90); // driving in a curve, turret turning: every part has its own pose
    BodyState sent[NETSTATE_PARTS];
    for (int k = 0; k < NETSTATE_PARTS; ++k)
        sent[k] = stateOf(part(p, k)->body);
    ASSERT_GT(std::fabs(sent[8].lin[0]) + std::fabs(sent[8].lin[1]), 0.5) << "the player should be moving";
    const netstate_t rec = packed(withVelocities);
    destroy();

    arena(1);
    VantorObj* r = peer();
    for (int k = 0; k < NETSTATE_PARTS; ++k) { // marks what the short form must leave alone
        dBodySetLinearVel(part(r, k)->body, 0.25, 0.5, 0.75);
        dBodySetAngularVel(part(r, k)->body, -1, -2, -3);
    }
    EXPECT_TRUE(apply(rec, withVelocities));

    for (int k = 0; k < NETSTATE_PARTS; ++k) {
        SCOPED_TRACE("part " + std::to_string(k));
        const BodyState got = stateOf(part(r, k)->body);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(float(got.pos[i]), float(sent[k].pos[i]));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got.quat[i], sent[k].quat[i], 1e-4);
        for (int i = 0; i < 3; ++i) {
            if (withVelocities) {
                EXPECT_EQ(float(got.lin[i]), float(sent[k].lin[i]));
                EXPECT_EQ(float(got.ang[i]), float(sent[k].ang[i]));
            } else {
                EXPECT_EQ(got.lin[i], 0.25 * (i + 1));
                EXPECT_EQ(got.ang[i], -(i + 1.0));
            }
        }
    }
    EXPECT_EQ(r->accel, 101.0f / 127.0f); // int(0.8 x 127)
    EXPECT_EQ(r->steer, 38.0f / 127.0f);  // int(0.3 x 127)
    EXPECT_EQ(r->turret->aimDir.x, 0.3f);
    EXPECT_EQ(r->turret->aimDir.y, 0.9f);
    EXPECT_EQ(r->turret->aimDir.z, 0.2f);
    // Nothing was set off, and the peer goes on in the local simulation.
    EXPECT_FALSE(player()->destroyed);
    EXPECT_FALSE(wld_peerForfeited);
    EXPECT_EQ(bulletsOf(r), 0);
    quietRun(30);
    EXPECT_EQ(firstNonFinite(), "");
    EXPECT_TRUE(endGames.empty());
}

INSTANTIATE_TEST_SUITE_P(NetState, RoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Long" : "Short"; });

TEST_F(NetStateTest, ControlsPackTruncatedAndApplyClamped)
{
    struct Case {
        float value;
        int byte;
        float applied;
    };
    const Case cases[] = {
        {1.0f, 127, 1.0f},          {-0.5f, -63, -63.0f / 127.0f}, {-1.0f, -127, -1.0f}, {0.999f, 126, 126.0f / 127.0f},
        {0.0078f, 0, 0.0f},         {-0.0078f, 0, 0.0f},           {0.0f, 0, 0.0f},
        {1.5f, 127, 1.0f},          {-7.0f, -127, -1.0f}, // beyond the range: clamped, never wrapped
        {NaN, 0, 0.0f},
    };
    arena(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        player()->accel = c.value;
        player()->steer = -c.value;
        const netstate_t rec = packed(false);
        EXPECT_EQ(i8(rec, 12), c.byte);
        EXPECT_EQ(i8(rec, 13), -c.byte);
        apply(rec, false);
        EXPECT_FLOAT_EQ(peer()->accel, c.applied);
        EXPECT_FLOAT_EQ(peer()->steer, c.applied == 0.0f ? 0.0f : -c.applied);
    }
    // Half steering to the left arrives as -0.496.
    player()->steer = -0.5f;
    apply(packed(false), false);
    EXPECT_NEAR(peer()->steer, -0.496f, 5e-4f);

    // Received bytes over the whole range stay within -1..1; -128 counts as -127.
    auto value = [](int b) { return b == -128 ? -1.0f : b / 127.0f; };
    netstate_t rec = packed(false);
    for (int b = -128; b <= 127; ++b) {
        rec.bytes[12] = uint8_t(b);
        rec.bytes[13] = uint8_t(-1 - b);
        apply(rec, false);
        EXPECT_FLOAT_EQ(peer()->accel, value(b));
        EXPECT_FLOAT_EQ(peer()->steer, value(-1 - b));
    }
}

TEST_F(NetStateTest, PackedFlagsFollowTheWorld)
{
    arena(0);
    EXPECT_EQ(packed(false).bytes[14], 0x00);
    player()->fire();
    EXPECT_EQ(packed(false).bytes[14], NETSTATE_FIRED);
    wld_clearPlayerFired();
    EXPECT_EQ(packed(false).bytes[14], 0x00);
    wld_localForfeit = true;
    EXPECT_EQ(packed(false).bytes[14], NETSTATE_FORFEIT);
    const vec3_t up = {0, 0, 1};
    testing::internal::CaptureStdout();
    peer()->explode(&up);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(packed(false).bytes[14], NETSTATE_FORFEIT | NETSTATE_DESTROYED);
    player()->fire();
    EXPECT_EQ(packed(false).bytes[14], NETSTATE_FORFEIT | NETSTATE_DESTROYED | NETSTATE_FIRED);

    // A destroyed player still sends aim, controls and flags in the long form.
    player()->accel = -1.0f;
    testing::internal::CaptureStdout();
    player()->explode(&up);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(wld_playerDestroyed());
    const netstate_t rec = packed(true);
    EXPECT_EQ(i8(rec, 12), -127);
    EXPECT_EQ(f32(rec, 0), player()->turret->aimDir.x);
    EXPECT_EQ(rec.bytes[14], NETSTATE_FORFEIT | NETSTATE_DESTROYED | NETSTATE_FIRED);
    EXPECT_EQ(f32(rec, 388 + 8), float(dBodyGetLinearVel(player()->body)[2]));
}

TEST_F(NetStateTest, ReceivedFlagsSetOffTheirEvents)
{
    struct Case {
        uint8_t flags;
        bool fires, explodes, forfeits;
    };
    const Case cases[] = {
        {0x00, false, false, false}, {0xF1, false, false, false}, // the controller's bit and unused bits
        {0x04, true, false, false},  {0x08, false, true, false},  {0x02, false, false, true},
        {0x0E, true, true, true},    {0xFF, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        arena(0);
        netstate_t rec = packedAtPeer(false);
        rec.bytes[14] = c.flags;
        std::string log;
        apply(rec, false, &log);
        EXPECT_EQ(bulletsOf(peer()), c.fires ? 1 : 0);
        if (c.fires) {
            EXPECT_STREQ(peer()->turret->bullets[0]->name, "peerbullet");
        }
        EXPECT_EQ(player()->destroyed, c.explodes);
        EXPECT_EQ(countOf(log, "player exploded"), c.explodes ? 1 : 0);
        EXPECT_EQ(wld_peerForfeited, c.forfeits);
        EXPECT_FALSE(peer()->destroyed);
        destroy();
    }
}

TEST_F(NetStateTest, PeerFiresOncePerRecordUntilDestroyed)
{
    arena(0);
    netstate_t rec = packed(false);
    rec.bytes[14] = NETSTATE_FIRED;
    for (int i = 1; i <= 3; ++i) {
        apply(rec, false);
        EXPECT_EQ(bulletsOf(peer()), i);
        EXPECT_EQ(peer()->turret->nextBullet, i);
    }
    const vec3_t up = {0, 0, 1};
    testing::internal::CaptureStdout();
    peer()->explode(&up);
    testing::internal::GetCapturedStdout();
    apply(rec, false);
    EXPECT_EQ(bulletsOf(peer()), 3);
}

TEST_F(NetStateTest, PeersWordDestroysThePlayerOnceAndLosesTheRound)
{
    arena(0);
    quietRun(20);
    netstate_t rec = packedAtPeer(false);
    rec.bytes[14] = NETSTATE_DESTROYED;
    std::string first, second;
    apply(rec, false, &first);
    apply(rec, false, &second);
    EXPECT_EQ(countOf(first, "player exploded"), 1);
    EXPECT_EQ(countOf(second, "exploded"), 0);
    EXPECT_TRUE(wld_playerDestroyed());
    testing::internal::CaptureStdout();
    const std::string end = runUntilEnd(2);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(endInt("win"), 0);
    EXPECT_EQ(endInt("forfeit"), 0);
}

TEST_F(NetStateTest, PeersForfeitWinsTheNextStep)
{
    arena(0);
    quietRun(20);
    netstate_t rec = packedAtPeer(false);
    rec.bytes[14] = NETSTATE_FORFEIT;
    apply(rec, false);
    EXPECT_TRUE(wld_peerForfeited);
    EXPECT_FALSE(wld_localForfeit);
    testing::internal::CaptureStdout();
    const std::string end = runUntilEnd(1);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(endInt("win"), 1);
    EXPECT_EQ(endInt("forfeit"), 1);
}

TEST_F(NetStateTest, ApplyArmsTheBlendOnEveryPart)
{
    arena(0);
    quietRun(1); // every part drawn where its body is
    const netstate_t rec = packed(false);
    VantorObj* r = peer();
    vec3_t drawn[NETSTATE_PARTS];
    BodyState before[NETSTATE_PARTS];
    for (int k = 0; k < NETSTATE_PARTS; ++k) {
        drawn[k] = part(r, k)->transform.column(3);
        before[k] = stateOf(part(r, k)->body);
        ASSERT_LE(part(r, k)->correctionWeight, 0.0f);
    }
    apply(rec, false);
    for (int k = 0; k < NETSTATE_PARTS; ++k) {
        SCOPED_TRACE("part " + std::to_string(k));
        DynamicWorldObj* o = part(r, k);
        EXPECT_EQ(o->correctionWeight, 1.0f);
        EXPECT_EQ(o->correctionRate, 11.0f);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(o->correctionQuat[i], float(before[k].quat[i]));
        const int at = SLOTS[k].poseAt;
        const vec3_t received = {f32(rec, at), f32(rec, at + 4), f32(rec, at + 8)};
        const vec3_t want = drawn[k] - received;
        EXPECT_EQ(o->correctionOffset.x, want.x);
        EXPECT_EQ(o->correctionOffset.y, want.y);
        EXPECT_EQ(o->correctionOffset.z, want.z);
        EXPECT_GT(length(want), 5.0f); // the player stands far from the peer
    }
}

TEST_F(NetStateTest, PartGlidesToTheReceivedPoseWithinAnEleventhOfASecond)
{
    arena(0);
    quietRun(1);
    DynamicWorldObj* wheel = peer()->wheels[0];
    const vec3_t was = wheel->transform.column(3);
    netpose_t pose;
    ASSERT_TRUE(wld_bodyState(wheel, &pose, nullptr, true));
    pose.pos[0] = was.x + 2.0f;
    pose.pos[1] = was.y;
    pose.pos[2] = was.z;
    ASSERT_TRUE(wld_bodyState(wheel, &pose, nullptr, false));
    const vec3_t body = {pose.pos[0], pose.pos[1], pose.pos[2]};

    // No physics step in between: the body stays at the received pose.
    const float expected[] = {2.0f * (1 - 11.0f / 60), 2.0f * (1 - 22.0f / 60), 2.0f * (1 - 33.0f / 60),
                              2.0f * (1 - 44.0f / 60), 2.0f * (1 - 55.0f / 60), 0.0f};
    for (float e : expected) {
        wheel->update(FRAME);
        expectVecNear(wheel->transform.column(3), body + vec3_t{-e, 0.0f, 0.0f}, 1e-4f);
    }
    EXPECT_NEAR(expected[0], 1.633f, 1e-3f);
    EXPECT_EQ(wheel->transform.column(3).x, body.x); // from 1/11 s on exactly at the body
}

// One part applied directly: an unusable pose or velocity changes nothing.
TEST_F(NetStateTest, BodyStateRefusesWhatItCannotUse)
{
    arena(0);
    quietRun(1);
    DynamicWorldObj* hull = peer();
    netpose_t good;
    netvel_t still = {{0, 0, 0}, {0, 0, 0}};
    ASSERT_TRUE(wld_bodyState(hull, &good, nullptr, true));
    struct Case {
        const char* name;
        netpose_t pose;
        netvel_t vel;
        bool withVel;
    };
    netpose_t zeroQuat = good, nanPos = good, farPos = good;
    zeroQuat.quat[0] = zeroQuat.quat[1] = zeroQuat.quat[2] = zeroQuat.quat[3] = 0;
    nanPos.pos[2] = NaN;
    farPos.pos[0] = 2 * NETSTATE_MAX_COORD;
    netvel_t infSpin = still, fast = still;
    infSpin.angular[1] = INF;
    fast.linear[0] = 2 * NETSTATE_MAX_SPEED;
    const Case cases[] = {
        {"zero quaternion", zeroQuat, still, false}, {"NaN position", nanPos, still, true},
        {"far position", farPos, still, false},      {"infinite spin", good, infSpin, true},
        {"too fast", good, fast, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BodyState before = stateOf(hull->body);
        netpose_t pose = c.pose;
        netvel_t vel = c.vel;
        EXPECT_FALSE(wld_bodyState(hull, &pose, c.withVel ? &vel : nullptr, false));
        EXPECT_TRUE(sameState(stateOf(hull->body), before));
        EXPECT_LE(hull->correctionWeight, 0.0f);
    }
}

// Records whose contents are bad: what is taken, what is refused.
struct BadCase {
    const char* name;
    void (*spoil)(netstate_t&);
    bool posesTaken, velocitiesTaken, aimTaken;
};

const BadCase BAD_CASES[] = {
    {"NaN_position", [](netstate_t& r) { setF32(r, 176, NaN); }, false, false, true},
    {"inf_position", [](netstate_t& r) { setF32(r, 16 + 4, INF); }, false, false, true},
    {"minus_inf_position", [](netstate_t& r) { setF32(r, 136 + 8, -INF); }, false, false, true},
    {"huge_position", [](netstate_t& r) { setF32(r, 96, 1e30f); }, false, false, true},
    {"zero_quaternion",
     [](netstate_t& r) {
         for (int i = 0; i < 4; ++i)
             setI16(r, 76 + 12 + 2 * i, 0);
     },
     false, false, true},
    {"NaN_velocity", [](netstate_t& r) { setF32(r, 316 + 20, NaN); }, true, false, true},
    {"inf_velocity", [](netstate_t& r) { setF32(r, 196, -INF); }, true, false, true},
    {"huge_velocity", [](netstate_t& r) { setF32(r, 388 + 4, 3e38f); }, true, false, true},
    {"NaN_aim", [](netstate_t& r) { setF32(r, 4, NaN); }, true, true, false},
    {"inf_aim", [](netstate_t& r) { setF32(r, 8, INF); }, true, true, false},
    {"huge_aim", [](netstate_t& r) { setF32(r, 0, -1e30f); }, true, true, false},
    {"vertical_aim",
     [](netstate_t& r) {
         setF32(r, 0, 0.0f);
         setF32(r, 4, 0.0f);
         setF32(r, 8, 1.0f);
     },
     true, true, false},
    {"everything_NaN",
     [](netstate_t& r) {
         for (int at = 0; at < 12; at += 4)
             setF32(r, at, NaN);
         for (int k = 0; k < NETSTATE_PARTS; ++k) {
             for (int i = 0; i < 3; ++i)
                 setF32(r, 16 + 20 * k + 4 * i, NaN);
             for (int i = 0; i < 6; ++i)
                 setF32(r, 196 + 24 * k + 4 * i, NaN);
         }
     },
     false, false, false},
    // A whole vehicle's wheel 3 m from its body, or driven away from it at
    // 30 m/s, a turret spinning at 100 rad/s, the whole vehicle at 60 m/s:
    // refused.
    {"torn_vehicle", [](netstate_t& r) { setF32(r, 16, f32(r, 176) + 3.0f); }, false, false, true},
    {"wheel_driven_off", [](netstate_t& r) { setF32(r, 196, f32(r, 388) + 30.0f); }, true, false, true},
    {"turret_spun", [](netstate_t& r) { setF32(r, 364 + 20, 100.0f); }, true, false, true},
    {"vehicle_too_fast",
     [](netstate_t& r) {
         for (int k = 0; k < NETSTATE_PARTS; ++k)
             setF32(r, 196 + 24 * k, 60.0f);
     },
     true, false, true},
    // Taken: a wheel 0.3 m out of place and 10 m/s off its body's speed
    // (within what a whole vehicle may show), a non-unit but usable quaternion (the physics normalises it) and
    // a non-unit aim, used as it comes.
    {"extreme_quaternion",
     [](netstate_t& r) {
         for (int i = 0; i < 4; ++i)
             setI16(r, 176 + 12 + 2 * i, -32768);
     },
     true, true, true},
    {"slack_wheel",
     [](netstate_t& r) {
         setF32(r, 16, f32(r, 16) + 0.3f);
         setF32(r, 196, f32(r, 196) + 10.0f);
     },
     true, true, true},
    {"long_aim",
     [](netstate_t& r) {
         setF32(r, 0, 2.0f);
         setF32(r, 4, 0.0f);
         setF32(r, 8, -0.5f);
     },
     true, true, true},
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadRecord : public NetStateTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadRecord, LeavesTheWorldUnharmed)
{
    const BadCase& c = GetParam();
    arena(0);
    quietRun(20);
    player()->accel = 0.5f;
    for (int k = 0; k < NETSTATE_PARTS; ++k)
        dBodySetLinearVel(part(player(), k)->body, 0.5, 0.25 * k, 1);
    ASSERT_TRUE(player()->turret->setAim({0.0f, 1.0f, 0.1f}));
    netstate_t rec = packedAtPeer(true);
    rec.bytes[14] = NETSTATE_FIRED;
    c.spoil(rec);

    VantorObj* r = peer();
    const VehicleState before = vehicleState(r);
    const vec3_t aimBefore = r->turret->aimDir;
    const bool all = apply(rec, true);
    EXPECT_EQ(all, c.posesTaken && c.velocitiesTaken && c.aimTaken);

    for (int k = 0; k < NETSTATE_PARTS; ++k) {
        SCOPED_TRACE("part " + std::to_string(k));
        const BodyState now = stateOf(part(r, k)->body);
        const netpose_t pose = netstate_getPose(&rec, k);
        if (c.posesTaken) {
            EXPECT_EQ(float(now.pos[0]), pose.pos[0]);
            EXPECT_EQ(part(r, k)->correctionWeight, 1.0f);
        } else {
            EXPECT_TRUE(sameState(now, before.parts[k]));
            EXPECT_EQ(part(r, k)->correctionWeight, before.weights[k]);
        }
        if (c.posesTaken && !c.velocitiesTaken) {
            EXPECT_EQ(std::memcmp(now.lin, before.parts[k].lin, sizeof now.lin), 0);
            EXPECT_EQ(std::memcmp(now.ang, before.parts[k].ang, sizeof now.ang), 0);
        }
        if (c.velocitiesTaken) {
            EXPECT_EQ(float(now.lin[1]), 0.25f * k);
        }
    }
    if (c.aimTaken) {
        EXPECT_EQ(r->turret->aimDir.x, f32(rec, 0));
        EXPECT_EQ(r->turret->aimDir.z, f32(rec, 8));
    } else {
        EXPECT_EQ(std::memcmp(&r->turret->aimDir, &aimBefore, sizeof aimBefore), 0);
    }
    // Controls and flags are used whatever else was refused.
    EXPECT_EQ(r->accel, 63.0f / 127.0f);
    EXPECT_EQ(bulletsOf(r), 1);

    EXPECT_EQ(firstNonFinite(), "");
    quietRun(60);
    EXPECT_EQ(firstNonFinite(), "");
    EXPECT_TRUE(endGames.empty());
}

INSTANTIATE_TEST_SUITE_P(NetState, BadRecord, ::testing::ValuesIn(BAD_CASES),
                         [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST_F(NetStateTest, OnlyWholeRecordsAreApplied)
{
    arena(0);
    quietRun(5);
    for (int k = 0; k < NETSTATE_PARTS; ++k)
        dBodySetLinearVel(part(player(), k)->body, 3, 2, 1);
    netstate_t rec = packedAtPeer(true);
    rec.bytes[14] = NETSTATE_FIRED | NETSTATE_DESTROYED | NETSTATE_FORFEIT;
    uint8_t datagram[1500] = {};
    std::memcpy(datagram, rec.bytes, sizeof rec.bytes);

    VantorObj* r = peer();
    const VehicleState before = vehicleState(r);
    const int lengths[] = {0, 1, 15, 16, 195, 197, 300, 411, 413, 1500, -1, -412};
    for (int len : lengths) {
        SCOPED_TRACE(len);
        EXPECT_FALSE(netstate_apply(datagram, len));
    }
    EXPECT_FALSE(netstate_apply(nullptr, NETSTATE_LONG_SIZE));
    for (int k = 0; k < NETSTATE_PARTS; ++k)
        EXPECT_TRUE(sameState(stateOf(part(r, k)->body), before.parts[k])) << "part " << k;
    EXPECT_EQ(bulletsOf(r), 0);
    EXPECT_FALSE(player()->destroyed);
    EXPECT_FALSE(wld_peerForfeited);
    EXPECT_EQ(r->accel, 0.0f);

    // 196 bytes: the short form, velocities untouched; 412: the long form.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(netstate_apply(datagram, NETSTATE_SHORT_SIZE));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::memcmp(dBodyGetLinearVel(r->body), before.parts[8].lin, sizeof before.parts[8].lin), 0);
    EXPECT_EQ(bulletsOf(r), 1);
    EXPECT_TRUE(player()->destroyed);
    EXPECT_TRUE(wld_peerForfeited);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(netstate_apply(datagram, NETSTATE_LONG_SIZE));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dBodyGetLinearVel(r->body)[0], 3.0);
}

TEST_F(NetStateTest, NoWorldNoVehiclesNothingHappens)
{
    netstate_t rec;
    std::memset(rec.bytes, 0x5A, sizeof rec.bytes);
    EXPECT_FALSE(wld_netState(&rec, true, true));
    EXPECT_EQ(rec.bytes[0], 0x5A); // untouched
    EXPECT_FALSE(wld_netState(&rec, false, true));
    EXPECT_FALSE(netstate_apply(rec.bytes, NETSTATE_LONG_SIZE));
}

// Parts thrown metres apart, driven apart or spun fast: a whole copy of the
// peer's vehicle refuses them, a wreck takes them.
TEST_F(NetStateTest, OnlyAWreckTakesPartsThatDoNotHoldTogether)
{
    for (bool wreck : {false, true}) {
        SCOPED_TRACE(wreck ? "wreck" : "whole");
        arena(0);
        quietRun(10);
        if (wreck) {
            const vec3_t up = {0, 0, 1};
            testing::internal::CaptureStdout();
            peer()->explode(&up);
            testing::internal::GetCapturedStdout();
        }
        VantorObj* r = peer();
        netstate_t thrown = packedAtPeer(false);
        setF32(thrown, SLOTS[3].poseAt + 4, f32(thrown, SLOTS[3].poseAt + 4) + 40.0f); // wheel 3, 40 m
        const dReal before = dBodyGetPosition(r->wheels[3]->body)[1];
        EXPECT_EQ(apply(thrown, false), wreck);
        EXPECT_EQ(float(dBodyGetPosition(r->wheels[3]->body)[1]),
                  wreck ? f32(thrown, SLOTS[3].poseAt + 4) : float(before));

        netstate_t driven = packedAtPeer(true);
        setF32(driven, SLOTS[5].velAt, 40.0f);      // wheel 5 flies off at 40 m/s
        setF32(driven, SLOTS[7].velAt + 20, 80.0f); // the turret spins at 80 rad/s
        dBodySetLinearVel(r->wheels[5]->body, 0, 0, 0);
        EXPECT_EQ(apply(driven, true), wreck);
        EXPECT_EQ(dBodyGetLinearVel(r->wheels[5]->body)[0], wreck ? 40.0 : 0.0);
        EXPECT_EQ(float(dBodyGetPosition(r->wheels[5]->body)[0]), f32(driven, SLOTS[5].poseAt)); // poses taken

        quietRun(120);
        EXPECT_EQ(firstNonFinite(), "");
        destroy();
    }
}

// Records of random bytes, and records whose every value lies within the
// accepted bounds but is otherwise arbitrary (parts holding together up to
// the limits of a whole vehicle or flying apart, odd quaternions, fast
// spins, any aim), applied between frames, on a whole copy of the peer's
// vehicle and then on a wreck; now and then the world runs on for seconds
// so that a runaway would show. The physics must stay finite and nothing
// may abort.
TEST_F(NetStateTest, RandomRecordsNeverPoisonThePhysics)
{
    arena(0);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto anyInt16 = [&] { return int16_t(byte(rng) << 8 | byte(rng)); };
    auto ball = [&] { // a random point in the unit ball
        vec3_t v;
        do
            v = {unit(rng), unit(rng), unit(rng)};
        while (dot(v, v) > 1.0f);
        return v;
    };
    auto clampCoord = [](float c) { return std::fmax(-NETSTATE_MAX_COORD, std::fmin(NETSTATE_MAX_COORD, c)); };
    auto clampSpeed = [](float c) { return std::fmax(-NETSTATE_MAX_SPEED, std::fmin(NETSTATE_MAX_SPEED, c)); };
    int posesTaken[2] = {0, 0};
    testing::internal::CaptureStdout();
    for (int round = 0; round < 200; ++round) {
        const int wreck = round >= 100 ? 1 : 0;
        if (round == 100) {
            const vec3_t up = {0, 0, 1};
            peer()->explode(&up);
        }
        netstate_t rec;
        for (uint8_t& b : rec.bytes)
            b = uint8_t(byte(rng));
        if (round % 2 == 1) {
            // Parts that hold together (as a whole copy needs), or not.
            const bool together = round % 8 < 4;
            const float reach = (round % 4 == 1) ? 30.0f : NETSTATE_MAX_COORD;
            const float speed = (round % 16 == 1) ? NETSTATE_MAX_SPEED : 20.0f;
            const float hull[3] = {reach * unit(rng), reach * unit(rng), reach * unit(rng)};
            const vec3_t drift = ball() * (together && round % 16 != 1 ? 0.95f * NETSTATE_MAX_DRIFT : speed);
            for (int k = 0; k < NETSTATE_PARTS; ++k) {
                const float reachOut = together ? 0.95f * NETSTATE_MAX_SPREAD : NETSTATE_MAX_COORD;
                const vec3_t at = k == 8 ? vec3_t{0, 0, 0} : ball() * reachOut;
                const vec3_t slip = k == 8 ? vec3_t{0, 0, 0} : ball() * (together ? 0.95f * NETSTATE_MAX_SLIP : speed);
                const vec3_t spin = ball() * (together ? 0.95f * NETSTATE_MAX_SPIN : speed);
                netpose_t pose = {{clampCoord(hull[0] + at.x), clampCoord(hull[1] + at.y), clampCoord(hull[2] + at.z)},
                                  {anyInt16(), anyInt16(), anyInt16(), 1}};
                netstate_putPose(&rec, k, &pose);
                const vec3_t lin = drift + slip;
                netvel_t vel = {{clampSpeed(lin.x), clampSpeed(lin.y), clampSpeed(lin.z)}, {spin.x, spin.y, spin.z}};
                netstate_putVelocity(&rec, k, &vel);
            }
            for (int i = 0; i < 3; ++i)
                netstate_putFloat(&rec, 4 * i, NETSTATE_MAX_AIM * unit(rng));
        }
        peer()->correctionWeight = 0.0f;
        wld_netState(&rec, false, round % 3 != 0);
        posesTaken[wreck] += peer()->correctionWeight == 1.0f ? 1 : 0;
        run(round % 20 == 19 ? 300 : 2);
        const std::string bad = firstNonFinite();
        if (!bad.empty()) {
            testing::internal::GetCapturedStdout();
            FAIL() << "after record " << round << ": " << bad;
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(posesTaken[0], 10);
    EXPECT_GT(posesTaken[1], 20);
}

} // namespace
