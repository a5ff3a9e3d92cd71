/*
 * Builds a six-wheeled vehicle with an optional turret, drives it from input messages or a simple
 * autopilot, and breaks it apart when a bullet hits. Input handlers set accel and steer on the
 * latest vehicle. highFrequencyUpdate turns those values into wheel angles and speeds on each
 * sub-step and forwards the call to the turret. onCollision only records a bullet hit, and update
 * applies it through explode on its next call.
 */
#include "PI/VehicleObjects/vantorobj.h"

#include "Base/log.h"
#include "Base/nfy.h"
#include "PI/VehicleObjects/turret.h"
#include "PI/WorldObjects/bullet.h"
#include "PI/WorldObjects/shapes.h"
#include "PI/models.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

VantorObj* VantorObj::inputTarget = nullptr;

namespace {

// Wheel centres relative to the body's centre; even indices on the left.
const vec3_t WHEEL_OFFSETS[VANTOR_WHEELS] = {
    {0.6f, 0.4f, -0.1f}, {0.6f, -0.4f, -0.1f}, {0.0f, 0.4f, -0.1f},
    {0.0f, -0.4f, -0.1f}, {-0.6f, 0.4f, -0.1f}, {-0.6f, -0.4f, -0.1f},
};
// The front and rear pairs steer. The middle pair, wheels 2 and 3, is held straight by stops that
// the constructor sets.
const int STEERED[4] = {0, 1, 4, 5};

// A point in [-0.5, 0.5]^3 on a grid of 1/31, from the C library's rand.
void kickPoint(dReal* p)
{
    // The low five bits of each rand value give 0..31, so 0 maps to -0.5 and 31 maps to 0.5.
    const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
    p[0] = dReal(float((r3 & 31) / 31.0 - 0.5));
    p[1] = dReal(float((r2 & 31) / 31.0 - 0.5));
    p[2] = dReal(float((r1 & 31) / 31.0 - 0.5));
}

void kick(dBodyID body, const vec3_t& dir, float strength)
{
    dReal p[3];
    kickPoint(p);
    dBodyAddForceAtRelPos(body, strength * dir.x, strength * dir.y, strength * dir.z, p[0], p[1], p[2]);
}

// A setting from an input message, or false when it is missing or not a number.
bool inputSetting(const char* msg, float* value)
{
    const float v = nfy_getFloat(msg, "setting");
    // The first test fails for NaN and for -FLT_MAX or lower; isfinite rejects the infinities.
    if (!(v > -FLT_MAX) || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

vec3_t planar(vec3_t v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y);
    return l > 0.0f ? vec3_t{v.x / l, v.y / l, 0.0f} : vec3_t{0.0f, 0.0f, 0.0f};
}

} // namespace

VantorWheelObj::VantorWheelObj(const char* name, dWorldID world, dSpaceID space, const vec3_t* pos, float radius,
                               float length)
    : CylObj(name, &geom_wheel, world, space, pos, radius, length), owner(nullptr)
{
    addReplayBuffer();
}

VantorWheelObj::~VantorWheelObj() { owner = nullptr; }

void VantorWheelObj::onCollision(WorldObj* other)
{
    if (owner)
        owner->onCollision(other);
}

// isAI holds for a vehicle that is neither the player's nor remote. driveTarget starts at the
// spawn point, so driveToTarget holds accel and steer at 0 while the vehicle stays within 0.3 of
// it.
VantorObj::VantorObj(const char* name, dWorldID world, dSpaceID space, const vec3_t* pos, bool isPlayer,
                     bool isRemote)
    : VehicleObj(name, &geom_body, world), isPlayer(isPlayer), isRemote(isRemote), isAI(!isPlayer && !isRemote),
      turret(nullptr), wheels{}, controlled(false), hitBy{}, destroyed(false), driveTarget{pos->x, pos->y, 0.0f},
      alignThreshold(0.7f), accel(0.0f), steer(0.0f), vehicleSpace(nullptr), hullGeom(nullptr), noseGeom(nullptr),
      worldSpace(space), wheelJoints{}, turretJoint(nullptr), wheelPids{}
{
    vehicleSpace = dSimpleSpaceCreate(space);
    dSpaceSetCleanup(vehicleSpace, 0);

    // Auto-disable is off here and on every wheel, so ODE does not put the vehicle to sleep on its
    // own.
    dBodySetAutoDisableFlag(body, 0);
    dBodySetPosition(body, pos->x, pos->y, pos->z);
    dQuaternion q;
    dQFromAxisAndAngle(q, 1, 0, 0, 0);
    dBodySetQuaternion(body, q);
    dMass m;
    dMassSetZero(&m);
    dMassSetBox(&m, 1, 1.8, 0.8, 0.25);
    dMassAdjust(&m, 0.8);
    dBodySetMass(body, &m);

    hullGeom = dCreateBox(vehicleSpace, 1.62, 0.8, 0.4);
    shapes_attach(hullGeom, body, this, CAT_HULL, COLLIDE_SOLID);
    dGeomSetOffsetPosition(hullGeom, -0.09, 0, 0.05);

    noseGeom = dCreateBox(vehicleSpace, 0.28, 0.8, 0.28);
    shapes_attach(noseGeom, body, this, CAT_HULL, COLLIDE_SOLID);
    dGeomSetOffsetPosition(noseGeom, 0.72, 0, 0.05);
    dQuaternion noseQ;
    dQFromAxisAndAngle(noseQ, 0, 1, 0, M_PI / 4);
    dGeomSetOffsetQuaternion(noseGeom, noseQ);

    for (int i = 0; i < VANTOR_WHEELS; ++i) {
        const vec3_t c = *pos + WHEEL_OFFSETS[i];
        VantorWheelObj* w = new VantorWheelObj(isPlayer ? "playerwheel" : "enemywheel", world, vehicleSpace, &c,
                                               0.25f, 0.3f);
        wheels[i] = w;
        w->owner = this;
        dBodySetAutoDisableFlag(w->body, 0);
        dBodySetAngularVel(w->body, 0, 0, 0);
        dBodySetLinearVel(w->body, 0, 0, 0);
        dBodySetAngularDamping(w->body, 0.001);
        dQuaternion turn, turned;
        // The odd (right-hand) wheels are turned half a turn about the vertical.
        dQFromAxisAndAngle(turn, 0, 0, 1, (i & 1) ? M_PI : 0.0);
        dQMultiply0(turned, turn, dBodyGetQuaternion(w->body));
        dBodySetQuaternion(w->body, turned);
        dGeomSetCategoryBits(w->geom, CAT_WHEEL);
    }
    for (int i = 0; i < VANTOR_WHEELS; ++i) {
        dJointID j = dJointCreateHinge2(world, nullptr);
        wheelJoints[i] = j;
        dJointAttach(j, body, wheels[i]->body);
        const dReal* wp = dBodyGetPosition(wheels[i]->body);
        // The anchor sits 0.1 from the wheel's centre toward the centreline, so y 0.4 becomes 0.3
        // and y -0.4 becomes -0.3. Axis 1 (vertical) steers the wheel and axis 2 (y) spins it.
        dJointSetHinge2Anchor(j, wp[0], wp[1] + ((i & 1) ? 0.1 : -0.1), wp[2]);
        const dReal axis1[3] = {0, 0, 1}, axis2[3] = {0, 1, 0};
        dJointSetHinge2Axes(j, axis1, axis2);
        dJointSetHinge2Param(j, dParamSuspensionERP, 0.13);
        dJointSetHinge2Param(j, dParamSuspensionCFM, 0.34);
        dJointSetHinge2Param(j, dParamERP, 0.99);
        dJointSetHinge2Param(j, dParamCFM, 0.005);
        dJointSetHinge2Param(j, dParamERP2, 0.7);
        dJointSetHinge2Param(j, dParamCFM2, 0.01);
    }
    for (int i = 2; i <= 3; ++i) {
        // Equal low and high stops at 0 fix the steering angle of the middle wheels.
        dJointSetHinge2Param(wheelJoints[i], dParamLoStop, 0);
        dJointSetHinge2Param(wheelJoints[i], dParamHiStop, 0);
        dJointSetHinge2Param(wheelJoints[i], dParamLoStop, 0);
        dJointSetHinge2Param(wheelJoints[i], dParamHiStop, 0);
        dJointSetHinge2Param(wheelJoints[i], dParamStopERP, 0.99);
        dJointSetHinge2Param(wheelJoints[i], dParamStopCFM, 0.01);
    }

    // A vehicle named "drone" gets no turret, and every turret use in this file checks for null.
    if (std::strcmp(name, "drone") != 0) {
        const vec3_t t = *pos + vec3_t{0.0f, 0.0f, 0.35f};
        turret = new Turret(isPlayer ? "playerturret" : "enemyturret", world, space, vehicleSpace, &t, isPlayer,
                            isRemote);
        turretJoint = dJointCreateHinge(world, nullptr);
        turret->vehicle = this;
        dJointAttach(turretJoint, body, turret->body);
        dJointSetHingeAnchor(turretJoint, t.x, t.y, t.z);
        dJointSetHingeAxis(turretJoint, 0, 0, 1);
        dJointSetHingeParam(turretJoint, dParamCFM, 0.05);
        dJointSetHingeParam(turretJoint, dParamERP, 0.6);
        dJointSetHingeParam(turretJoint, dParamFMax, 5);
        // The vehicle keeps ownership of this joint and destroys it; the turret only steers it.
        turret->orbitJoint = turretJoint;
    }

    for (pidctl_t& p : wheelPids) {
        p.kp = -20.0f;
        p.ki = -3.0f;
        p.kd = -0.5f;
        p.angular = true;
        pid_reset(&p);
    }
    addReplayBuffer();
    inputTarget = this;
}

VantorObj::~VantorObj()
{
    // Controls are released first so that the observers are removed. The turret joint goes before
    // the turret, the geoms before their space, and each wheel's joint before its wheel.
    setControlled(false);
    if (turretJoint) {
        dJointDestroy(turretJoint);
        turretJoint = nullptr;
    }
    if (turret) {
        delete turret;
        turret = nullptr;
    }
    dGeomDestroy(hullGeom);
    hullGeom = nullptr;
    dGeomDestroy(noseGeom);
    noseGeom = nullptr;
    dSpaceDestroy(vehicleSpace);
    vehicleSpace = nullptr;
    for (int i = 0; i < VANTOR_WHEELS; ++i) {
        if (wheelJoints[i]) {
            dJointDestroy(wheelJoints[i]);
            wheelJoints[i] = nullptr;
        }
        delete wheels[i];
        wheels[i] = nullptr;
    }
    if (inputTarget == this)
        inputTarget = nullptr;
}

void VantorObj::draw(renderctx_t* ctx)
{
    WorldObj::draw(ctx);
    for (VantorWheelObj* w : wheels)
        w->draw(ctx);
    if (turret)
        turret->draw(ctx);
}

void VantorObj::drawShadow(renderctx_t* ctx)
{
    WorldObj::drawShadow(ctx);
    for (VantorWheelObj* w : wheels)
        w->drawShadow(ctx);
    if (turret)
        turret->drawShadow(ctx);
}

void VantorObj::drawEdges(renderctx_t* ctx)
{
    WorldObj::drawEdges(ctx);
    for (VantorWheelObj* w : wheels)
        w->drawEdges(ctx);
    if (turret)
        turret->drawEdges(ctx);
}

void VantorObj::setReplayFrame(int offset)
{
    WorldObj::setReplayFrame(offset);
    for (VantorWheelObj* w : wheels)
        w->setReplayFrame(offset);
    if (turret)
        turret->setReplayFrame(offset);
}

void VantorObj::onCollision(WorldObj* other)
{
    // Only an object named exactly "bullet" counts, so peer bullets do nothing here, and the cast
    // relies on that name. A later hit that arrives before update runs overwrites the first one.
    if (std::strcmp(other->name, "bullet") != 0)
        return;
    Bullet* b = static_cast<Bullet*>(other);
    if (b->exploded)
        return;
    const dReal* p = dBodyGetPosition(b->body);
    hitBy.set = true;
    hitBy.direction = b->transform.column(0);
    hitBy.startPos = b->startPos;
    hitBy.position = {float(p[0]), float(p[1]), float(p[2])};
}

vec3_t VantorObj::getPosition() { return transform.column(3); }

void VantorObj::setControlled(bool on)
{
    if (on == controlled)
        return;
    controlled = on;
    // The turret takes the same state and registers or drops its own gun-control observer.
    if (turret)
        turret->setControlled(on);
    if (on) {
        nfy_addObserver("accelcontrol", VantorObj_onAccel);
        nfy_addObserver("steer", VantorObj_onSteer);
        nfy_addObserver("fire", VantorObj_onFire);
        dBodyEnable(body);
    } else {
        nfy_removeObserver("accelcontrol", VantorObj_onAccel);
        nfy_removeObserver("steer", VantorObj_onSteer);
        nfy_removeObserver("fire", VantorObj_onFire);
        dBodyDisable(body);
        for (VantorWheelObj* w : wheels)
            dBodyDisable(w->body);
    }
}

bool VantorObj::isControlled() { return controlled; }

void VantorObj_onSteer(const char* msg)
{
    float v;
    // A missing or non-numeric setting leaves the value unchanged. The range is not checked.
    if (VantorObj::inputTarget && inputSetting(msg, &v))
        VantorObj::inputTarget->steer = v;
}

void VantorObj_onAccel(const char* msg)
{
    float v;
    if (VantorObj::inputTarget && inputSetting(msg, &v))
        VantorObj::inputTarget->accel = v;
}

void VantorObj_onFire(const char*)
{
    if (VantorObj::inputTarget)
        VantorObj::inputTarget->fire();
}

// Removes only the fire observer and leaves controlled unchanged.
void VantorObj_releaseFire() { nfy_removeObserver("fire", VantorObj_onFire); }

void VantorObj::update(float dt)
{
    // The body, turret and wheels are still stepped after destruction; only driving and hit
    // handling stop.
    DynamicWorldObj::update(dt);
    if (turret)
        turret->updateFromVehicle(dt, worldSpace);
    for (VantorWheelObj* w : wheels)
        w->update(dt);
    if (destroyed)
        return;
    if (isAI)
        driveToTarget(dt);
    if (hitBy.set) {
        logline("Got hit by %s", "bullet");
        explode(&hitBy.direction);
    }
}

void VantorObj::highFrequencyUpdate(float dt)
{
    if (destroyed)
        return;
    if (turret)
        turret->highFrequencyUpdate(dt);

    // Driving asks for a wheel speed of -12 per unit of accel, with up to 0.8 torque. With accel
    // at 0, the wheels are held toward no spin with 0.2 torque.
    const float spinRate = accel != 0.0f ? -12.0f * accel : 0.0f;
    const float maxTorque = accel != 0.0f ? 0.8f : 0.2f;
    const float d = 0.6f * steer;
    float angle[VANTOR_WHEELS];
    for (int i = 0; i < VANTOR_WHEELS; ++i)
        angle[i] = float(dJointGetHinge2Angle1(wheelJoints[i]));
    float target[VANTOR_WHEELS] = {d, d, 0.0f, 0.0f, -d, -d};
    float radius[VANTOR_WHEELS] = {1000, 1000, 1000, 1000, 1000, 1000};
    float ref = 1000.0f;
    // Beyond 0.05 of steer, the wheels follow a turning circle. The inner front wheel keeps d, the
    // outer one gets the smaller angle a, and the rear wheels mirror the front. Each wheel's speed
    // scales by its radius over ref. With steer 1: d = 0.6, R0 ≈ 0.88, ref ≈ 1.18, Ro ≈ 1.48 and a
    // ≈ 0.39. The inner and outer steered wheels then spin at about 0.90 and 1.35 times the base
    // rate, and the middle wheels at about 0.75 and 1.25.
    if (std::fabs(d) > 0.05f) {
        const float R0 = 0.6f / std::tan(std::fabs(d));
        ref = R0 + 0.4f - 0.1f;
        const float Ro = ref + 0.4f - 0.1f;
        const float a = std::atan(0.6f / Ro);
        const float inner = std::sqrt(R0 * R0 + 0.36f), outer = std::sqrt(Ro * Ro + 0.36f);
        if (d < 0.0f) { // turning left: the even wheels are inside
            target[1] = -a;
            target[5] = a;
            const float r[VANTOR_WHEELS] = {inner, outer, R0, Ro, inner, outer};
            std::memcpy(radius, r, sizeof r);
        } else { // turning right: the odd wheels are inside
            target[0] = a;
            target[4] = -a;
            const float r[VANTOR_WHEELS] = {outer, inner, Ro, R0, outer, inner};
            std::memcpy(radius, r, sizeof r);
        }
    }
    // Each steered wheel reaches its angle through a velocity from its PID, and the force limit
    // and ±0.75 stops are set again on every sub-step.
    for (int i : STEERED) {
        const float out = pid_update(&wheelPids[i], dt, angle[i], target[i]);
        dJointID j = wheelJoints[i];
        dJointSetHinge2Param(j, dParamVel, out);
        dJointSetHinge2Param(j, dParamFMax, 9);
        dJointSetHinge2Param(j, dParamLoStop, -0.75);
        dJointSetHinge2Param(j, dParamHiStop, 0.75);
        dJointSetHinge2Param(j, dParamFudgeFactor, 0.1);
    }
    for (int i = 0; i < VANTOR_WHEELS; ++i) {
        dJointSetHinge2Param(wheelJoints[i], dParamVel2, spinRate * radius[i] / ref);
        dJointSetHinge2Param(wheelJoints[i], dParamFMax2, maxTorque);
    }
}

// Returns false when the geom's body is not one of this vehicle's wheels. The spin is the size of
// the angular velocity, so it has no sign.
bool VantorObj::wheelSpinOfGeom(dGeomID geom, float* spin)
{
    dBodyID b = dGeomGetBody(geom);
    for (int i = 0; i < VANTOR_WHEELS; ++i) {
        if (wheels[i] && wheels[i]->body == b) {
            *spin = wheelSpin(i);
            return true;
        }
    }
    return false;
}

float VantorObj::wheelSpin(int i)
{
    const dReal* w = dBodyGetAngularVel(wheels[i]->body);
    return float(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
}

vec3_t VantorObj::wheelPosition(int i)
{
    const dReal* p = dBodyGetPosition(wheels[i]->body);
    return {float(p[0]), float(p[1]), float(p[2])};
}

float VantorObj::meanWheelSpin()
{
    float sum = 0.0f;
    for (int i = 0; i < VANTOR_WHEELS; ++i)
        sum += wheelSpin(i);
    return sum / VANTOR_WHEELS;
}

bool VantorObj::isSlow()
{
    // Only speed along the body's x axis counts, so sliding sideways at any speed still reads as
    // slow.
    const dReal* v = dBodyGetLinearVel(body);
    const dReal* R = dBodyGetRotation(body);
    const dReal x[3] = {R[0], R[4], R[8]};
    return std::fabs(dCalcVectorDot3(v, x)) < 0.2;
}

vec3_t VantorObj::directionOfInterest()
{
    if (!destroyed && turret)
        return turret->transform.column(0);
    return transform.column(0);
}

vec3_t VantorObj::aimDirection()
{
    if (!destroyed && turret)
        return turret->aimDirection();
    return transform.column(0);
}

vec3_t VantorObj::probePoint(int k)
{
    // k wraps into 0..8, even when negative: 0 is the body, 1 the turret, 2 the barrel, and 3 to 8
    // are wheels 0 to 5. For example, k = -1 gives wheel 5. Without a turret, 1 and 2 return the
    // body.
    const int n = ((k % 9) + 9) % 9;
    if (n == 0)
        return transform.column(3);
    if (n == 1)
        return turret ? turret->transform.column(3) : transform.column(3);
    if (n == 2)
        return turret ? turret->barrel->transform.column(3) : transform.column(3);
    return wheels[n - 3]->transform.column(3);
}

float VantorObj::turretRate() { return turretJoint ? float(dJointGetHingeParam(turretJoint, dParamVel)) : 0.0f; }

void VantorObj::driveToTarget(float)
{
    const vec3_t p = transform.column(3);
    const float dx = driveTarget.x - p.x, dy = driveTarget.y - p.y;
    const float dist2 = dx * dx + dy * dy;
    // 0.09 is 0.3 squared, so the vehicle stops within 0.3 of the target.
    if (dist2 <= 0.09f) {
        accel = 0.0f;
        steer = 0.0f;
        return;
    }
    const float dist = std::sqrt(dist2);
    const vec3_t u = {dx / dist, dy / dist, 0.0f};
    const vec3_t f = planar(transform.column(0));
    const vec3_t s = planar(transform.column(1));
    const float fwd = dot(f, u);
    const float side = dot(s, u);
    // The threshold gives hysteresis. Once aligned, the vehicle keeps driving while |fwd| > 0.7.
    // After it falls out of line, it turns until |fwd| > 0.99, which is about 8 degrees off. While
    // aligned, steer is proportional to side and accel approaches ±0.88 (0.0352 / 0.04), reversing
    // toward a target behind. While turning, steer is full and accel approaches -0.4.
    if (fwd > alignThreshold || fwd < -alignThreshold) {
        alignThreshold = 0.7f;
        steer = -3.0f * side;
        accel = fwd > 0.0f ? 0.96f * accel + 0.0352f : 0.96f * accel - 0.0352f;
    } else {
        alignThreshold = 0.99f;
        steer = side > 0.0f ? 1.0f : -1.0f;
        accel = 0.96f * accel - 0.016f;
    }
}

bool VantorObj::fire()
{
    if (destroyed || !turret)
        return false;
    // The gunshot notice is posted only when the vehicle is whole and has a turret.
    turret->fire(worldSpace);
    nfy_post("gunshot");
    return true;
}

bool VantorObj::explode(const vec3_t* dir)
{
    // A second call returns false, so the kicks and notices happen only once.
    if (destroyed)
        return false;
    destroyed = true;
    if (turret)
        dBodyEnable(turret->body);
    dBodyEnable(body);
    dGeomBoxSetLengths(hullGeom, 1.62, 0.5, 0.4);
    dGeomBoxSetLengths(noseGeom, 0.28, 0.5, 0.28);
    // The wheel joints are broken, and the wheel, hull and nose geoms move from vehicleSpace into
    // the world space, so they are no longer grouped with the vehicle.
    for (int i = 0; i < VANTOR_WHEELS; ++i) {
        if (wheelJoints[i]) {
            dJointDestroy(wheelJoints[i]);
            wheelJoints[i] = nullptr;
        }
        dSpaceRemove(vehicleSpace, wheels[i]->geom);
        dSpaceAdd(worldSpace, wheels[i]->geom);
    }
    dSpaceRemove(vehicleSpace, hullGeom);
    dSpaceRemove(vehicleSpace, noseGeom);
    dSpaceAdd(worldSpace, hullGeom);
    dSpaceAdd(worldSpace, noseGeom);
    if (turretJoint) {
        dJointDestroy(turretJoint);
        turretJoint = nullptr;
    }
    // Clearing orbitJoint makes the turret's steer do nothing from now on.
    if (turret)
        turret->orbitJoint = nullptr;
    // dir is dereferenced, so it must not be null. Each kick lands at a random point, with
    // strength 14 for the wheels and turret and 40 for the body.
    for (VantorWheelObj* w : wheels)
        kick(w->body, *dir, 14.0f);
    if (turret)
        kick(turret->body, *dir, 14.0f);
    kick(body, *dir, 40.0f);
    logline("%s exploded", name);
    nfy_post("explosion");
    return true;
}
