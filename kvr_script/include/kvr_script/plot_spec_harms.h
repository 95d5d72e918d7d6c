#pragma once

#include "kvr_script/plot_tool.h"

#include <QJSValue>
#include <QList>

namespace kvr::scr::plot::spec {

class harm_row;
class tools;

// The harmonic sets of the spectrum tools, each a QObject child of this tool
// and given the tool's tolerance.
class KVR_SCRIPT_EXPORT harms : public kvr::scr::plot::tool, public QList<harm_row*>
{
    Q_OBJECT

public:
    // "tolerance" below 0 becomes 1; "rows" are restored as harmonic sets.
    harms(const QJsonObject& description, tools* parent);

    double tolerance() const { return m_tolerance; }
    tools* parent() const;
    QJsonObject to_json() const override;

public slots:
    QJSValue add(double freq, int k, int color = 0, double weight = 1.0, bool is_visible = true);
    QJSValue add(const QJsonObject& args);

signals:
    void get_peak_freq(double freq, double tolerance, qreal& peak_freq);
    void get_ampl(double freq, qreal& res);
    void get_base(double freq, qreal& res);
    void harm_row_visible_changed();
    void create_engine_object(QObject* object, QJSValue& value);

private:
    void attach(harm_row* set);

    double m_tolerance = 0.0;
};

} // namespace kvr::scr::plot::spec
