#pragma once
// Small helpers over OpenGL 3.3 core, reached through libepoxy.
#include <epoxy/gl.h>

namespace platform {

// Compiles and links our own shader sources; a failure is a defect in them
// and stops the process with the compiler's log.
GLuint link_program(const char* name, const char* vertex_source, const char* fragment_source);

// An RGBA8 texture sampled nearest-neighbour, clamped at its edges.
GLuint create_nearest_texture();

// The largest texture side this context accepts.
GLint max_texture_side();

}  // namespace platform
