#pragma once
// The unit square as the coordinate system: x and y from 0 to 1 across the
// viewport, which is how the overlays and the kept frame are placed. Needs a
// current context.

// Makes the projection the square's and the model-view the identity, for
// good; leaves the matrix mode at GL_MODELVIEW.
void loadUnitSquare();

// Like loadUnitSquare, after pushing the model-view and projection matrices,
// so that popUnitSquare can give them back.
void pushUnitSquare();

// Pops the projection and model-view matrices pushUnitSquare pushed; leaves
// the matrix mode at GL_MODELVIEW.
void popUnitSquare();
