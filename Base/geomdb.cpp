/*
 * Keeps a registry of model pointers and creates or deletes their two vertex buffers through a
 * swappable backend, GL by default. geomdb_add registers a model and creates its buffers at once.
 * geomdb_loadVbos recreates missing ones, and geomdb_deleteVbos and geomdb_clear zero the handles
 * so a later load can rebuild them.
 */
#include "Base/geomdb.h"

#include "Base/log.h"

namespace {

geomdesc_t* geomdb_entries[GEOMDB_MAX_SZ];
int geomdb_numEntries = 0;

GLuint glCreate(const void* data, int bytes)
{
    GLuint id = 0;
    glGenBuffers(1, &id);
    if (id) {
        glBindBuffer(GL_ARRAY_BUFFER, id);
        glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    return id;
}

void glDestroy(GLuint id) { glDeleteBuffers(1, &id); }

const geomdb_backend_t glBackend = {glCreate, glDestroy};
// Used by every create and destroy; geomdb_setBackend swaps it.
const geomdb_backend_t* backend = &glBackend;

} // namespace

void geomdb_setBackend(const geomdb_backend_t* b) { backend = b ? b : &glBackend; }

bool create_vbo(geomdesc_t* geomdesc)
{
    bool created = false;
    // A buffer is made only when its handle is 0 and it has data; its size comes from vbosz, not
    // from numt or numl.
    if (geomdesc->vbos[0] == 0 && geomdesc->numt != 0) {
        geomdesc->vbos[0] = backend->create(geomdesc->tris, geomdesc->vbosz[0]);
        assert(geomdesc->vbos[0]);
        created = true;
    }
    if (geomdesc->vbos[1] == 0 && geomdesc->numl != 0) {
        geomdesc->vbos[1] = backend->create(geomdesc->lines, geomdesc->vbosz[1]);
        assert(geomdesc->vbos[1]);
        created = true;
    }
    return created;
}

bool geomdb_add(geomdesc_t* geomdesc)
{
    // A full registry or an already-registered pointer leaves everything unchanged.
    if (geomdb_numEntries >= GEOMDB_MAX_SZ)
        return false;
    for (int i = 0; i < geomdb_numEntries; ++i)
        if (geomdb_entries[i] == geomdesc)
            return false;
    geomdb_entries[geomdb_numEntries] = geomdesc;
    // The slot is written first but counted only on success, so a failed entry is overwritten by
    // the next add. A model with no triangles and no edges, or one whose buffers already exist,
    // also fails here.
    if (!create_vbo(geomdesc)) {
        logline("ERR Failed to create vbo for geomdesc. numt=%d", geomdesc->numt);
        return false;
    }
    ++geomdb_numEntries;
    return true;
}

int geomdb_loadVbos()
{
    logline("loading VBOs of geomdb containing %d entries", geomdb_numEntries);
    int n = 0;
    for (int i = 0; i < geomdb_numEntries; ++i)
        if (create_vbo(geomdb_entries[i]))
            ++n;
    return n;
}

int geomdb_deleteVbos()
{
    int n = 0;
    // Counts models, not buffers: a model with both buffers adds 1.
    for (int i = 0; i < geomdb_numEntries; ++i) {
        geomdesc_t* g = geomdb_entries[i];
        bool had = false;
        for (int b = 0; b < 2; ++b) {
            if (g->vbos[b]) {
                backend->destroy(g->vbos[b]);
                g->vbos[b] = 0;
                had = true;
            }
        }
        if (had)
            ++n;
    }
    return n;
}

int geomdb_clear()
{
    const int n = geomdb_deleteVbos();
    logline("geomdb cleared of %d entries.", geomdb_numEntries);
    // The records themselves stay untouched; only the count drops.
    geomdb_numEntries = 0;
    return n;
}

int geomdb_count() { return geomdb_numEntries; }
