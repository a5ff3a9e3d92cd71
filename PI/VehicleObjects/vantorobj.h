// The six-wheeled armed truck, the game's one vehicle.
//
// Built facing +x with its left at +y from a body (hull and sloped nose
// boxes), six wheels on hinge-2 joints (front and rear pairs steer in
// opposite senses with Ackermann geometry, the middle pair is locked
// straight) and a turret on a hinge (none for a vehicle named "drone").
// The player's vehicle takes "steer", "accelcontrol" and "fire" while it is
// controlled; a computer-driven one drives itself toward driveTarget; the
// online peer's is fed from the peer state record. One bullet hit makes it
// explode into free parts; it stays in the world until the level ends.
// The parts are not in the world's object list: the vehicle updates, draws,
// replays and deletes them. Main thread only.
#pragma once

#include "Base/pid.h"
#include "PI/VehicleObjects/vehicleobj.h"
#include "PI/WorldObjects/cylobj.h"

class Turret;
class VantorObj;

#define VANTOR_WHEELS 6

class VantorWheelObj : public CylObj {
public:
    VantorObj* owner;

    VantorWheelObj(const char* name, dWorldID world, dSpaceID space, const vec3_t* pos, float radius, float length);
    ~VantorWheelObj() override;
    void onCollision(WorldObj* other) override;
};

// What a hit leaves behind: the bullet itself may be deleted by its turret's
// ring before the hit is handled or the game ends, so the vehicle keeps
// copies of what it needs instead of the pointer.
struct hitrecord_t {
    bool set;
    vec3_t direction; // the bullet's x axis, the way it flew
    vec3_t startPos;  // where the bullet was fired
    vec3_t position;  // where it was when it hit
};

class VantorObj : public VehicleObj {
public:
    bool isPlayer;
    bool isRemote;
    bool isAI;
    Turret* turret;
    VantorWheelObj* wheels[VANTOR_WHEELS];
    bool controlled;
    hitrecord_t hitBy;
    bool destroyed;
    vec3_t driveTarget;
    float alignThreshold;
    float accel; // -1..1, + forward
    float steer; // -1..1, + to the right (clockwise seen from above)
    dSpaceID vehicleSpace;
    dGeomID hullGeom;
    dGeomID noseGeom;
    dSpaceID worldSpace;
    dJointID wheelJoints[VANTOR_WHEELS];
    dJointID turretJoint;
    pidctl_t wheelPids[VANTOR_WHEELS];

    static VantorObj* inputTarget;

    VantorObj(const char* name, dWorldID world, dSpaceID space, const vec3_t* pos, bool isPlayer, bool isRemote);
    ~VantorObj() override;

    void draw(renderctx_t* ctx) override;
    void drawShadow(renderctx_t* ctx) override;
    void drawEdges(renderctx_t* ctx) override;
    void onCollision(WorldObj* other) override;
    void setReplayFrame(int offset) override;
    void update(float dt) override;
    void highFrequencyUpdate(float dt) override;
    vec3_t getPosition() override;

    void setControlled(bool on) override;
    bool isControlled() override;
    vec3_t directionOfInterest() override;
    vec3_t aimDirection() override;
    bool wheelSpinOfGeom(dGeomID geom, float* spin) override;

    float wheelSpin(int i);
    vec3_t wheelPosition(int i);
    float meanWheelSpin();
    bool isSlow();
    vec3_t probePoint(int k);
    float turretRate();
    void driveToTarget(float dt);
    bool fire();
    bool explode(const vec3_t* dir);
};

void VantorObj_onSteer(const char* msg);
void VantorObj_onAccel(const char* msg);
void VantorObj_onFire(const char* msg);
void VantorObj_releaseFire();
