#pragma once

#include <QMetaType>

namespace kvr {

// Output unit of amplitude values: linear in the channel's unit, decibels
// relative to the channel's reference(), or RMS (linear / sqrt(2); spectra
// only). Scripts pass it as an integer.
enum units : int
{
    unit_linear = 0,
    unit_db = 1,
    unit_rms = 2
};

} // namespace kvr

Q_DECLARE_METATYPE(kvr::units)
