#pragma once

#include "kvr_iir/cascade.h"

// Elliptic (Cauer) designs: equiripple pass band of ripple_db that ends at the cut-off and
// equiripple stop band whose attenuation the roll-off sets (stopband_attenuation).
// Rules shared by every design (clamping, pre-warping, band edges): design.h.
// Each function writes the design into out, clears its state and returns
// true; it returns false and leaves out empty when the parameters give no design.
namespace kvr::iir::elliptic {

bool lowpass(cascade& out, double rate, int order, double frequency, double ripple_db, double rolloff);
bool highpass(cascade& out, double rate, int order, double frequency, double ripple_db, double rolloff);
bool bandpass(cascade& out, double rate, int order, double centre, double width, double ripple_db,
              double rolloff);
bool bandstop(cascade& out, double rate, int order, double centre, double width, double ripple_db,
              double rolloff);

// Stop-band attenuation in dB that the designs use for a pass-band ripple and
// a roll-off, both as passed to them.
double stopband_attenuation(double ripple_db, double rolloff) noexcept;

} // namespace kvr::iir::elliptic
