/*
 * Builds the turret, its barrel and their joints, steers both toward aimDir on each physics
 * sub-step, and fires bullets into a fixed ring. The owning vehicle supplies orbitJoint and calls
 * updateFromVehicle each frame and highFrequencyUpdate each sub-step. highFrequencyUpdate feeds
 * the two PID outputs to steer, which drives the orbit hinge and the barrel's motor and moves the
 * barrel's low stop. Collisions on the barrel pass to the turret and then to the vehicle, and draw
 * and replay calls cascade to the barrel and to each live bullet.
 */
#include "PI/VehicleObjects/turret.h"

#include "Base/log.h"
#include "Base/nfy.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/WorldObjects/bullet.h"
#include "PI/WorldObjects/shapes.h"
#include "PI/models.h"

#include <cmath>

// Holds the most recently constructed turret. Gun-control messages steer this turret, whichever
// turret registered the observer.
Turret* Turret::inputTarget = nullptr;

namespace {

// setBarrelLock keeps the barrel's movable low stop inside this range; the upper bound is π/4.
const float ELEV_LOW = -0.08f;
const float ELEV_HIGH = float(M_PI / 4);

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

const vec3_t BARREL_SIZE = {1.2f, 0.1f, 0.1f};
const vec3_t BARREL_OFFSET = {0.6f, 0.0f, 0.0f};

} // namespace

TurretBarrel::TurretBarrel(const char* name, dWorldID world, dSpaceID space, const vec3_t* position)
    : BoxObj(name, &geom_barrel, world, space, position, 1.0f, &BARREL_SIZE, &BARREL_OFFSET), turret(nullptr)
{
}

TurretBarrel::~TurretBarrel() { turret = nullptr; }

void TurretBarrel::onCollision(WorldObj* other)
{
    if (turret)
        turret->onCollision(other);
}

Turret::Turret(const char* name, dWorldID world, dSpaceID, dSpaceID vehicleSpace, const vec3_t* pos, bool isPlayer,
               bool isRemote)
    : DynamicWorldObj(name, &geom_turret, world), isRemote(isRemote), turretSpace(nullptr), geom(nullptr),
      controlled(false), aimDir{1.0f, 0.0f, 0.0f}, target(nullptr), orbitErr(1.0f), elevErr(1.0f),
      sinceShot(1000.0f), fired(false), barrel(nullptr), orbitJoint(nullptr), vehicle(nullptr), elevJoint(nullptr),
      elevMotor(nullptr), bullets{}, nextBullet(0), elevPid{}, orbitPid{}
{
    turretSpace = dSimpleSpaceCreate(vehicleSpace);
    // With cleanup off, destroying this space leaves its geoms alone, so the destructor destroys
    // geom itself.
    dSpaceSetCleanup(turretSpace, 0);
    dBodySetPosition(body, pos->x, pos->y, pos->z);
    geom = dCreateBox(turretSpace, 0.6, 0.5, 0.2);
    shapes_attach(geom, body, this, CAT_HULL, COLLIDE_SOLID);
    dMass m;
    dMassSetZero(&m);
    dMassSetBox(&m, 1, 0.6, 0.5, 0.2);
    dBodySetMass(body, &m);

    const vec3_t hingePoint = {pos->x + 0.15f, pos->y, pos->z};
    barrel = new TurretBarrel(isPlayer ? "playerbarrel" : "enemybarrel", world, turretSpace, &hingePoint);
    barrel->turret = this;

    // Elevation hinge about y at the barrel's root. The hinge's own motor has FMax 0, so the
    // angular motor below does the driving. setBarrelLock replaces this starting low stop at the
    // end of construction.
    elevJoint = dJointCreateHinge(world, nullptr);
    dJointAttach(elevJoint, body, barrel->body);
    dJointSetHingeAnchor(elevJoint, hingePoint.x, hingePoint.y, hingePoint.z);
    dJointSetHingeAxis(elevJoint, 0, 1, 0);
    dJointSetHingeParam(elevJoint, dParamLoStop, -0.2513274);
    dJointSetHingeParam(elevJoint, dParamHiStop, 0.7853982);
    dJointSetHingeParam(elevJoint, dParamCFM, 0.4);
    dJointSetHingeParam(elevJoint, dParamERP, 0.4);
    dJointSetHingeParam(elevJoint, dParamFMax, 0);
    dJointSetHingeParam(elevJoint, dParamFudgeFactor, 0.1);
    dJointSetHingeParam(elevJoint, dParamBounce, 0);
    dJointSetHingeParam(elevJoint, dParamStopERP, 0.5);
    dJointSetHingeParam(elevJoint, dParamStopCFM, 0.1);

    elevMotor = dJointCreateAMotor(world, nullptr);
    dJointAttach(elevMotor, body, barrel->body);
    dJointSetAMotorNumAxes(elevMotor, 1);
    dJointSetAMotorAxis(elevMotor, 0, 1, 0, 1, 0);
    dJointSetAMotorParam(elevMotor, dParamVel, 0);
    dJointSetAMotorParam(elevMotor, dParamFMax, 30000);
    dJointSetAMotorParam(elevMotor, dParamCFM, 0.4);
    dJointSetAMotorParam(elevMotor, dParamERP, 0.4);

    dGeomSetCategoryBits(barrel->geom, CAT_BARREL);
    dGeomSetCollideBits(barrel->geom, COLLIDE_SOLID);
    setBarrelLock(true);

    elevPid.kp = -4, elevPid.ki = -2, elevPid.kd = -0.4f, elevPid.angular = false;
    pid_reset(&elevPid);
    orbitPid.kp = -8, orbitPid.ki = -2, orbitPid.kd = -0.4f, orbitPid.angular = true;
    pid_reset(&orbitPid);

    addReplayBuffer();
    barrel->addReplayBuffer();
    inputTarget = this;
}

