/*
 * Owns the harmonic rows of a spectrum and links them to the tools object above. Rows come from a
 * saved description or from add(), and attach() lists them and forwards their questions and
 * visibility changes. Scripts get a new row back as an engine value that a listener supplies
 * during the call.
 */
#include "kvr_script/plot_spec_harms.h"

#include "kvr_script/plot_spec_harm_row.h"
#include "kvr_script/plot_spec_tools.h"

#include <QJsonArray>

namespace kvr::scr::plot::spec {

harms::harms(const QJsonObject& description, tools* parent)
    : tool(description, parent), m_tolerance(description.value("tolerance").toDouble(0.0))
{
    // Zero is kept as a valid tolerance; only a negative one becomes 1.
    if (m_tolerance < 0.0)
        m_tolerance = 1.0;
    for (const QJsonValue& v : description.value("rows").toArray()) {
        auto* set = new harm_row(this);
        // Must come before restore_state(), because new sideband sets copy the row's tolerance
        // when they are created.
        set->set_tolerance(m_tolerance);
        set->restore_state(v.toObject());
        attach(set);
    }
}

tools* harms::parent() const
{
    return qobject_cast<tools*>(QObject::parent());
}

void harms::attach(harm_row* set)
{
    append(set);
    connect(set, &harm_row::get_peak_freq, this, &harms::get_peak_freq, Qt::DirectConnection);
    connect(set, &harm_row::get_harm_amplitude, this, &harms::get_ampl, Qt::DirectConnection);
    connect(set, &harm_row::get_harm_base, this, &harms::get_base, Qt::DirectConnection);
    connect(set, &harm_row::visible_changed, this, &harms::harm_row_visible_changed, Qt::DirectConnection);
}

QJSValue harms::add(double freq, int k, int color, double weight, bool is_visible)
{
    auto* set = new harm_row(this, freq, k, color, weight, is_visible);
    set->set_tolerance(m_tolerance);
    attach(set);
    QJSValue value;
    // The value is filled in by reference through the direct connections, and stays undefined if
    // nobody answers.
    emit create_engine_object(set, value);
    return value;
}

QJSValue harms::add(const QJsonObject& args)
{
    return add(args.value("frequency").toDouble(100.0), args.value("count").toInt(1),
               args.value("color").toInt(0), args.value("weight").toDouble(1.0),
               args.value("visible").toBool(true));
}

QJsonObject harms::to_json() const
{
    QJsonObject out = tool::to_json();
    out.insert("tolerance", m_tolerance);
    QJsonArray rows;
    for (const harm_row* set : *this) {
        QJsonObject state;
        set->save_state(state);
        rows.append(state);
    }
    out.insert("rows", rows);
    return out;
}

} // namespace kvr::scr::plot::spec
