// The picture tool reads the command table's keys and help texts for the
// about picture and runs no command: the table's actions are empty here, so
// the tool needs nothing of the viewer but the table itself.
#include "app/command_actions.h"
#include "app/panorama_switch.h"

void quit() {}
void toggleGrid() {}
void resetView() {}
void zoomIn() {}
void zoomOut() {}
void movePictureLeft() {}
void movePictureRight() {}
void movePictureUp() {}
void movePictureDown() {}
void toggleAbout() {}
void toggleMotionBlur() {}
void toggleWideView() {}
void moveEyeBack() {}
void moveEyeForward() {}
void toggleFramerate() {}
void toggleFullscreen() {}
void showSystemInfo() {}
void showNextPanorama() {}
void showPreviousPanorama() {}
void requestChosenPanorama() {}
