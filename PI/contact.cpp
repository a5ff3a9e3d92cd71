// The contact rules: how two touching geoms meet.
//
// Wheels of the two slot vehicles get a tyre contact: grippy along the
// rolling direction, more so across it, with slip growing with the wheel's
// spin; a wheel's face gets little friction. Flags are triggers: they hear
// of every touch and push nothing. Everything else meets with one plain
// rule. Both objects of every contact point hear of it.
#include "PI/wld.h"

#include "Base/log.h"
#include "Base/worldobj.h"
#include "PI/VehicleObjects/vehicleobj.h"
#include "PI/WorldObjects/shapes.h"

#include <cmath>

namespace {

const int MAX_CONTACTS = 32;

bool findWheel(dGeomID o1, dGeomID o2, dGeomID* wheel, float* spin)
{
    VehicleObj* v0 = wld_vehicles[0];
    VehicleObj* v1 = wld_vehicles[1];
    if (v0) {
        if (v0->wheelSpinOfGeom(o1, spin))
            return *wheel = o1, true;
        if (v0->wheelSpinOfGeom(o2, spin))
            return *wheel = o2, true;
    }
    if (v1) {
        if (v1->wheelSpinOfGeom(o2, spin))
            return *wheel = o2, true;
        if (v1->wheelSpinOfGeom(o1, spin))
            return *wheel = o1, true;
    }
    return false;
}

} // namespace

void contact_setSurface(dContact* c, const dReal* axle, float spin)
{
    c->surface.soft_erp = 0.5;
    c->surface.soft_cfm = 0.03;
    const int plain = dContactSoftERP | dContactSoftCFM | dContactApprox1_1 | dContactApprox1_2;
    if (!axle) {
        c->surface.mode = plain;
        c->surface.mu = 10;
        return;
    }
    const dReal* normal = c->geom.normal;
    const dReal d = std::fabs(axle[0] * normal[0] + axle[1] * normal[1] + axle[2] * normal[2]);
    if (d >= 0.5) { // the wheel's face
        c->surface.mode = plain;
        c->surface.mu = std::fabs(axle[2]) > 0.8 ? 0.4 : 0.2;
        return;
    }
    // The tread: grip along the rolling direction, more across it.
    dCalcVectorCross3(c->fdir1, normal, axle);
    dNormalize3(c->fdir1);
    c->surface.mode = dContactMu2 | dContactFDir1 | plain | dContactSlip1 | dContactSlip2;
    c->surface.mu = 15;
    c->surface.mu2 = 45;
    const float s = float(0.8 * double(spin) + 0.2 * double(spin) * double(spin));
    if (double(s) < 0.03) {
        c->surface.slip1 = 0.0006;
        c->surface.slip2 = 0.0012;
    } else {
        c->surface.slip1 = 0.02 * s;
        c->surface.slip2 = 0.04 * s;
    }
}

void nearCallback(void* data, dGeomID o1, dGeomID o2)
{
    assert(o1);
    assert(o2);
    if (dGeomIsSpace(o1) || dGeomIsSpace(o2)) {
        dSpaceCollide2(o1, o2, data, nearCallback);
        return;
    }
    WorldObj* wo1 = static_cast<WorldObj*>(dGeomGetData(o1));
    WorldObj* wo2 = static_cast<WorldObj*>(dGeomGetData(o2));
    assert(wo1);
    assert(wo2);

    dContact contacts[MAX_CONTACTS];
    const int n = dCollide(o1, o2, MAX_CONTACTS, &contacts[0].geom, sizeof(dContact));
    if (n <= 0)
        return;
    const unsigned long c1 = dGeomGetCategoryBits(o1), c2 = dGeomGetCategoryBits(o2);
    const bool trigger = ((c1 | c2) & CAT_FLAG) != 0;
    const bool wheelPair = ((c1 | c2) & CAT_WHEEL) != 0;

    dGeomID wheel = nullptr;
    float spin = 0.0f;
    const bool haveWheel = wheelPair && findWheel(o1, o2, &wheel, &spin);
    dReal axle[3] = {0, 0, 0};
    if (haveWheel) {
        const dReal* R = dGeomGetRotation(wheel);
        axle[0] = R[2], axle[1] = R[6], axle[2] = R[10];
    }

    for (int i = 0; i < n; ++i) {
        dContact& c = contacts[i];
        contact_setSurface(&c, haveWheel ? axle : nullptr, spin);
        if (!trigger) {
            dJointID j = dJointCreateContact(wld_world, wld_contactGroup, &c);
            dBodyID b1 = dGeomGetBody(c.geom.g1), b2 = dGeomGetBody(c.geom.g2);
            assert(b1 || b2);
            dJointAttach(j, b1, b2);
        }
        if (c1)
            wo1->onCollision(wo2);
        if (c2)
            wo2->onCollision(wo1);
    }
}
