/*
 * Finds and refines the roots of a real polynomial that is known through an evaluation callback.
 * aberth moves a half set of estimates in place, with_conjugates expands that set to the full
 * list, and make_conjugate_symmetric takes such a full list and makes its pairs exact. polish
 * treats each root by itself and so works on either form.
 */
#include "roots.h"

#include <algorithm>
#include <cmath>

namespace kvr::iir::detail {

namespace {

// 1 / d without the library's general complex division, which is far slower.
complex inverse(complex d)
{
    // A difference of 0 makes n 0 and the result NaN, so the estimates given to aberth must be
    // distinct.
    const real n = d.real() * d.real() + d.imag() * d.imag();
    return {d.real() / n, -d.imag() / n};
}

} // namespace

bool aberth(const polynomial_eval& eval, std::vector<complex>& z, real tolerance, int max_sweeps)
{
    const std::size_t n = z.size();
    // A finished estimate no longer moves but still repels the others.
    std::vector<bool> done(n, false);
    for (int sweep = 0; sweep < max_sweeps; ++sweep) {
        bool all = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (done[i])
                continue;
            complex value;
            complex derivative;
            eval(z[i], value, derivative);
            if (value == complex(0)) {
                done[i] = true;
                continue;
            }
            // Without a usable Newton step the search gives up; z then holds the partly moved
            // estimates.
            if (derivative == complex(0) || !std::isfinite(std::abs(value / derivative)))
                return false;
            const complex ratio = value / derivative;
            complex repulsion = 0;
            for (std::size_t j = 0; j < n; ++j) {
                if (j != i)
                    repulsion += inverse(z[i] - z[j]);
                // For j == i this is the repulsion from the estimate's own mirror image, which
                // keeps a complex estimate off the real axis.
                if (z[j].imag() != 0)
                    repulsion += inverse(z[i] - std::conj(z[j]));
            }
            complex step = ratio / (real(1) - ratio * repulsion);
            // Rounding could otherwise lift a real estimate off the axis, where it would count as
            // a pair.
            if (z[i].imag() == 0)
                step.imag(0);
            z[i] -= step;
            // A step across the real axis lands on the mirrored root; its conjugate stands for the
            // same pair.
            if (z[i].imag() < 0)
                z[i] = std::conj(z[i]);
            if (std::abs(step) <= tolerance * std::abs(z[i]))
                done[i] = true;
            else
                all = false;
        }
        if (all)
            return true;
    }
    return false;
}

std::vector<complex> with_conjugates(const std::vector<complex>& roots)
{
    std::vector<complex> all;
    for (const auto& z : roots) {
        all.push_back(z);
        if (z.imag() != 0)
            all.push_back(std::conj(z));
    }
    return all;
}

void polish(const polynomial_eval& eval, std::vector<complex>& z)
{
    for (auto& root : z) {
        complex value;
        complex derivative;
        eval(root, value, derivative);
        for (int step = 0; step < 4 && derivative != complex(0); ++step) {
            const complex next = root - value / derivative;
            complex next_value;
            complex next_derivative;
            eval(next, next_value, next_derivative);
            // The negated comparison also stops on a NaN residual and on one that is already 0.
            if (!(std::abs(next_value) < std::abs(value)))
                break;
            root = next;
            value = next_value;
            derivative = next_derivative;
        }
    }
}

bool make_conjugate_symmetric(std::vector<complex>& z)
{
    std::vector<complex> upper;
    std::vector<complex> lower;
    std::vector<complex> result;
    for (const auto& root : z) {
        if (!std::isfinite(root.real()) || !std::isfinite(root.imag()))
            return false;
        // The limit is relative: for a root near 100 an imaginary part up to 1e-7 counts as
        // rounding.
        const real tolerance = 1e-9L * std::abs(root);
        if (root.imag() > tolerance)
            upper.push_back(root);
        else if (root.imag() < -tolerance)
            lower.push_back(root);
        else
            result.emplace_back(root.real(), 0);
    }
    // Equal counts guarantee that lower still holds an entry for each u below, so min_element has
    // one to return.
    if (upper.size() != lower.size())
        return false;
    for (const auto& u : upper) {
        auto nearest = std::min_element(lower.begin(), lower.end(), [&u](const complex& a, const complex& b) {
            return std::abs(std::conj(a) - u) < std::abs(std::conj(b) - u);
        });
        const complex mean = (u + std::conj(*nearest)) / real(2);
        lower.erase(nearest);
        result.push_back(mean);
        result.push_back(std::conj(mean));
    }
    // z is replaced after the pairing has succeeded; on a false return it is unchanged.
    z = std::move(result);
    return true;
}

} // namespace kvr::iir::detail
