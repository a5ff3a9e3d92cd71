/*
 * Builds the shell's body and its 0.4 x 0.1 x 0.1 box geom. The first contact marks it hit, and
 * the next update posts one "explosion" notification; later contacts and updates post nothing
 * more.
 */
#include "PI/WorldObjects/bullet.h"

#include "Base/nfy.h"
#include "PI/WorldObjects/shapes.h"
#include "PI/models.h"

Bullet::Bullet(const char* name, dWorldID world, dSpaceID space, const vec3_t* position, const dReal* rotation)
    : DynamicWorldObj(name, &geom_bullet, world), geom(nullptr), hit(false), exploded(false), startPos(*position)
{
    dBodySetPosition(body, position->x, position->y, position->z);
    dBodySetRotation(body, rotation);
    dMass m;
    dMassSetZero(&m);
    dMassSetBox(&m, 1, 0.4, 0.1, 0.1);
    dBodySetMass(body, &m);
    geom = dCreateBox(space, 0.4, 0.1, 0.1);
    shapes_attach(geom, body, this, CAT_PLAIN, COLLIDE_SOLID);
    addReplayBuffer();
}

Bullet::~Bullet()
{
    name = "deleted bullet";
    if (geom)
        dGeomDestroy(geom);
    geom = nullptr;
}

void Bullet::onCollision(WorldObj*) { hit = true; }

void Bullet::update(float dt)
{
    DynamicWorldObj::update(dt);
    // hit stays true after the first contact, so exploded is what keeps the notification to a
    // single post.
    if (hit && !exploded) {
        nfy_post("explosion");
        exploded = true;
    }
}
