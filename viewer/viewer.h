#pragma once
// The viewer: viewport, fade state, the grid switch and window reshapes. The
// operations that touch GL need the window's context current.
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
    // projection.
    virtual void reshape(unsigned width, unsigned height);
    // Loads the camera's projection and view matrices into GL.
    virtual void setProjection() = 0;

    // Starts a fade-in: alpha 0, rising 0.004 a frame.
    void startFadeIn();
    // One frame's step of alpha (0.004 while fading in, else 0.002, up to 1);
    // blending on while alpha is strictly between 0 and 1, off otherwise; the
    // current colour becomes (0, 0, 0, alpha).
    void updateFade();
    // Sets the alpha the next frame starts from, held within 0..1 (a value
    // that is not a number counts as 1): the shell lowers it for a motion
    // blur trail, which updateFade then brings back.
    void setAlpha(float alpha);
    float alpha() const { return alpha_; }
    // True while a fade-in runs.
    bool fadingIn() const { return fadingIn_; }

    // Whether draw() draws the panorama's grid over it.
    void setGridShown(bool shown) { showGrid_ = shown; }
    bool gridShown() const { return showGrid_; }

    // The viewport as last reshaped, in pixels (1 x 1 at first; a side may be
    // 0 for a minimised window).
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }

private:
    bool fadingIn_ = false;
    float alpha_ = 1.0f;
    unsigned width_ = 1;
    unsigned height_ = 1;
    bool showGrid_ = false;
};
