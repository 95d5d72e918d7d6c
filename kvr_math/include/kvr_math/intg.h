#pragma once

#include "kvr_math/stage_filter.h"

namespace kvr::math {

// A derived channel that integrates its source's signal over time: one stage
// is the running sum of x dt (rectangle rule); each further stage adds a plain
// running sum of the previous stage's output (dt is applied once). The sums
// carry over from block to block; nothing removes a constant component.
class KVR_MATH_EXPORT intg : public stage_filter
{
    Q_OBJECT
    Q_PROPERTY(int taps READ taps WRITE set_taps NOTIFY taps_changed)

public:
    // A channel under source (a hidden child when hidden is true) with one
    // stage, named "integrator". Without a source it has no stage state and
    // passes blocks through until set_taps or load builds one.
    explicit intg(kvr::analog_data* source = nullptr, bool hidden = false);
    ~intg() override;

public slots:
    void set_taps(int value) override;

signals:
    void taps_changed();

private:
    // Each stage keeps its running sum.
    void process(double* data, std::size_t count, double dt) override;
};

} // namespace kvr::math
