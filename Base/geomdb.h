// Geometry database.
//
// Models are compiled into the program as geomdesc_t records: numt triangles
// (3 vertices of 9 floats each: position, normal, colour; stride 36 bytes)
// and numl edge segments (2 vertices of 3 floats each; stride 12 bytes).
// The database keeps a registry of the models the current level uses (at
// most GEOMDB_MAX_SZ pointers, registration order, each model once; it never
// owns the records) and owns their two GL vertex buffers: created when a
// model is first registered and by geomdb_loadVbos after a new GL context,
// deleted by geomdb_deleteVbos (context going away) and geomdb_clear (before
// a new level, which also empties the registry). Main thread only.
#pragma once

#include "Base/glinc.h"

#define GEOMDB_MAX_SZ 64

struct geomdesc_t {
    int numt;           // triangles
    int numl;           // edge segments
    const float* tris;  // 3 * numt vertices: x y z, nx ny nz, r g b
    const float* lines; // 2 * numl vertices: x y z
    GLuint vbos[2];     // [0] triangles, [1] edges; 0 = not created
    int vbosz[2];       // byte sizes: numt * 108, numl * 24
};

// Creates whichever of the model's buffers is missing and has data; true
// when it created at least one now.
bool create_vbo(geomdesc_t* geomdesc);
// Registers a model and creates its buffers; true when newly registered.
bool geomdb_add(geomdesc_t* geomdesc);
// Creates the missing buffers of every registered model; returns how many
// models got at least one buffer.
int geomdb_loadVbos();
// Deletes every buffer, keeping the registry; returns how many models had one.
int geomdb_deleteVbos();
// Deletes every buffer and empties the registry; returns geomdb_deleteVbos().
int geomdb_clear();
// Number of registered models.
int geomdb_count();

// Where buffers come from: GL by default. Tests that have no GL context
// install a backend of their own (null restores GL).
struct geomdb_backend_t {
    GLuint (*create)(const void* data, int bytes); // a new buffer holding the bytes
    void (*destroy)(GLuint id);
};
void geomdb_setBackend(const geomdb_backend_t* backend);
