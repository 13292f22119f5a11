#pragma once
// What the viewer has done with its GL context by the time the panorama
// loads, so a measured load does not also pay the driver's first-use costs.

// Uploads the embedded loading picture as a tile, draws it once as the
// loading screen does, waits for the drawing and deletes the tile again.
// Needs a current GL context.
void drawLoadingScreenOnce();
