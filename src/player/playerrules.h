#pragma once
// The arithmetic of the transport bar: progress in percent of the duration
// and the seek step of the wheel.

namespace vesk
{

// Whole percent of the duration played; 0 while the duration is unknown
// (the file is still opening), so nothing divides by zero.
int progressPercent(double position, int duration);

// Where a release at x on a slider of width lands, in whole percent (0..100).
int percentAtX(int x, int width);

// The position that a percent of the duration stands for.
double positionForPercent(int duration, int percent);

// One wheel notch seeks by a hundredth of the duration: back for
// a turn away from the user (positive delta), forward otherwise.
double wheelSeekTarget(double position, int duration, int wheelDelta);

} // namespace vesk
