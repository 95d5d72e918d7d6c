#pragma once

#include "kvr_iir/cascade.h"

// RBJ cookbook biquads: one section each, centre or corner frequency f.
// Rules shared by every design (clamping, pre-warping, band edges): design.h.
// Each function writes the design into out, clears its state and returns
// true; it returns false and leaves out empty when the parameters give no design.
namespace kvr::iir::rbj {

bool lowpass(cascade& out, double rate, double frequency, double q);
bool highpass(cascade& out, double rate, double frequency, double q);
// Constant skirt gain: peak gain Q = frequency / width.
bool bandpass1(cascade& out, double rate, double frequency, double width);
// Constant 0 dB peak gain, Q = frequency / width.
bool bandpass2(cascade& out, double rate, double frequency, double width);
bool bandstop(cascade& out, double rate, double frequency, double width);
// Shelves: gain in dB below (low) or above (high) f, slope S as in the cookbook (1 the steepest
// without overshoot).
bool lowshelf(cascade& out, double rate, double frequency, double gain_db, double slope);
bool highshelf(cascade& out, double rate, double frequency, double gain_db, double slope);
// Peaking band: gain in dB at f, Q = frequency / width.
bool bandshelf(cascade& out, double rate, double frequency, double gain_db, double width);
bool allpass(cascade& out, double rate, double frequency, double q);

} // namespace kvr::iir::rbj
