/*
 * Selects a filter design at run time from a family, a response type and one set of parameters.
 * supports holds the table of valid pairs, and design consults it before forwarding the parameters
 * that the chosen function takes. The two must stay in step, because the inner switches of design
 * let their default label stand for the last supported type. The result of the chosen function is
 * returned unchanged.
 */
#include "kvr_iir/design.h"

#include "kvr_iir/bessel.h"
#include "kvr_iir/butterworth.h"
#include "kvr_iir/chebyshev1.h"
#include "kvr_iir/chebyshev2.h"
#include "kvr_iir/elliptic.h"
#include "kvr_iir/legendre.h"
#include "kvr_iir/rbj.h"

namespace kvr::iir {

namespace {

using rt = response_type;

// Shared by all families except rbj, which has no plain bandpass but the two variants bandpass1
// and bandpass2 instead.
bool pole_zero_band_type(rt t)
{
    return t == rt::lowpass || t == rt::highpass || t == rt::bandpass || t == rt::bandstop;
}

} // namespace

// Adding a type here without a matching case in design does not fail: the pair would fall into
// that family's default label and build another response.
bool supports(family f, response_type t) noexcept
{
    // There is no default label, so compilers that warn about unhandled enumerators can point out
    // a newly added family.
    switch (f) {
    case family::bessel:
        return pole_zero_band_type(t) || t == rt::lowshelf;
    case family::butterworth:
        return pole_zero_band_type(t) || t == rt::lowshelf || t == rt::highshelf || t == rt::bandshelf;
    case family::chebyshev1:
    case family::chebyshev2:
    case family::elliptic:
    case family::legendre:
        return pole_zero_band_type(t);
    case family::rbj:
        return t == rt::lowpass || t == rt::highpass || t == rt::bandpass1 || t == rt::bandpass2 ||
               t == rt::bandstop || t == rt::lowshelf || t == rt::highshelf || t == rt::bandshelf ||
               t == rt::allpass;
    }
    return false;
}

bool design(cascade& out, family f, response_type t, const parameters& p)
{
    // Clearing comes before the check, so an unsupported pair leaves an empty cascade and not the
    // previous filter.
    out.clear();
    // Everything below relies on this test. For example, chebyshev1 with lowshelf stops here;
    // without the test it would reach the default label and come out as a bandstop.
    if (!supports(f, t))
        return false;
    const double r = p.rate;
    const int n = p.order;
    const double fc = p.frequency;
    const double w = p.width;
    switch (f) {
    case family::bessel:
        switch (t) {
        case rt::lowpass:
            return bessel::lowpass(out, r, n, fc);
        case rt::highpass:
            return bessel::highpass(out, r, n, fc);
        case rt::bandpass:
            return bessel::bandpass(out, r, n, fc, w);
        case rt::bandstop:
            return bessel::bandstop(out, r, n, fc, w);
        default:
            // Only lowshelf can arrive here, as supports admits no other shelf for this family.
            return bessel::lowshelf(out, r, n, fc, p.gain);
        }
    case family::butterworth:
        switch (t) {
        case rt::lowpass:
            return butterworth::lowpass(out, r, n, fc);
        case rt::highpass:
            return butterworth::highpass(out, r, n, fc);
        case rt::bandpass:
            return butterworth::bandpass(out, r, n, fc, w);
        case rt::bandstop:
            return butterworth::bandstop(out, r, n, fc, w);
        case rt::lowshelf:
            return butterworth::lowshelf(out, r, n, fc, p.gain);
        case rt::highshelf:
            return butterworth::highshelf(out, r, n, fc, p.gain);
        // Only bandshelf is left at this point; it is the one butterworth response that takes both
        // a width and a gain.
        default:
            return butterworth::bandshelf(out, r, n, fc, w, p.gain);
        }
    case family::chebyshev1:
        switch (t) {
        case rt::lowpass:
            return chebyshev1::lowpass(out, r, n, fc, p.ripple);
        case rt::highpass:
            return chebyshev1::highpass(out, r, n, fc, p.ripple);
        case rt::bandpass:
            return chebyshev1::bandpass(out, r, n, fc, w, p.ripple);
        default:
            return chebyshev1::bandstop(out, r, n, fc, w, p.ripple);
        }
    case family::chebyshev2:
        switch (t) {
        case rt::lowpass:
            // This family is controlled by the stop band attenuation p.stop, where chebyshev1
            // takes p.ripple.
            return chebyshev2::lowpass(out, r, n, fc, p.stop);
        case rt::highpass:
            return chebyshev2::highpass(out, r, n, fc, p.stop);
        case rt::bandpass:
            return chebyshev2::bandpass(out, r, n, fc, w, p.stop);
        default:
            return chebyshev2::bandstop(out, r, n, fc, w, p.stop);
        }
    case family::elliptic:
        switch (t) {
        case rt::lowpass:
            // p.slope serves as the rolloff here: the stop band attenuation is 40 + 20 * slope dB
            // before clamping, so a slope of 1 asks for 60 dB.
            return elliptic::lowpass(out, r, n, fc, p.ripple, p.slope);
        case rt::highpass:
            return elliptic::highpass(out, r, n, fc, p.ripple, p.slope);
        case rt::bandpass:
            return elliptic::bandpass(out, r, n, fc, w, p.ripple, p.slope);
        default:
            return elliptic::bandstop(out, r, n, fc, w, p.ripple, p.slope);
        }
    case family::legendre:
        switch (t) {
        case rt::lowpass:
            return legendre::lowpass(out, r, n, fc);
        case rt::highpass:
            return legendre::highpass(out, r, n, fc);
        case rt::bandpass:
            return legendre::bandpass(out, r, n, fc, w);
        default:
            return legendre::bandstop(out, r, n, fc, w);
        }
    case family::rbj:
        // These designs take no order, so p.order has no effect. The sharpness comes from q, width
        // or slope, depending on the type.
        switch (t) {
        case rt::lowpass:
            return rbj::lowpass(out, r, fc, p.q);
        case rt::highpass:
            return rbj::highpass(out, r, fc, p.q);
        case rt::bandpass1:
            return rbj::bandpass1(out, r, fc, w);
        case rt::bandpass2:
            return rbj::bandpass2(out, r, fc, w);
        case rt::bandstop:
            return rbj::bandstop(out, r, fc, w);
        case rt::lowshelf:
            return rbj::lowshelf(out, r, fc, p.gain, p.slope);
        case rt::highshelf:
            return rbj::highshelf(out, r, fc, p.gain, p.slope);
        case rt::bandshelf:
            // The gain precedes the width here, while butterworth::bandshelf takes the width
            // first. Both are doubles, so the compiler would not notice a swap.
            return rbj::bandshelf(out, r, fc, p.gain, w);
        default:
            return rbj::allpass(out, r, fc, p.q);
        }
    }
    // Reached only if f holds a value that is none of the enumerators.
    return false;
}

} // namespace kvr::iir
