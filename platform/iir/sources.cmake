# The files of kvr_iir, relative to this folder, one per line in sorted order:
# public headers, then the sources with their private headers. The library's
# CMakeLists.txt and the fuzz projects read these lists.
set(KVR_IIR_PUBLIC
    include/kvr_iir/bessel.h
    include/kvr_iir/biquad.h
    include/kvr_iir/butterworth.h
    include/kvr_iir/cascade.h
    include/kvr_iir/chebyshev1.h
    include/kvr_iir/chebyshev2.h
    include/kvr_iir/design.h
    include/kvr_iir/elliptic.h
    include/kvr_iir/legendre.h
    include/kvr_iir/rbj.h
)
set(KVR_IIR_SOURCES
    src/analog.cpp
    src/analog.h
    src/bessel.cpp
    src/biquad.cpp
    src/butterworth.cpp
    src/cascade.cpp
    src/chebyshev1.cpp
    src/chebyshev2.cpp
    src/design.cpp
    src/elliptic.cpp
    src/elliptic_functions.cpp
    src/elliptic_functions.h
    src/exact_polynomial.cpp
    src/exact_polynomial.h
    src/legendre.cpp
    src/rbj.cpp
    src/roots.cpp
    src/roots.h
)
