#pragma once

#include "kvr_iir/cascade.h"

// Chebyshev type I designs: equiripple pass band of ripple_db that ends at the cut-off.
// Rules shared by every design (clamping, pre-warping, band edges): design.h.
// Each function writes the design into out, clears its state and returns
// true; it returns false and leaves out empty when the parameters give no design.
namespace kvr::iir::chebyshev1 {

bool lowpass(cascade& out, double rate, int order, double frequency, double ripple_db);
bool highpass(cascade& out, double rate, int order, double frequency, double ripple_db);
bool bandpass(cascade& out, double rate, int order, double centre, double width, double ripple_db);
bool bandstop(cascade& out, double rate, int order, double centre, double width, double ripple_db);

} // namespace kvr::iir::chebyshev1
