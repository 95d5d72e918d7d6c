#pragma once

#include "kvr_math/stage_filter.h"

namespace kvr::math {

// A derived channel that differentiates its source's signal over time: one
// stage gives (x[k] - x[k-1]) / dt; each further stage takes the difference of
// the previous stage's differences (1/dt is applied once). The previous inputs
// carry over from block to block; after a rebuild they count as 0.
class KVR_MATH_EXPORT diff : public stage_filter
{
    Q_OBJECT
    Q_PROPERTY(int taps READ taps WRITE set_taps NOTIFY taps_changed)

public:
    // A channel under source (a hidden child when hidden is true) with one
    // stage, named "differentiator". Without a source it has no stage state and
    // passes blocks through until set_taps or load builds one.
    explicit diff(kvr::analog_data* source = nullptr, bool hidden = false);
    ~diff() override;

public slots:
    void set_taps(int value) override;

signals:
    void taps_changed();

private:
    // Each stage keeps its previous input.
    void process(double* data, std::size_t count, double dt) override;
};

} // namespace kvr::math
