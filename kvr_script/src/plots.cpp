/*
 * Keeps the list of charts, addressed by name, and converts it to and from JSON. Adding a name
 * that exists returns the chart already there, which makes append() extend existing charts, while
 * restore() empties the list first. The collection owns its charts and hands the script engine on
 * to them.
 */
#include "kvr_script/plots.h"

#include "kvr_script/plot_axis.h"
#include "kvr_script/plot_chart.h"

#include <QJSEngine>
#include <QJsonObject>

namespace kvr::scr {

plots::plots(QObject* parent) : QObject(parent) {}

plots::~plots()
{
    clear();
}

void plots::set_engine(QQmlEngine* engine)
{
    m_engine = engine;
    for (plot::chart* c : std::as_const(m_charts))
        c->set_engine(engine);
}

plot::chart* plots::add(const QString& name)
{
    for (plot::chart* c : std::as_const(m_charts)) {
        if (c->name() == name)
            return c;
    }
    auto* c = new plot::chart(name, m_engine, this);
    // Keeps the script engine's garbage collector from deleting a chart that this list still
    // points to.
    QJSEngine::setObjectOwnership(c, QJSEngine::CppOwnership);
    m_charts.append(c);
    emit plot_added(c);
    return c;
}

void plots::clear()
{
    // The member list is emptied before the charts die, so code reached from their destructors
    // finds no dangling pointers in it.
    const QList<plot::chart*> charts = std::exchange(m_charts, {});
    qDeleteAll(charts);
}

bool plots::remove(const QString& name)
{
    for (qsizetype i = 0; i < m_charts.size(); ++i) {
        if (m_charts.at(i)->name() == name) {
            delete m_charts.takeAt(i);
            return true;
        }
    }
    return false;
}

int plots::clear_by_tag(const QString& tag)
{
    // An empty tag selects nothing instead of being passed on to the charts.
    if (tag.isEmpty())
        return 0;
    int deleted = 0;
    for (plot::chart* c : std::as_const(m_charts))
        deleted += c->clear_by_tag(tag);
    return deleted;
}

QJsonArray plots::get_state() const
{
    QJsonArray out;
    for (const plot::chart* c : m_charts) {
        out.append(QJsonObject{{"name", c->name()},
                               {"x_title", c->x_title()},
                               {"y_title", c->y_title()},
                               {"series", c->plots()},
                               {"axes", c->axes()}});
    }
    return out;
}

void plots::append(const QJsonArray& state)
{
    for (const QJsonValue& v : state) {
        const QJsonObject element = v.toObject();
        // An existing chart with this name is reused, so titles are overwritten while axes, series
        // and markers are handed to that chart.
        plot::chart* c = add(element.value("name").toString());
        // Two spellings of the title keys are accepted, the first one winning; with neither, the
        // title stays as it is.
        if (element.contains("x_title"))
            c->set_x_title(element.value("x_title").toString());
        else if (element.contains("xAxisTitle"))
            c->set_x_title(element.value("xAxisTitle").toString());
        c->add_axes(element.value("axes").toArray());
        if (element.contains("y_title"))
            c->set_y_title(element.value("y_title").toString());
        else if (element.contains("yAxisTitle"))
            c->set_y_title(element.value("yAxisTitle").toString());
        c->add_series(element.value("series").toArray());
        c->add_markers(element.value("markers").toArray());
    }
}

void plots::restore(const QJsonArray& state)
{
    clear();
    append(state);
}

} // namespace kvr::scr
