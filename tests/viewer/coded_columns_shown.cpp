/*
 * Draws one viewer frame over a magenta clear and reads back a lattice of window pixels. Each
 * pixel's colour is decoded to a picture column and compared with the column the camera's ray
 * model says that pixel sees.
 */
#include "tests/viewer/coded_columns_shown.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/gl_test_context.h"
#include "tests/viewer/position_code.h"
#include "tests/viewer/viewer_test_support.h"

void expectCodedColumnsShown(ZylinderViewer& viewer, int windowWidth, int windowHeight, int pictureWidth,
                             int pictureHeight, double tolerance) {
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    viewer.draw();
    // The frame must be finished before pixels are read back.
    glFinish();
    int checked = 0;
    for (int y = 24; y < windowHeight; y += 48)
        for (int x = 16; x < windowWidth; x += 32) {
            const WallPoint seen = wallPointSeen(viewer.heading(), viewer.pitch(), viewer.verticalFov(), windowWidth,
                                                 windowHeight, x, y, pictureWidth, pictureHeight);
            if (seen.v < 2 || seen.v > pictureHeight - 2) continue;
            const Rgba pixel = readBackPixel(x, y);
            ASSERT_FALSE(pixel.r == 255 && pixel.g == 0 && pixel.b == 255) << "a hole at " << x << "," << y;
            const unsigned char rgb[3] = {pixel.r, pixel.g, pixel.b};
            double du = decodePosition(rgb, pictureWidth) - seen.u;
            // Wraps the difference into about half a picture width either way, so columns either
            // side of the seam count as close. With width 1000, decoded 998 and seen 2, du is 996,
            // round(0.996) is 1, and du becomes -4.
            du -= pictureWidth * std::round(du / pictureWidth);
            EXPECT_LE(std::fabs(du), tolerance) << "at " << x << "," << y << " heading " << viewer.heading()
                                                << " zoom " << viewer.zoom();
            ++checked;
        }
    EXPECT_GT(checked, 40);
}
