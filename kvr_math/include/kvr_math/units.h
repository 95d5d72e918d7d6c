#pragma once

namespace kvr {

// Output unit of amplitude values of spectra, octave bands, order spectra and
// window measures. Scripts pass it as an integer; any other value reads as
// linear wherever a unit is applied.
enum class units : int
{
    linear = 0, // in the channel's unit
    db = 1,     // decibels relative to the channel's reference()
    rms = 2     // the linear amplitude divided by sqrt(2) (spectra only)
};

} // namespace kvr
