#pragma once
// The shell's objects that hold threads, textures or traces: the load going
// on, the about picture and the camera with its panorama. main owns them in
// one ShellObjects, which ends them in the one order that is safe, whichever
// way the program ends: the callbacks end it through exit() (the quit keys,
// the error boxes, freeglut when the window is closed), which never returns
// to main, so the ending is also registered to run at exit, before the
// destruction of static objects.
#include <memory>

class ZylinderViewer;

class ShellObjects {
public:
    // Makes the camera (the global `viewer` points to it) and registers the
    // ending of the objects to run at exit. One at a time.
    ShellObjects();
    // end().
    ~ShellObjects();
    ShellObjects(const ShellObjects&) = delete;
    ShellObjects& operator=(const ShellObjects&) = delete;

    // Ends the objects in this order: the load going on (its worker stopped
    // and joined), the about and loading pictures, then the camera with its
    // panorama and their textures (`viewer` becomes null). Idempotent.
    void end();

private:
    std::unique_ptr<ZylinderViewer> camera_;
};
