/*
 * Builds a flag sphere that is gravity-free, disabled and kinematic, with flag bits so that
 * touches reach it without pushing it, and decides capture from the name of what touched it.
 * update advances a spin angle and a frame counter. draw and drawEdges read them: spin rebuilds
 * the transform, and blink hides the flag for part of each 32-frame cycle.
 */
#include "PI/WorldObjects/iconobj.h"

#include "PI/WorldObjects/shapes.h"
#include "PI/models.h"

#include <cmath>
#include <cstring>

namespace {

// Only the two flag names get a model; any other name gets null.
geomdesc_t* flagModel(const char* name)
{
    return (std::strcmp(name, "enemyflag") == 0 || std::strcmp(name, "teamflag") == 0) ? &geom_flag : nullptr;
}

} // namespace

IconObj::IconObj(const char* name, dWorldID world, dSpaceID space, const vec3_t* position)
    : SphereObj(name, flagModel(name), world, space, position, 0.6f), captured(false), blink(false), spin(false),
      spinAngle(0.0f), frameCount(0)
{
    // These bits replace the plain-shape bits SphereObj set, so the contact rules see CAT_FLAG and
    // create no joint.
    dGeomSetCategoryBits(geom, CAT_FLAG);
    dGeomSetCollideBits(geom, COLLIDE_FLAG);
    dBodySetGravityMode(body, 0);
    dBodyDisable(body);
    dBodySetKinematic(body);
}

IconObj::~IconObj() {}

void IconObj::draw(renderctx_t* ctx)
{
    if (spin) {
        const float c = std::cos(spinAngle), s = std::sin(spinAngle);
        const vec3_t p = transform.column(3);
        // Rebuilding from identity keeps only the position and discards any other rotation,
        // leaving a pure turn about z.
        transform = Matrix4<float>();
        transform.data[0] = c;
        transform.data[1] = s;
        transform.data[4] = -s;
        transform.data[5] = c;
        transform.data[12] = p.x;
        transform.data[13] = p.y;
        transform.data[14] = p.z;
    }
    // Frames 20 to 31 of every 32 are skipped, so the flag is hidden 12 frames out of 32.
    if (blink && frameCount % 32 > 19)
        return;
    WorldObj::draw(ctx);
}

void IconObj::drawEdges(renderctx_t* ctx)
{
    if (blink && frameCount % 32 > 19)
        return;
    WorldObj::drawEdges(ctx);
}

void IconObj::onCollision(WorldObj* other)
{
    if (std::strcmp(name, "enemyflag") == 0)
        captured = captured || std::strcmp(other->name, "player") == 0;
    else if (std::strcmp(name, "teamflag") == 0)
        captured = captured || std::strcmp(other->name, "enemy") == 0;
    else
        captured = true;
}

void IconObj::update(float dt)
{
    spinAngle += dt;
    // Wraps the angle into (-pi, pi]. For example, 3.2 becomes 3.2 - 6.283 = -3.083.
    if (double(spinAngle) > M_PI)
        spinAngle = float(double(spinAngle) - 2 * M_PI);
    frameCount += 1;
    DynamicWorldObj::update(dt);
}
