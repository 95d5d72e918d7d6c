#pragma once

#include "analog.h"

#include <vector>

namespace kvr::iir::detail {

// Jacobian elliptic functions and integrals for the elliptic design, by the
// arithmetic-geometric mean and descending Landen transformations. A modulus
// is passed with its complement (k' = sqrt(1 - k^2)) so that neither loses
// digits when the other is small.

// Complete elliptic integral of the first kind K(k), given k' .
real ellipk(real kc);

// Descending Landen sequence k_1, k_2, ... of the modulus whose complement is
// kc, until the moduli vanish.
std::vector<real> landen(real kc);

// cd(u K, k) and sn(u K, k) for complex u (u in units of the quarter period K).
complex cde(complex u, const std::vector<real>& landen_sequence);
complex sne(complex u, const std::vector<real>& landen_sequence);

// Incomplete elliptic integral of the first kind F(phi, k) given sin(phi),
// cos(phi) and the complementary modulus k' (Carlson's R_F).
real ellipf(real sin_phi, real cos_phi, real kc);

// Solves the degree equation N K'/K = K1'/K1 for the modulus k of an elliptic
// filter of order n whose discrimination modulus is k1; returns k and k'.
void ellipdeg(int n, real k1, real k1c, real& k, real& kc);

} // namespace kvr::iir::detail