// Controls are released first, which removes the observer and stops the motors. The joints go
// before the barrel whose body they join, and geom goes before its space.
Turret::~Turret()
{
    setControlled(false);
    dJointDestroy(elevMotor);
    dJointDestroy(elevJoint);
    elevMotor = elevJoint = nullptr;
    delete barrel;
    barrel = nullptr;
    for (Bullet*& b : bullets) {
        delete b;
        b = nullptr;
    }
    if (inputTarget == this)
        inputTarget = nullptr;
    dGeomDestroy(geom);
    dSpaceDestroy(turretSpace);
    geom = nullptr;
    turretSpace = nullptr;
}

void Turret::draw(renderctx_t* ctx)
{
    WorldObj::draw(ctx);
    barrel->draw(ctx);
    for (Bullet* b : bullets)
        if (b)
            b->draw(ctx);
}

void Turret::drawShadow(renderctx_t* ctx)
{
    WorldObj::drawShadow(ctx);
    barrel->drawShadow(ctx);
    for (Bullet* b : bullets)
        if (b)
            b->drawShadow(ctx);
}

void Turret::drawEdges(renderctx_t* ctx)
{
    WorldObj::drawEdges(ctx);
    barrel->drawEdges(ctx);
    for (Bullet* b : bullets)
        if (b)
            b->drawEdges(ctx);
}

void Turret::onCollision(WorldObj* other)
{
    if (vehicle)
        vehicle->onCollision(other);
}

void Turret::setReplayFrame(int offset)
{
    WorldObj::setReplayFrame(offset);
    barrel->setReplayFrame(offset);
    for (Bullet* b : bullets)
        if (b)
            b->setReplayFrame(offset);
}

// Does nothing, because the vehicle steps the turret through updateFromVehicle instead.
void Turret::update(float) {}

void Turret::updateFromVehicle(float dt, dSpaceID)
{
    DynamicWorldObj::update(dt);
    barrel->update(dt);
    sinceShot += dt;
    for (Bullet* b : bullets)
        if (b)
            b->update(dt);
}

// Both methods read the barrel's model matrix: column 0 is its local x axis and column 3 is its
// position.
vec3_t Turret::aimDirection() { return barrel->transform.column(0); }

vec3_t Turret::getPosition() { return barrel->transform.column(3); }

bool Turret::setAim(vec3_t dir)
{
    if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z))
        return false;
    // The controllers take differences and squares of these: huge values
    // would overflow into numbers that are not.
    if (std::fabs(dir.x) > 1e3f || std::fabs(dir.y) > 1e3f || std::fabs(dir.z) > 1e3f)
        return false;
    // An aim whose horizontal length is near zero is refused, since highFrequencyUpdate steers by
    // its horizontal direction.
    if (dir.x * dir.x + dir.y * dir.y < 1e-12f)
        return false;
    aimDir = dir;
    return true;
}

void Turret::setControlled(bool on)
{
    // Asking for the current state returns here, so the observer is never added or removed twice.
    if (on == controlled)
        return;
    controlled = on;
    if (on) {
        nfy_addObserver("guncontrol", Turret_onGunControl);
        dBodyEnable(body);
    } else {
        nfy_removeObserver("guncontrol", Turret_onGunControl);
        dJointSetAMotorParam(elevMotor, dParamVel, 0);
        if (orbitJoint)
            dJointSetHingeParam(orbitJoint, dParamVel, 0);
        dBodyDisable(body);
        dBodyDisable(barrel->body);
    }
}

void Turret_onGunControl(const char* msg)
{
    const float x = nfy_getFloat(msg, "x");
    const float y = nfy_getFloat(msg, "y");
    if (Turret::inputTarget)
        Turret::inputTarget->steer(x, y);
}

