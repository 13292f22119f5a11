#pragma once
// The GLSL program that draws a panorama tile on the sphere: each fragment
// turns its ray into longitude and latitude and reads the tile there, so the
// picture is exact at the poles and across longitude 180 whatever the mesh
// the tile is drawn on. Texels are combined with the current colour as the
// tiles' fixed-function modes do (the colour's alpha carries the fade).
#include <GL/gl.h>

class SphereProgram {
public:
    SphereProgram() = default;
    SphereProgram(const SphereProgram&) = delete;
    SphereProgram& operator=(const SphereProgram&) = delete;
    // Deletes the program; needs the context it was made in, if it was made.
    ~SphereProgram();

    // Compiles and links the program once; true when it is ready. False when
    // the driver has no GLSL 1.20 or refuses the program (traced in 'v').
    // Needs a current context.
    bool ready();
    // Makes the program current, with the eye at `eye` (model coordinates;
    // the origin for a camera at the sphere's centre).
    void use(const float eye[3]);
    // Sets the tile drawn next: its centre longitude, half its longitude
    // span and its full span, its bottom latitude and its latitude span, all
    // in radians.
    void setTile(double centreLongitude, double halfSpan, double span, double bottom, double latitudeSpan);
    // Puts back the fixed-function pipeline.
    static void stop();

private:
    GLuint program_ = 0;
    bool tried_ = false;
    GLint eye_ = -1, lonAxis_ = -1, lonRange_ = -1, latRange_ = -1, picture_ = -1;
};
