#pragma once

#include "kvr_iir/cascade.h"

// IIR filter designs of this system.
//
// The pole-zero families (Bessel, Butterworth, Chebyshev I and II, elliptic,
// Legendre) are designed as analog low-pass prototypes, moved to the requested
// type in the analog domain and discretised by the bilinear transform with
// pre-warping; the RBJ family is the cookbook's set of biquads. Every design is
// written into a kvr::iir::cascade of second-order sections.
//
// Conventions and decisions, the same for every design function:
// - Frequencies are in Hz at the given sample rate. A rate that is not positive
//   and finite, or any other parameter that is not finite, gives no design:
//   the function returns false and leaves the cascade empty, so the signal
//   passes unchanged.
// - The order is clamped to 1..50. A band-pass or band-stop of order n has 2n
//   poles (n sections); a low-pass, high-pass or shelf of order n has n poles.
//   RBJ designs have no order: one section each.
// - A cut-off, centre or band edge outside (0, rate/2) is clamped inside, into
//   [1e-6, 0.5 - 1e-6] times the rate. A band narrower than 1e-6 times the rate
//   (a zero or negative width included) is widened to that.
// - Cut-offs are pre-warped: 2 tan(pi f / rate) is the analog frequency (in
//   units of the rate) that the bilinear transform maps onto f, so the digital
//   response has at f exactly what the prototype has at its edge.
// - Band types: the edges are frequency - width/2 and frequency + width/2, each
//   pre-warped; the analog centre is the geometric mean of the warped edges and
//   the analog band width their difference.
// - Where the cut-off lies: Butterworth, Bessel and Legendre are -3 dB there
//   (Bessel normalised to -3 dB at the cut-off, not to its group delay);
//   Chebyshev I and elliptic end their pass band there (the gain falls below
//   -ripple); Chebyshev II begins its stop band there (the attenuation first
//   reaches stop). Band types have the same at both edges.
// - A pass-band ripple of 0 dB or less is taken as 0.001 dB; the ripple is at
//   most 100 dB. The Chebyshev II stop-band attenuation is clamped to
//   0.001..1000 dB.
// - Elliptic roll-off: the roll-off r sets the stop-band attenuation
//   As = 40 + 20 r dB (r = 1 gives 60 dB; a steeper roll-off, a deeper stop
//   band), clamped to ripple + 1 .. 200 dB. At order 8 and 0.001 dB ripple the
//   60 dB stop band is reached by 1.40 times the cut-off, at order 10 by 1.17.
// - Gains are in dB (shelves: the gain of the shelf relative to the unity
//   part), clamped to -1000..1000 dB.
// - Bessel and Butterworth shelves: the family's low-pass poles at the cut-off
//   and, as zeros, the same poles scaled by G^(1/n) (G the linear shelf gain),
//   so the low shelf has G at DC and 1 at high frequencies; for Butterworth
//   |H|^2 = (G^2 + x^2n) / (1 + x^2n) with x = f / cut-off. The high shelf is
//   its high-pass transform (1 at DC, G at half the rate), the band shelf its
//   band-pass transform (G at the centre, 1 far from it).
// - The overall gain is fixed at a reference frequency where the prototype has
//   its DC gain: DC for low-pass, band-stop and low shelf, half the rate for
//   high-pass and high shelf, the centre for band-pass and band shelf; each
//   section is scaled to unit magnitude there (the gain spread evenly), with the
//   sign that keeps the response positive and real at that frequency.
//   Bessel and Legendre poles are computed once per order and process.
// - RBJ: Q is given for low-pass, high-pass and all-pass; for the band types
//   (band-pass with constant skirt gain, whose peak gain is Q; band-pass with
//   0 dB peak; band-stop; band shelf) Q = frequency / width; the low and high
//   shelves take Q from the cookbook's slope S. Q is clamped to 0.001..1e6 (a
//   zero or negative Q, or a slope of 0 or less, takes 0.001; a slope too steep
//   for the gain takes 1e6). Shelf gains use A = 10^(gain/40).
// - Stability: every design of every family, type and order is stable, all
//   poles strictly inside the unit circle and no coefficient NaN. Bessel and
//   Legendre poles are polynomial roots found by the Aberth method in extended
//   precision and polished by Newton steps; Bessel from the three-term
//   recurrence of its polynomial and then, since those roots are badly
//   conditioned in floating point, from the polynomial evaluated exactly in
//   integers; Legendre from its Chebyshev series. Digital poles are kept at
//   least 1e-12 inside the unit circle and 1e-7 away from z = 1 and z = -1,
//   which only the most extreme parameter corners reach.
// - Sections pair each pole pair with its nearest zero pair, poles closest to
//   the unit circle first; the cascade runs the sections from the lowest pole
//   radius to the highest.

namespace kvr::iir {

// Filter families; the values are those the filter channel stores.
enum class family : int
{
    bessel = 0,
    butterworth = 1,
    chebyshev1 = 2,
    chebyshev2 = 3,
    elliptic = 4,
    legendre = 5,
    rbj = 6,
};

// Response types; the values are those the filter channel stores.
enum class response_type : int
{
    lowpass = 0,
    highpass = 1,
    bandpass = 2,  // pole-zero families
    bandpass1 = 3, // RBJ band-pass with constant skirt gain (peak gain Q)
    bandpass2 = 4, // RBJ band-pass with 0 dB peak gain
    bandstop = 5,
    lowshelf = 6,
    highshelf = 7,
    bandshelf = 8,
    allpass = 9,
};

// Every value a design may read; each design uses those of its family and type.
struct parameters
{
    double rate = 0.0;      // sample rate, Hz
    int order = 1;          // pole-zero families
    double frequency = 0.0; // cut-off, or centre of the band types, Hz
    double width = 0.0;     // band width of the band types, Hz
    double gain = 0.0;      // shelf gain, dB
    double ripple = 1.0;    // pass-band ripple, dB (Chebyshev I, elliptic)
    double stop = 10.0;     // stop-band attenuation, dB (Chebyshev II)
    double q = 1.0;         // RBJ low-pass, high-pass and all-pass
    double slope = 1.0;     // RBJ shelf slope; elliptic roll-off
};

// True when the family has a design of that type:
// Bessel: lowpass, highpass, bandpass, bandstop, lowshelf;
// Butterworth: those and highshelf, bandshelf;
// Chebyshev I, Chebyshev II, elliptic, Legendre: lowpass, highpass, bandpass, bandstop;
// RBJ: lowpass, highpass, bandpass1, bandpass2, bandstop, lowshelf, highshelf, bandshelf, allpass.
bool supports(family f, response_type t) noexcept;

// Designs the filter into out and clears its state. False, with out left
// empty, when the combination is not supported or the parameters give no
// design (see above).
bool design(cascade& out, family f, response_type t, const parameters& p);

} // namespace kvr::iir
