#pragma once

#include "kvr_iir/cascade.h"

// Butterworth designs: maximally flat pass band, -3 dB at the cut-off.
// Rules shared by every design (clamping, pre-warping, band edges): design.h.
// Each function writes the design into out, clears its state and returns
// true; it returns false and leaves out empty when the parameters give no design.
namespace kvr::iir::butterworth {

bool lowpass(cascade& out, double rate, int order, double frequency);
bool highpass(cascade& out, double rate, int order, double frequency);
bool bandpass(cascade& out, double rate, int order, double centre, double width);
bool bandstop(cascade& out, double rate, int order, double centre, double width);
// Shelves: gain in dB at DC (low), at half the rate (high) or at the centre (band).
bool lowshelf(cascade& out, double rate, int order, double frequency, double gain_db);
bool highshelf(cascade& out, double rate, int order, double frequency, double gain_db);
bool bandshelf(cascade& out, double rate, int order, double centre, double width, double gain_db);

} // namespace kvr::iir::butterworth
