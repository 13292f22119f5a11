#pragma once
// The texture environment mode belongs to the texture unit, not to any
// texture: whoever draws tiles sets the mode they were uploaded for around
// the drawing and puts the unit's previous mode back.
#include <GL/gl.h>

class ScopedTextureEnvMode {
public:
    // Remembers the unit's mode and sets `mode`. Needs a current context.
    explicit ScopedTextureEnvMode(GLint mode);
    ScopedTextureEnvMode(const ScopedTextureEnvMode&) = delete;
    ScopedTextureEnvMode& operator=(const ScopedTextureEnvMode&) = delete;
    // Puts the remembered mode back.
    ~ScopedTextureEnvMode();

private:
    GLint previous_ = GL_MODULATE;
};
