/*
 * Uploads the embedded loading picture as a tile and draws it once as a textured quad; the closing
 * glFinish makes the driver finish its first texture upload and draw here rather than inside a
 * measured load.
 */
#include "bench/loading_screen.h"

#include <GL/gl.h>

#include <memory>

#include "tiles/resource_tile.h"

void drawLoadingScreenOnce() {
    std::unique_ptr<Tile> picture = loadTileFromResource("Loading.tga");
    picture->download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
    glEnable(GL_TEXTURE_2D);
    picture->bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-0.5f, -0.125f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(0.5f, -0.125f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(0.5f, 0.125f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-0.5f, 0.125f);
    glEnd();
    picture->unbind();
    glFinish();
}
