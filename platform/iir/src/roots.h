#pragma once

#include "analog.h"

#include <functional>
#include <vector>

namespace kvr::iir::detail {

// Value and derivative of a polynomial at z.
using polynomial_eval = std::function<void(complex z, complex& value, complex& derivative)>;

// Aberth-Ehrlich iteration for all roots of a polynomial of real
// coefficients at once: Newton steps repelled by the other estimates, each
// estimate updated in turn with the latest others. The estimates are the real
// roots and one of each conjugate pair (imaginary part above 0), which stands
// for both; real starting points stay real. An estimate whose step has fallen
// below tolerance (relative to it) is left alone from then on. True when every
// estimate converged within max_sweeps.
bool aberth(const polynomial_eval& eval, std::vector<complex>& roots, real tolerance, int max_sweeps);

// The roots aberth works on, completed by the conjugates of the complex ones.
std::vector<complex> with_conjugates(const std::vector<complex>& roots);

// Newton steps on each root while they lower the residual.
void polish(const polynomial_eval& eval, std::vector<complex>& roots);

// Restores the exact conjugate symmetry of the roots of a real polynomial:
// real roots get an imaginary part of 0, complex ones are paired with the
// nearest mirrored root and both set to the pair's mean. False when they do
// not pair up or are not finite.
bool make_conjugate_symmetric(std::vector<complex>& roots);

} // namespace kvr::iir::detail
