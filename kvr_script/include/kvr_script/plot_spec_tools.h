#pragma once

#include "kvr_script_global.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <vector>

namespace kvr::scr::plot::spec {

class base;
class peaks;
class harms;

// Spectrum tools over plain line values (line i at i * df): a base line, the
// peaks above it and harmonic sets whose harmonics look their values up here.
// Configured from and written to one JSON description.
class KVR_SCRIPT_EXPORT tools : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonArray data READ data WRITE set_data1 NOTIFY data_changed)
    Q_PROPERTY(QObject* base READ base_object CONSTANT)
    Q_PROPERTY(QObject* peaks READ peaks_object CONSTANT)
    Q_PROPERTY(QObject* harms READ harms_object CONSTANT)

public:
    explicit tools(const QJsonObject& description, QObject* parent = nullptr);

    Q_INVOKABLE QJsonObject to_json() const;

    QJsonArray data() const;
    void set_data1(const QJsonArray& values);
    // Takes the spacing as given; a spacing that is not a positive finite
    // number makes every lookup answer 0 (a peak lookup -1).
    void set_data1(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last,
                   double df);

    // Nearest peak within the tolerance (the lower one on equal distances), or -1.
    double get_peak_freq_(double freq, double tolerance) const;
    double get_ampl_(double freq) const;
    double get_base_(double freq) const;
    double df() const { return m_df; }
    const std::vector<double>& values() const { return m_data; }

    spec::base* base() const { return m_base; }
    spec::peaks* peaks() const { return m_peaks; }
    spec::harms* harms() const { return m_harms; }

signals:
    void data_changed();
    void create_engine_object(QObject* object, QJSValue& value);

private slots:
    void update_base();
    void update_peaks();
    void get_peak_freq(double freq, double tolerance, qreal& peak_freq);
    void get_ampl(double freq, qreal& res);
    void get_base(double freq, qreal& res);

private:
    QObject* base_object() const;
    QObject* peaks_object() const;
    QObject* harms_object() const;

    double m_df = 1.0;
    std::vector<double> m_data;
    spec::base* m_base = nullptr;
    spec::peaks* m_peaks = nullptr;
    spec::harms* m_harms = nullptr;
};

} // namespace kvr::scr::plot::spec
