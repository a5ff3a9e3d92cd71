// The GL entry points the engine draws with: OpenGL ES 2.0-level functions,
// declared through the desktop headers (GL_GLEXT_PROTOTYPES comes from the
// build).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
