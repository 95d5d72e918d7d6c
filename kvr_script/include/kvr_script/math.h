#pragma once

#include "kvr_script_global.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

namespace kvr::scr {

// The transform object of an engine, "kvr.math": the unscaled discrete
// Fourier transform of real samples and its inverse. Every call plans,
// executes and destroys its own FFTW plan; nothing is kept between calls.
// Non-numeric elements count as 0.
class KVR_SCRIPT_EXPORT math : public QObject
{
    Q_OBJECT

public:
    explicit math(QObject* parent = nullptr);

    // {"real": [...], "imag": [...]}: bins 0 .. N/2 of the N samples given.
    // An empty array gives two empty arrays.
    Q_INVOKABLE QJsonObject fft(const QJsonArray& array) const;
    // The 2 (n - 1) samples whose non-negative-frequency half spectrum is the
    // n bins (real[k], imag[k]), n the shorter length, scaled by 1 / (2 (n - 1));
    // the imaginary parts of the first and last bin are ignored. Fewer than
    // two bins give an empty array.
    Q_INVOKABLE QJsonArray ifft(const QJsonArray& real, const QJsonArray& imag) const;
};

} // namespace kvr::scr
