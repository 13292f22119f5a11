#pragma once
// The camera: viewport, fade state and window reshapes.
#include <memory>

class ZylinderPanorama;

class Viewer {
public:
    Viewer() = default;
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;
    virtual ~Viewer() = default;

    virtual void reset();  // switches the grid off
    // Takes ownership of `panorama`, resets the view and fades it in.
    virtual void setPanorama(std::unique_ptr<ZylinderPanorama> panorama) = 0;
    // Draws the visible part of the panorama; nothing before one is set.
    virtual void draw() = 0;
    // Records the window size, sets the viewport and re-applies the projection.
    virtual void reshape(unsigned width, unsigned height);
    virtual void setProjection() = 0;

    void startFadeIn();  // alpha 0, rising 0.004 a frame
    void updateFade();   // one frame's step; sets blending and the colour

    int fadingIn = 0;
    float alpha = 1.0f;
    unsigned width = 1;
    unsigned height = 1;
    float aspect = 1.0f;
    int showGrid = 0;
};
