#pragma once

#include "kvr_math/moving_data.h"

namespace kvr::math::moving {

// Watches whether every sample of the window is at or above a level: the
// block carries 1 where the whole window ending at that sample is >= level and
// 0 elsewhere; triggered(state, index) announces each change with the index of
// the first sample of the run (on) or of the first sample that ends it (off).
class KVR_MATH_EXPORT thresh : public data
{
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE set_level NOTIFY level_changed)

public:
    thresh(kvr::analog_data* parent, bool hidden);
    explicit thresh(double rate);
    ~thresh() override;

    double get_value() const override;
    double level() const;

    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;

public slots:
    void set_level(double value);

signals:
    void level_changed();
    void triggered(bool state, unsigned long long index);

protected:
    // "level" (default 1).
    bool apply_member(const QString& key, const QJsonValue& value) override;
    void process(double* first, double* last) override;
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;

private:
    // Stores the new state and emits triggered for it.
    void announce(bool state);

    int m_at_or_above = 0;
    double m_level = 1.0;
    bool m_triggered = false;
};

} // namespace kvr::math::moving
