#pragma once

#include "kvr_script_global.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <iterator>
#include <vector>

namespace kvr {
class device;
} // namespace kvr

namespace kvr::scr::plot::spec {

class harms;
class spec_harm;

// A harmonic set: a named, showable list of harmonics (usually the multiples
// 1..k of a frequency) and, per harmonic, an optional sideband set at the same
// position of `modulating`. Requests of its harmonics and sideband sets are
// relayed through its own request signals to whatever the owner connected.
class KVR_SCRIPT_EXPORT harm_row : public QObject, public QList<spec_harm*>
{
    Q_OBJECT
    Q_PROPERTY(QVariant harms READ get_harms CONSTANT)
    Q_PROPERTY(QVariant modulating READ get_modulating CONSTANT)
    Q_PROPERTY(double tolerance READ tolerance WRITE set_tolerance NOTIFY tolerance_changed)
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    Q_PROPERTY(bool is_visible READ is_visible WRITE set_visible NOTIFY visible_changed)
    Q_PROPERTY(double integral_index READ integral_index NOTIFY integral_index_changed)

public:
    explicit harm_row(QObject* parent);
    // k harmonics at freq, 2 freq, ... k freq; none for k <= 0.
    harm_row(QObject* parent, double freq, int k, int color, double weight, bool visible);
    ~harm_row() override;

    QVariant get_harms() const;
    QVariant get_modulating() const;
    const QList<harm_row*>& modulating() const { return m_modulating; }
    double tolerance() const { return m_tolerance; }
    QString name() const { return m_name; }
    bool is_visible() const { return m_visible; }
    double integral_index() const;

    void add_harm(spec_harm* harm);
    void update();
    void get_max_ampl(double& level) const;
    // Appends the harmonics, then those of every sideband set in order.
    void get_harms(std::back_insert_iterator<std::vector<spec_harm*>> out) const;
    int icolor() const;
    // The harmonics tool this set belongs to, null inside a script spectrum.
    harms* parent() const;
    void save_state(QJsonObject& state) const;
    void restore_state(const QJsonObject& state);
    // Present harmonics at positions from, from + step, ...
    int get_cnt_harms(int from, int step) const;
    // The input lock under which an owner in another thread reads this set
    // (a script spectrum computing in its channel's thread): the set and its
    // sideband sets change their harmonics and settings under it. None by
    // default.
    void set_guard(const kvr::device* device);
    const kvr::device* guard() const { return m_guard; }

public slots:
    void modulate(double freq, int k, int color = 0, double weight = 1.0);
    void modulate(const QJsonObject& args);
    int get_count(uint from = 0, int fails = 1000, int cnt_mod = 0, bool both_sides = false) const;
    void clear();
    void set_tolerance(double tolerance);
    void set_name(const QString& name);
    void set_visible(bool visible);

signals:
    void harms_changed();
    void get_peak_freq(double freq, double tolerance, qreal& peak_freq);
    void get_harm_amplitude(double freq, qreal& value);
    void get_harm_base(double freq, qreal& value);
    void tolerance_changed();
    void name_changed();
    void visible_changed();
    void integral_index_changed();
    void get_max_harm_level(qreal& value) const;

private slots:
    void get_modulating_harms_integral_index(qreal& value);

private:
    // A new sideband set beside this one, relaying its requests through this set.
    harm_row* new_sideband_set();

    QList<harm_row*> m_modulating;
    const kvr::device* m_guard = nullptr;
    double m_tolerance = 1.0;
    QString m_name;
    bool m_visible = true;
};

} // namespace kvr::scr::plot::spec
