#pragma once
// The camera: viewport, fade state and window reshapes. All operations issue
// GL calls and need the window's context current.
#include <memory>

class ZylinderPanorama;

class Viewer {
public:
    Viewer() = default;
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;
    virtual ~Viewer() = default;

    virtual void reset();  // switches the grid off
    // Takes ownership of `panorama` (deleting the one before), resets the view
    // and fades it in.
    virtual void setPanorama(std::unique_ptr<ZylinderPanorama> panorama) = 0;
    // Draws the visible part of the panorama over what the frame buffer holds;
    // nothing before one is set.
    virtual void draw() = 0;
    // Records the window size, sets the viewport and re-applies the
    // projection. A zero side (a minimised window) keeps the last aspect.
    virtual void reshape(unsigned width, unsigned height);
    // Sets the projection and view matrices for the viewport and the camera.
    virtual void setProjection() = 0;

    // Starts a fade-in: alpha 0, rising 0.004 a frame.
    void startFadeIn();
    // One frame's step of alpha (0.004 while fading in, else 0.002, up to 1);
    // blending on while alpha is strictly between 0 and 1, off otherwise; the
    // current colour becomes (0, 0, 0, alpha).
    void updateFade();

    int fadingIn = 0;
    float alpha = 1.0f;  // the shell lowers it for motion blur
    unsigned width = 1;
    unsigned height = 1;
    float aspect = 1.0f;  // width / height of the last non-empty viewport
    int showGrid = 0;
};
