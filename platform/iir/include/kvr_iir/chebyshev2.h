#pragma once

#include "kvr_iir/cascade.h"

// Chebyshev type II designs: flat pass band, equiripple stop band of stop_db attenuation
// that begins at the cut-off.
// Rules shared by every design (clamping, pre-warping, band edges): design.h.
// Each function writes the design into out, clears its state and returns
// true; it returns false and leaves out empty when the parameters give no design.
namespace kvr::iir::chebyshev2 {

bool lowpass(cascade& out, double rate, int order, double frequency, double stop_db);
bool highpass(cascade& out, double rate, int order, double frequency, double stop_db);
bool bandpass(cascade& out, double rate, int order, double centre, double width, double stop_db);
bool bandstop(cascade& out, double rate, int order, double centre, double width, double stop_db);

} // namespace kvr::iir::chebyshev2
