/*
 * Holds one plotted series as a JSON object and derives a point list from its "x" and "y" members.
 * The JSON base is the stored state, so the setters write into it and emit a signal only on a real
 * change. New data flows from the JSON to the points and then, as ordinates plus a spacing, to the
 * optional spectrum tools. Those tools belong to the series and are replaced as a whole when their
 * description changes.
 */
#include "kvr_script/plot_series.h"

#include "kvr_script/plot_chart.h"
#include "kvr_script/plot_spec_base.h"
#include "kvr_script/plot_spec_harm_row.h"
#include "kvr_script/plot_spec_harms.h"
#include "kvr_script/plot_spec_peaks.h"
#include "kvr_script/plot_spec_spec_harm.h"
#include "kvr_script/plot_spec_tools.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>
#include <vector>

namespace kvr::scr::plot {

series::series(const QJsonObject& description, chart* owner_chart)
    : QObject(nullptr), QJsonObject(description), m_chart(owner_chart)
{
    const QJsonValue visible = value("is_visible");
    if (visible.isUndefined() || visible.isNull())
        insert("is_visible", true);
    // The points must exist before the tools are built, because set_spec_tools() ends up in
    // feed_tools(), which reads them.
    rebuild_points();
    set_spec_tools(value("spec_tools").toObject());
}

series::~series()
{
    if (m_chart)
        m_chart->remove(this);
    emit deleting();
}

QObject* series::spec_tools_object() const
{
    return m_tools;
}

QJsonObject series::data() const
{
    // An absent key gives an undefined value, which QJsonObject does not store, so the result
    // simply lacks it; set_data() reads that as a removal.
    return QJsonObject{{"x", value("x")}, {"y", value("y")}};
}

// Four shapes are accepted. Two arrays are paired up to the shorter length; an x array with a
// plain y gives a level line; a y array treats x as the step, with 0 or a missing x meaning 1; two
// plain values give one point. For example, x = 0.5 and y = [3, 4, 5] become (0, 3), (0.5, 4), (1,
// 5).
void series::rebuild_points()
{
    m_points.clear();
    const QJsonValue x = value("x");
    const QJsonValue y = value("y");
    if (x.isArray() && y.isArray()) {
        const QJsonArray xs = x.toArray();
        const QJsonArray ys = y.toArray();
        const qsizetype n = std::min(xs.size(), ys.size());
        m_points.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            m_points.append(QPointF(xs.at(i).toDouble(), ys.at(i).toDouble()));
    } else if (x.isArray()) {
        const QJsonArray xs = x.toArray();
        const double ordinate = y.toDouble();
        m_points.reserve(xs.size());
        for (const QJsonValue& v : xs)
            m_points.append(QPointF(v.toDouble(), ordinate));
    } else if (y.isArray()) {
        double step = x.toDouble();
        if (step == 0.0)
            step = 1.0;
        const QJsonArray ys = y.toArray();
        m_points.reserve(ys.size());
        for (qsizetype i = 0; i < ys.size(); ++i)
            m_points.append(QPointF(static_cast<double>(i) * step, ys.at(i).toDouble()));
    } else {
        m_points.append(QPointF(x.toDouble(), y.toDouble()));
    }
}

void series::feed_tools()
{
    if (!m_tools)
        return;
    std::vector<double> ordinates;
    ordinates.reserve(static_cast<std::size_t>(m_points.size()));
    for (const QPointF& p : std::as_const(m_points))
        ordinates.push_back(p.y());
    // The abscissa of point 1 serves as the spacing: a y array with step 0.5 puts that point at
    // 0.5. With fewer than two points the spacing is 1.
    const double df = m_points.size() >= 2 ? m_points.at(1).x() : 1.0;
    m_tools->set_data1(ordinates.cbegin(), ordinates.cend(), df);
}

void series::set_data(const QJsonObject& data)
{
    for (const char* key : {"x", "y"}) {
        if (data.contains(QLatin1String(key)))
            insert(QLatin1String(key), data.value(QLatin1String(key)));
        else
            remove(QLatin1String(key));
    }
    rebuild_points();
    feed_tools();
    emit data_changed();
}

void series::set_spec_tools(const QJsonObject& description)
{
    // The member is null before the old tools are destroyed. An empty description stops there and
    // leaves the series without tools.
    delete std::exchange(m_tools, nullptr);
    if (!description.isEmpty()) {
        m_tools = new spec::tools(description, this);
        connect(m_tools->base(), &tool::visible_changed, this, &series::changed);
        connect(m_tools->peaks(), &tool::visible_changed, this, &series::changed);
        connect(m_tools->harms(), &spec::harms::harm_row_visible_changed, this, &series::changed);
        // Replaces whatever data the description gave the tools with the ordinates of this series.
        feed_tools();
    }
    emit changed();
}

void series::fit_by_harms()
{
    if (!m_tools)
        return;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    // get_harms() also collects sideband harmonics, so harmonics at 100 and 200 with sidebands 10
    // away on either side give the range 90 to 210. Hidden rows do not count.
    for (const spec::harm_row* row : std::as_const(*m_tools->harms())) {
        if (!row->is_visible())
            continue;
        std::vector<spec::spec_harm*> harms;
        row->get_harms(std::back_inserter(harms));
        for (const spec::spec_harm* h : harms) {
            lowest = std::min(lowest, h->freq());
            highest = std::max(highest, h->freq());
        }
    }
    emit set_range_x(lowest, highest);
}

void series::set_name(const QString& name)
{
    if (name == this->name())
        return;
    insert("name", name);
    emit name_changed();
}

void series::set_icolor(int color)
{
    if (color == icolor())
        return;
    insert("color", color);
    emit color_changed();
}

void series::set_visible(bool visible)
{
    if (visible == is_visible())
        return;
    insert("is_visible", visible);
    emit visible_changed();
}

} // namespace kvr::scr::plot
