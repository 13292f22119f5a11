/*
 * Sets the texture unit's environment mode for a scope and puts the previous mode back.
 */
#include "tiles/texture_env.h"

ScopedTextureEnvMode::ScopedTextureEnvMode(GLint mode) {
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &previous_);
    if (previous_ != mode) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
}

ScopedTextureEnvMode::~ScopedTextureEnvMode() {
    GLint now = previous_;
    // The mode is read again, so glTexEnvi is called only when it actually changed.
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &now);
    if (now != previous_) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, previous_);
}
