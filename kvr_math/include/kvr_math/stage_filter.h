#pragma once

#include "kvr_math/kvr_math_global.h"

#include <kvr_core/analog_data.h>

#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <vector>

namespace kvr::math {

// Base of the derived channels that run their source's signal through a chain
// of `taps` stages, each stage keeping one value from block to block: the stage
// count, its storage and descriptor, and the per-block time step. The kind
// supplies the stage arithmetic and declares the count's property, slot and
// signal itself.
class KVR_MATH_EXPORT stage_filter : public kvr::analog_data
{
public:
    // Counts accepted by set_taps.
    static constexpr int max_taps = 100;

    ~stage_filter() override;

    int taps() const { return m_taps.load(std::memory_order_relaxed); }

    // Sets the number of stages (1..max_taps) and restarts every stage at 0;
    // any other count, or the current one, is ignored.
    virtual void set_taps(int value) = 0;

    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;
    void set_data(std::vector<double>::iterator first, std::vector<double>::iterator last) override;

protected:
    // Without a source the channel has no stage state and passes blocks
    // through until set_taps or load builds one.
    stage_filter(kvr::analog_data* source, bool hidden);

    // Stores value and restarts the stages at 0; false when the count is out
    // of range or unchanged, which leaves everything as it was.
    bool change_taps(int value);
    // Builds taps() stages at 0.
    void init();
    // Frees the stage state under the device lock; for the kind's destructor,
    // after prepare_deleting().
    void release_stages();

    // Runs count samples through the stages in place; dt > 0 is the time step.
    virtual void process(double* data, std::size_t count, double dt) = 0;

    // The value each stage keeps; empty until built.
    std::vector<double> m_stages;

private:
    std::atomic<int> m_taps{1};
};

} // namespace kvr::math
