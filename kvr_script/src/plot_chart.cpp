/*
 * Holds the axes and series of one plot and builds series from recorded channel data. New series
 * pass through add(), which turns an axis object into an index, lists the series, announces it and
 * wraps it for the script. Removal works by deleting the series, and the loops that do so rely on
 * it leaving m_series through remove(). Errors in the history methods are thrown into the script
 * engine, before the chart has been changed.
 */
#include "kvr_script/plot_chart.h"

#include "kvr_script/plot_axis.h"
#include "kvr_script/plot_series.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QQmlEngine>

#include <cmath>
#include <limits>
#include <vector>

namespace kvr::scr::plot {

namespace {

// A unit factor of a series description: absent means 1, anything but a
// number gives NaN, which every check rejects.
double unit_factor(const QJsonObject& options, const QString& key)
{
    const QJsonValue v = options.value(key);
    if (v.isUndefined())
        return 1.0;
    return v.isDouble() ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

bool positive(double value)
{
    return std::isfinite(value) && value > 0;
}

// x[j] = j / rate * factor for j = 0..n-1.
QJsonArray time_axis(size_t n, double rate, double factor)
{
    QJsonArray x;
    // Computed from the index and not by adding up steps, so rounding errors do not pile up. At
    // rate 1000 and factor 1000, x runs 0, 1, 2.
    for (size_t j = 0; j < n; ++j)
        x.append(double(j) / rate * factor);
    return x;
}

// Needs first + n <= samples.size(); callers get this by limiting n to the history length.
QJsonArray scaled(const std::vector<double>& samples, size_t first, size_t n, double factor)
{
    QJsonArray y;
    const auto begin = samples.begin() + std::ptrdiff_t(first);
    for (auto it = begin; it != begin + std::ptrdiff_t(n); ++it)
        y.append(factor * *it);
    return y;
}

} // namespace

chart::chart(const QString& name, QQmlEngine* engine, QObject* parent)
    : QObject(parent), m_name(name), m_engine(engine)
{
    // The first axis is made here because y_title() and set_y_title() use m_axes.first() without a
    // check.
    axis* first = new_axis(QJsonObject());
    connect(first, &axis::title_changed, this, &chart::y_title_changed);
}

chart::~chart()
{
    // Deleted while m_series still exists; QObject's own cleanup of children would run only after
    // the chart's members are gone.
    while (!m_series.isEmpty())
        delete m_series.first();
    emit deleting();
}

axis* chart::new_axis(const QJsonObject& description)
{
    auto* a = new axis(description, this);
    // Keeps the script engine's garbage collector from deleting an axis that the chart still
    // lists.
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

void chart::throw_error(const QString& message) const
{
    // The C++ code runs on after this and the script sees the exception when the call returns, so
    // callers must return by themselves.
    if (m_engine)
        m_engine->throwError(message);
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

// Entries are matched to axes by position: with one axis present, a list of three updates axis 0
// and adds two. In an update a missing title becomes empty and a missing limit becomes 0.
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
        // The object's "ptr" number is only compared with the axes' own, never used as a pointer.
        // Without a match the last axis is taken: index 2 of three. An "axis" that is not an
        // object is left as it is.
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
    // Announced once it is in m_series, so a listener that calls plots() finds it there.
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
    // With duplicate names the earliest added series is found.
    for (series* s : m_series) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

bool chart::erase(series* s)
{
    // The list is searched by address, so a series of another chart is refused.
    if (!s || !m_series.contains(s))
        return false;
    delete s;
    return true;
}

// Only takes the series off the list; erase() is the one that deletes.
void chart::remove(series* s)
{
    if (s)
        m_series.removeOne(s);
}

void chart::clear()
{
    // The axes stay, and clear_all is emitted when the list is already empty.
    while (!m_series.isEmpty())
        delete m_series.first();
    emit clear_all();
}

int chart::clear_by_tag(const QString& tag)
{
    if (tag.isEmpty())
        return 0;
    const QJsonValue wanted(tag);
    // Deleting a series shrinks m_series, so the loop walks a copy of the list.
    const QList<series*> snapshot = m_series;
    int deleted = 0;
    for (series* s : snapshot) {
        // A "tags" value that is not an array reads as an empty one and never matches.
        if (s->value("tags").toArray().contains(wanted)) {
            delete s;
            ++deleted;
        }
    }
    return deleted;
}

QJSValue chart::add_history(QObject* source, double duration, const QJsonObject& options)
{
    auto* channel = qobject_cast<kvr::analog_data*>(source);
    if (!channel) {
        throw_error(QStringLiteral("add_history: invalid analog source"));
        return QJSValue();
    }
    // One locked copy gives the samples together with the rate they were
    // recorded at.
    std::vector<double> history;
    double rate = 0;
    channel->copy_history(history, rate);
    if (!positive(rate) || !std::isfinite(duration) || duration < 0) {
        throw_error(QStringLiteral("add_history: invalid rate or duration"));
        return QJSValue();
    }
    // The duration is in the time unit of the rate: 0.5 at rate 1000 asks for 500 samples.
    const double wanted = std::round(duration * rate);
    if (!std::isfinite(wanted)) {
        throw_error(QStringLiteral("add_history: sample count overflow"));
        return QJSValue();
    }
    const size_t m = history.size();
    // Compared as doubles first, since converting a double too large for size_t is undefined. A
    // request beyond the history is cut to what is there.
    const size_t n = wanted < double(m) ? size_t(wanted) : m;
    QJsonObject copy = options;
    copy.insert(QStringLiteral("x"), time_axis(n, rate, 1.0));
    // Takes the newest n samples: with m = 1000 and n = 400, samples 600 to 999, while x still
    // starts at 0. Any "x" or "y" in the options is replaced.
    copy.insert(QStringLiteral("y"), scaled(history, m - n, n, 1.0));
    return add(copy);
}

// Adds one series for each source, all over the same time axis, and returns their number, or 0
// after throwing.
int chart::add_histories(const QJSValue& sources, double duration, const QJsonArray& options,
                         const QString& replace_tag, bool require_complete_capture)
{
    const auto fail = [this](const char* message) {
        throw_error(QString::fromLatin1(message));
        return 0;
    };
    if (!sources.isArray() || !std::isfinite(duration) || duration < 0)
        return fail("add_histories: invalid sources or duration");
    // The length is compared as a number first: a sparse script array may be
    // longer than any list of options.
    const double length = sources.property(QStringLiteral("length")).toNumber();
    // Written as a negation so that a NaN length is refused too. From here on count is at least 1,
    // which the front() and first() calls need.
    if (!(length > 0) || length != double(options.size()))
        return fail("add_histories: options must match sources");
    const auto count = size_t(options.size());

    std::vector<kvr::analog_data*> channels(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        channels[i] = qobject_cast<kvr::analog_data*>(sources.property(quint32(i)).toQObject());
        if (!channels[i] || !options.at(qsizetype(i)).isObject())
            return fail("add_histories: invalid analog source or options");
    }
    kvr::data_model_node* root = channels.front()->root();
    if (!qobject_cast<kvr::device*>(root))
        return fail("add_histories: sources must belong to one ADC");
    for (const kvr::analog_data* c : channels) {
        if (c->root() != root)
            return fail("add_histories: sources must belong to one ADC");
    }

    // Under the device's input lock no block arrives between two copies.
    std::vector<std::vector<double>> samples(count);
    std::vector<double> rates(count, 0.0);
    bool complete = true;
    {
        // Readiness is tested under the same lock as the copying, so it holds for the samples
        // taken. The lock ends before the slower checks and JSON building.
        const kvr::analog_data::device_lock lock(channels.front());
        for (size_t i = 0; i < count && complete; ++i) {
            if (require_complete_capture && !channels[i]->history_capture_ready())
                complete = false;
            else
                channels[i]->copy_history(samples[i], rates[i]);
        }
    }
    if (!complete)
        return fail("add_histories: the initial capture is not complete");

    const double rate = rates.front();
    const double wanted = std::round(duration * rate);
    if (!positive(rate) || !std::isfinite(wanted))
        return fail("add_histories: invalid sample rate or duration");
    const size_t m = samples.front().size();
    for (size_t i = 0; i < count; ++i) {
        // Rates are compared exactly because a single x array serves all the series.
        if (rates[i] != rate || samples[i].size() != m)
            return fail("add_histories: channel rates and history lengths must match");
    }
    // A complete capture is not cut short: 2 seconds at rate 1000 want 2000 samples, and a capture
    // of 1500 is refused. Without the flag those 1500 would be plotted.
    if (require_complete_capture && wanted > double(m))
        return fail("add_histories: capture is shorter than the requested duration");
    // A duration shorter than one sample asks for nothing and gets empty
    // series, as duration 0 does; only a history without samples is an error.
    if (duration > 0 && m == 0)
        return fail("add_histories: source history is empty");
    const size_t n = wanted < double(m) ? size_t(wanted) : m;
    // A complete capture is shown from its first sample, a running history by its newest ones:
    // with m = 1000 and n = 400, start is 0 or 600.
    const size_t start = require_complete_capture ? 0 : m - n;

    // The first source's factor sets the shared x array, so the loop below demands the same from
    // the others. An absent factor equals an explicit 1.
    const double x_factor = unit_factor(options.first().toObject(), QStringLiteral("x_factor"));
    if (!positive(x_factor))
        return fail("add_histories: invalid time unit factor");
    const QJsonArray x = time_axis(n, rate, x_factor);

    std::vector<QJsonObject> descriptions(count);
    for (size_t i = 0; i < count; ++i) {
        QJsonObject d = options.at(qsizetype(i)).toObject();
        const double y_factor = unit_factor(d, QStringLiteral("y_factor"));
        if (!positive(y_factor) || unit_factor(d, QStringLiteral("x_factor")) != x_factor)
            return fail("add_histories: invalid or mismatched unit factors");
        d.insert(QStringLiteral("x"), x);
        d.insert(QStringLiteral("y"), scaled(samples[i], start, n, y_factor));
        descriptions[i] = std::move(d);
    }

    // Old series go only after every check has passed, so a failed call leaves the earlier plots
    // in place.
    if (!replace_tag.isEmpty())
        clear_by_tag(replace_tag);
    for (const QJsonObject& d : descriptions)
        add(d);
    return int(count);
}

} // namespace kvr::scr::plot