void Turret::highFrequencyUpdate(float dt)
{
    const float ulen = std::sqrt(aimDir.x * aimDir.x + aimDir.y * aimDir.y);
    const dReal* R = dBodyGetRotation(barrel->body);
    // Elements 0, 4 and 8 of ODE's row-major rotation form its first column, which is the barrel's
    // x axis in world coordinates.
    const vec3_t b = {float(R[0]), float(R[4]), float(R[8])};
    const float vlen = std::sqrt(b.x * b.x + b.y * b.y);
    // An aim with no horizontal direction (or none at all), or a barrel
    // standing straight up, gives no angle to steer by: the turret and the
    // barrel stop where they are rather than go on at their last speeds.
    const bool finiteAim = std::isfinite(aimDir.x) && std::isfinite(aimDir.y) && std::isfinite(aimDir.z);
    if (!finiteAim || !(ulen > 1e-6f) || !(vlen > 1e-6f)) {
        steer(0.0f, 0.0f);
        return;
    }
    const float ux = aimDir.x / ulen, uy = aimDir.y / ulen;
    const float vx = b.x / vlen, vy = b.y / vlen;
    // Clamping stops rounding from pushing the dot product past ±1, where acos returns NaN. The
    // 2-D cross product picks the sign: a barrel at (1, 0) and an aim at (0, 1) give a cross of 1,
    // so orbitErr is +π/2.
    const float c = clampf(ux * vx + uy * vy, -1.0f, 1.0f);
    const float angle = std::acos(c);
    orbitErr = (vx * uy - vy * ux < 0.0f) ? -angle : angle;
    // elevErr is the atan of the height difference and only isLinedUp reads it. The elevation
    // controller works on the z components directly, moving the barrel's z toward the aim's z.
    elevErr = std::atan2(aimDir.z - b.z, 1.0f);
    const float orbSteer = pid_update(&orbitPid, dt, orbitErr, 0.0f);
    const float elvSteer = pid_update(&elevPid, dt, b.z, aimDir.z);
    GH_CHECK(!std::isnan(orbSteer));
    GH_CHECK(!std::isnan(elvSteer));
    steer(orbSteer, elvSteer);
}

void Turret::steer(float orb, float elv)
{
    // Without the vehicle's hinge (never given, or cleared when the vehicle explodes), neither
    // axis is driven.
    if (!orbitJoint)
        return;
    // Both outputs are clamped to ±1, which gives an orbit speed of up to 1.2 and a motor velocity
    // of up to 0.5. For example, e = 0.4 gives a motor velocity of 0.2.
    dJointSetHingeParam(orbitJoint, dParamVel, 1.2 * clampf(orb, -1.0f, 1.0f));
    const dReal prev = dJointGetAMotorParam(elevMotor, dParamVel);
    const float e = clampf(elv, -1.0f, 1.0f);
    dJointSetAMotorParam(elevMotor, dParamVel, 0.5 * e);
    // A positive command moves the low stop to the current angle. A negative command drops the
    // stop to ELEV_LOW, freeing the barrel. A zero command that follows a nonzero velocity locks
    // the barrel where it stopped.
    if (e > 0.0f)
        setBarrelLock(true);
    else if (e < 0.0f)
        setBarrelLock(false);
    else if (prev != 0)
        setBarrelLock(true);
}

void Turret::setBarrelLock(bool lock)
{
    const float a = float(dJointGetHingeAngle(elevJoint));
    // When locked, the low stop is the current angle clamped to ELEV_LOW..ELEV_HIGH: an angle of
    // 0.3 gives 0.3, and an angle of -0.2 gives -0.08.
    dJointSetHingeParam(elevJoint, dParamLoStop, lock ? clampf(a, ELEV_LOW, ELEV_HIGH) : ELEV_LOW);
}

void Turret::setLock(bool lock, bool keep)
{
    if (!keep)
        setBarrelLock(lock);
}

bool Turret::fire(dSpaceID space)
{
    // The slot about to be reused still holds the shot from six rounds earlier. Deleting it is
    // what limits the ring to six live bullets.
    if (bullets[nextBullet]) {
        delete bullets[nextBullet];
        bullets[nextBullet] = nullptr;
    }
    dWorldID w = dBodyGetWorld(barrel->body);
    const vec3_t b = barrel->transform.column(0);
    const vec3_t p = barrel->transform.column(3);
    // The bullet starts 1.5 units along the barrel's axis from the barrel's position, with the
    // barrel's rotation and a speed of 20 along that axis. The barrel then takes a push of 19
    // backward along its own x.
    const vec3_t s = p + 1.5f * b;
    const dReal* R = dBodyGetRotation(barrel->body);
    Bullet* bullet = new Bullet(isRemote ? "peerbullet" : "bullet", w, space, &s, R);
    bullets[nextBullet] = bullet;
    dBodySetLinearVel(bullet->body, 20 * b.x, 20 * b.y, 20 * b.z);
    dBodyAddRelForce(barrel->body, -19, 0, 0);
    sinceShot = 0.0f;
    fired = true;
    nextBullet = (nextBullet + 1) % TURRET_BULLETS;
    return true;
}

// orbitErr and elevErr start at 1 and change only in highFrequencyUpdate, so this returns false
// until a sub-step has run. A null target is never lined up.
bool Turret::isLinedUp() { return target && std::fabs(orbitErr) < 0.05f && std::fabs(elevErr) < 0.03f; }
