#include "kvr_script/plot_chart.h"

#include "kvr_script/plot_axis.h"
#include "kvr_script/plot_series.h"

#include <QQmlEngine>

namespace kvr::scr::plot {

chart::chart(const QString& name, QQmlEngine* engine, QObject* parent)
    : QObject(parent), m_name(name), m_engine(engine)
{
    axis* first = new_axis(QJsonObject());
    connect(first, &axis::title_changed, this, &chart::y_title_changed);
}

chart::~chart()
{
    while (!m_series.isEmpty())
        delete m_series.first();
    emit deleting();
}

axis* chart::new_axis(const QJsonObject& description)
{
    auto* a = new axis(description, this);
    QJSEngine::setObjectOwnership(a, QJSEngine::CppOwnership);
    m_axes.append(a);
    return a;
}

QJSValue chart::wrap(QObject* object) const
{
    if (!m_engine)
        return QJSValue();
    return m_engine->newQObject(object);
}

QString chart::y_title() const
{
    return m_axes.first()->title();
}

void chart::set_x_title(const QString& title)
{
    if (title == m_x_title)
        return;
    m_x_title = title;
    emit x_title_changed(m_x_title);
}

void chart::set_y_title(const QString& title)
{
    m_axes.first()->set_title(title);
}

QJsonArray chart::plots() const
{
    QJsonArray out;
    for (const series* s : m_series)
        out.append(s->json());
    return out;
}

QJsonArray chart::axes() const
{
    QJsonArray out;
    for (const axis* a : m_axes)
        out.append(a->json());
    return out;
}

void chart::add_axes(const QJsonArray& list)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list.at(i).toObject();
        if (i < m_axes.size()) {
            axis* a = m_axes.at(i);
            a->set_title(o.value("title").toString());
            a->set_min(o.value("min").toDouble(0.0));
            a->set_max(o.value("max").toDouble(0.0));
        } else {
            add_axis(o);
        }
    }
}

void chart::add_series(const QJsonArray& list)
{
    for (const QJsonValue& v : list)
        add(v.toObject());
}

QJSValue chart::add(const QJsonObject& series_object)
{
    QJsonObject copy = series_object;
    const QJsonValue axis_value = copy.value("axis");
    if (axis_value.isObject()) {
        const auto wanted = static_cast<quintptr>(axis_value.toObject().value("ptr").toInteger());
        qsizetype index = m_axes.size() - 1;
        for (qsizetype i = 0; i < m_axes.size(); ++i) {
            if (m_axes.at(i)->ptr() == wanted) {
                index = i;
                break;
            }
        }
        copy.insert("axis", static_cast<qint64>(index));
    }
    auto* s = new series(copy, this);
    m_series.append(s);
    emit adding_series(s);
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return wrap(s);
}

QJSValue chart::add_axis(const QJsonObject& axis_object)
{
    axis* a = new_axis(axis_object);
    emit adding_axis(a);
    return wrap(a);
}

axis* chart::axis_at(int idx) const
{
    if (idx < 0 || idx >= m_axes.size())
        return nullptr;
    return m_axes.at(idx);
}

series* chart::find_series(const QString& name) const
{
    for (series* s : m_series) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

bool chart::erase(series* s)
{
    if (!s || !m_series.contains(s))
        return false;
    delete s;
    return true;
}

void chart::remove(series* s)
{
    if (s)
        m_series.removeOne(s);
}

void chart::clear()
{
    while (!m_series.isEmpty())
        delete m_series.first();
    emit clear_all();
}

int chart::clear_by_tag(const QString& tag)
{
    if (tag.isEmpty())
        return 0;
    const QJsonValue wanted(tag);
    const QList<series*> snapshot = m_series;
    int deleted = 0;
    for (series* s : snapshot) {
        if (s->value("tags").toArray().contains(wanted)) {
            delete s;
            ++deleted;
        }
    }
    return deleted;
}

} // namespace kvr::scr::plot
