#pragma once

#include "kvr_iir/cascade.h"

// Bessel designs: maximally flat group delay, normalised to -3 dB at the cut-off.
// Rules shared by every design (clamping, pre-warping, band edges): design.h.
// Each function writes the design into out, clears its state and returns
// true; it returns false and leaves out empty when the parameters give no design.
namespace kvr::iir::bessel {

bool lowpass(cascade& out, double rate, int order, double frequency);
bool highpass(cascade& out, double rate, int order, double frequency);
bool bandpass(cascade& out, double rate, int order, double centre, double width);
bool bandstop(cascade& out, double rate, int order, double centre, double width);
// Gain in dB at DC, 0 dB at high frequencies.
bool lowshelf(cascade& out, double rate, int order, double frequency, double gain_db);

} // namespace kvr::iir::bessel
