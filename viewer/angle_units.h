#pragma once
// The angle constants of the panorama model and the camera. π is the
// single-precision value, and a full turn is that value doubled, so every
// angle the model stores or compares is built from the same float.

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 2.0f * kPi;
