// Turret and barrel: the gun of an armed vehicle.
//
// The turret turns about the vehicle's vertical axis on the vehicle's hinge;
// the barrel tilts on its own hinge, driven by an angular motor, with a low
// stop that follows it up as it rises and holds it where it stops. Each
// physics sub-step two PID controllers steer both toward aimDir. Shots go
// into a ring of the six most recent bullets (the seventh deletes the
// oldest); the peer's turret fires "peerbullet"s. Main thread only.
#pragma once

#include "Base/dynamicworldobj.h"
#include "Base/pid.h"
#include "PI/WorldObjects/boxobj.h"

class Bullet;
class Turret;
class VantorObj;
class VehicleObj;

#define TURRET_BULLETS 6

class TurretBarrel : public BoxObj {
public:
    Turret* turret;

    TurretBarrel(const char* name, dWorldID world, dSpaceID space, const vec3_t* position);
    ~TurretBarrel() override;
    void onCollision(WorldObj* other) override;
};

class Turret : public DynamicWorldObj {
public:
    bool isRemote;
    dSpaceID turretSpace;
    dGeomID geom;
    bool controlled;
    vec3_t aimDir;       // wanted aim in the world frame; always a usable direction
    VehicleObj* target;  // the vehicle the opponent aims at
    float orbitErr;      // horizontal angle from the barrel to the aim, + to the left
    float elevErr;
    float sinceShot;     // seconds since the last shot
    bool fired;          // a shot since the flag was last cleared
    TurretBarrel* barrel;
    dJointID orbitJoint; // the vehicle's turret hinge (not owned)
    VantorObj* vehicle;
    dJointID elevJoint;
    dJointID elevMotor;
    Bullet* bullets[TURRET_BULLETS];
    int nextBullet;
    pidctl_t elevPid;
    pidctl_t orbitPid;

    static Turret* inputTarget;

    Turret(const char* name, dWorldID world, dSpaceID worldSpace, dSpaceID vehicleSpace, const vec3_t* pos,
           bool isPlayer, bool isRemote);
    ~Turret() override;

    void draw(renderctx_t* ctx) override;
    void drawShadow(renderctx_t* ctx) override;
    void drawEdges(renderctx_t* ctx) override;
    void onCollision(WorldObj* other) override;
    void setReplayFrame(int offset) override;
    void update(float dt) override;
    void highFrequencyUpdate(float dt) override;
    vec3_t getPosition() override;

    virtual void updateFromVehicle(float dt, dSpaceID space);
    virtual vec3_t aimDirection();

    // Takes a new aim unless it has no horizontal direction, is not finite or
    // has a component beyond 1000, in which case the last aim stays; returns
    // whether it was taken.
    bool setAim(vec3_t dir);
    void setControlled(bool on);
    void steer(float orb, float elv);
    void setBarrelLock(bool lock);
    void setLock(bool lock, bool keep);
    bool fire(dSpaceID space);
    bool isLinedUp();
};

void Turret_onGunControl(const char* msg);
