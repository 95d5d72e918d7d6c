#pragma once

#include "kvr_math/kvr_math_global.h"

#include <kvr_core/analog_data.h>

#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <vector>

namespace kvr::math {

// A derived channel that differentiates its source's signal over time: one
// stage gives (x[k] - x[k-1]) / dt; each further stage takes the difference of
// the previous stage's differences (1/dt is applied once). The previous inputs
// carry over from block to block; after a rebuild they count as 0.
class KVR_MATH_EXPORT diff : public kvr::analog_data
{
    Q_OBJECT
    Q_PROPERTY(int taps READ taps WRITE set_taps NOTIFY taps_changed)

public:
    // Counts accepted by set_taps.
    static constexpr int max_taps = 100;

    // A channel under source (a hidden child when hidden is true) with one
    // stage, named "differentiator". Without a source it has no stage state and
    // passes blocks through until set_taps or load builds one.
    explicit diff(kvr::analog_data* source = nullptr, bool hidden = false);
    ~diff() override;

    int taps() const { return m_taps.load(std::memory_order_relaxed); }

    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;
    void set_data(std::vector<double>::iterator first, std::vector<double>::iterator last) override;

public slots:
    // Sets the number of stages (1..max_taps) and restarts every stage at 0;
    // any other count, or the current one, is ignored.
    void set_taps(int value);

signals:
    void taps_changed();

private:
    void init();
    void process(double* data, std::size_t count, double dt);

    std::atomic<int> m_taps{1};
    // The previous input of each stage; empty until built.
    std::vector<double> m_stages;
};

} // namespace kvr::math
