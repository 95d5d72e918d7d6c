#pragma once

#include "kvr_iir/cascade.h"

// Legendre (optimum-L) designs: monotonic pass band, -3 dB at the cut-off, the steepest
// fall at the cut-off that a monotonic response of the order allows.
// Rules shared by every design (clamping, pre-warping, band edges): design.h.
// Each function writes the design into out, clears its state and returns
// true; it returns false and leaves out empty when the parameters give no design.
namespace kvr::iir::legendre {

bool lowpass(cascade& out, double rate, int order, double frequency);
bool highpass(cascade& out, double rate, int order, double frequency);
bool bandpass(cascade& out, double rate, int order, double centre, double width);
bool bandstop(cascade& out, double rate, int order, double centre, double width);

} // namespace kvr::iir::legendre
