/*
 * Table of the seven terrain models, indexed by terrain number.
 */
#include "PI/models.h"

geomdesc_t* const models_terrains[MODELS_TERRAINS] = {
    &geom_terrain0, &geom_terrain1, &geom_terrain2, &geom_terrain3,
    &geom_terrain4, &geom_terrain5, &geom_terrain6,
};
