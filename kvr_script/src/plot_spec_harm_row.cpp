/*
 * Manages a row of harmonics together with optional sideband sets, which are rows of the same
 * type. Set i in the modulating list belongs to harmonic i, and saving, counting and the integral
 * index rely on that pairing. Harmonics ask for peaks, amplitudes and maxima through signals with
 * a reference argument; the row passes these upwards over direct connections, so the answer is
 * there when the emit returns. Changes to the lists and settings are made under a hold on the
 * guard device.
 */
#include "kvr_script/plot_spec_harm_row.h"

#include "kvr_script/plot_spec_harms.h"
#include "kvr_script/plot_spec_spec_harm.h"
#include <kvr_core/device_hold.h>

#include <QJsonArray>

#include <cmath>

namespace kvr::scr::plot::spec {

harm_row::harm_row(QObject* parent) : QObject(parent) {}

harm_row::harm_row(QObject* parent, double freq, int k, int color, double weight, bool visible)
    : QObject(parent), m_visible(visible)
{
    // Counting starts at 1, so freq = 50 and k = 3 give 50, 100 and 150; k of 0 or less leaves the
    // row empty.
    for (int i = 1; i <= k; ++i)
        add_harm(new spec_harm(this, i * freq, color, weight));
}

harm_row::~harm_row()
{
    // Sideband sets are siblings (or parentless), not children: delete them here.
    const QList<harm_row*> sidebands = std::exchange(m_modulating, {});
    qDeleteAll(sidebands);
}

QVariant harm_row::get_harms() const
{
    QList<QObject*> list;
    list.reserve(size());
    for (spec_harm* h : *this)
        list.append(h);
    return QVariant::fromValue(list);
}

QVariant harm_row::get_modulating() const
{
    QList<QObject*> list;
    list.reserve(m_modulating.size());
    for (harm_row* s : m_modulating)
        list.append(s);
    return QVariant::fromValue(list);
}

// Each harmonic adds the index of its own sideband set to its share, so this sum already covers
// the sidebands.
double harm_row::integral_index() const
{
    double sum = 0.0;
    for (const spec_harm* h : *this)
        sum += h->integral_index();
    return sum;
}

void harm_row::add_harm(spec_harm* harm)
{
    const kvr::device_hold hold(m_guard);
    append(harm);
    harm->set_tolerance(m_tolerance);
    // The connections must be direct: the emitter reads its reference argument right after the
    // emit, and get_modulating_harms_integral_index() needs sender() to find out which harmonic
    // asked.
    connect(harm, &spec_harm::get_peak_freq, this, &harm_row::get_peak_freq, Qt::DirectConnection);
    connect(harm, &spec_harm::get_amplitude, this, &harm_row::get_harm_amplitude, Qt::DirectConnection);
    connect(harm, &spec_harm::get_base, this, &harm_row::get_harm_base, Qt::DirectConnection);
    connect(harm, &spec_harm::get_max_harm_ampl, this, &harm_row::get_max_harm_level, Qt::DirectConnection);
    connect(harm, &spec_harm::get_modulating_harms_integral_index, this,
            &harm_row::get_modulating_harms_integral_index, Qt::DirectConnection);
    connect(harm, &spec_harm::amplitude_changed, this, &harm_row::integral_index_changed,
            Qt::DirectConnection);
}

void harm_row::update()
{
    for (spec_harm* h : *this)
        h->update();
    for (harm_row* s : m_modulating)
        s->update();
}

// The level is both input and output and is only ever raised, so the caller sets the starting
// value. Sidebands take part in the maximum.
void harm_row::get_max_ampl(double& level) const
{
    for (const spec_harm* h : *this)
        h->get_max_level(level);
    for (const harm_row* s : m_modulating)
        s->get_max_ampl(level);
}

void harm_row::get_harms(std::back_insert_iterator<std::vector<spec_harm*>> out) const
{
    for (spec_harm* h : *this)
        *out++ = h;
    for (const harm_row* s : m_modulating)
        s->get_harms(out);
}

int harm_row::icolor() const
{
    return isEmpty() ? 0 : first()->color();
}

harms* harm_row::parent() const
{
    return qobject_cast<harms*>(QObject::parent());
}

void harm_row::save_state(QJsonObject& state) const
{
    state.insert("name", m_name);
    state.insert("visible", m_visible);
    QJsonArray list;
    for (qsizetype i = 0; i < size(); ++i) {
        QJsonObject harm;
        at(i)->save_state(harm);
        // Sidebands are nested inside the harmonic with the same index, the layout restore_state()
        // reads back.
        if (i < m_modulating.size()) {
            QJsonObject sidebands;
            m_modulating.at(i)->save_state(sidebands);
            harm.insert("modulatings", sidebands);
        }
        list.append(harm);
    }
    state.insert("harms", list);
}

harm_row* harm_row::new_sideband_set()
{
    // The set gets this row's parent, not the row, so that its harmonics can reach the tools
    // through a harms parent. With the row as parent that lookup would give null. Ownership stays
    // with this row, whose destructor deletes the set.
    auto* set = new harm_row(QObject::parent());
    set->m_tolerance = m_tolerance;
    set->m_guard = m_guard;
    connect(set, &harm_row::get_peak_freq, this, &harm_row::get_peak_freq, Qt::DirectConnection);
    connect(set, &harm_row::get_harm_amplitude, this, &harm_row::get_harm_amplitude, Qt::DirectConnection);
    connect(set, &harm_row::get_harm_base, this, &harm_row::get_harm_base, Qt::DirectConnection);
    connect(set, &harm_row::get_max_harm_level, this, &harm_row::get_max_harm_level, Qt::DirectConnection);
    m_modulating.append(set);
    return set;
}

void harm_row::restore_state(const QJsonObject& state)
{
    set_name(state.value("name").toString());
    // The hold has to nest, since clear() and add_harm() take it again on the same guard.
    const kvr::device_hold hold(m_guard);
    m_visible = state.value("visible").toBool(false);
    clear();
    const QJsonArray list = state.value("harms").toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject element = v.toObject();
        auto* harm = new spec_harm(this);
        add_harm(harm);
        // Must follow add_harm(), which applies the row's tolerance; the harmonic's saved
        // tolerance then replaces it.
        harm->restor_state(element);
        const QJsonObject sidebands = element.value("modulatings").toObject();
        if (!sidebands.isEmpty()) {
            harm_row* set = new_sideband_set();
            connect(set, &harm_row::integral_index_changed, this, &harm_row::integral_index_changed,
                    Qt::DirectConnection);
            set->restore_state(sidebands);
        }
    }
}

// Counts present harmonics at every step-th index; from = 0 and step = 2 in a row of five look at
// 0, 2 and 4. A negative start or a step below 1 gives 0, which also rules out an endless loop.
int harm_row::get_cnt_harms(int from, int step) const
{
    int n = 0;
    if (from < 0 || step <= 0)
        return 0;
    for (qsizetype i = from; i < size(); i += step) {
        if (at(i)->is_present())
            ++n;
    }
    return n;
}

void harm_row::modulate(double freq, int k, int color, double weight)
{
    const kvr::device_hold hold(m_guard);
    for (const spec_harm* h : std::as_const(*this)) {
        const double f = h->freq();
        harm_row* set = new_sideband_set();
        for (int j = 1; j <= k; ++j) {
            // The upper sideband goes in before the lower one, and get_count() depends on this:
            // even indices are upper, odd ones lower. For f = 100, freq = 10 and k = 2 the order
            // is 110, 90, 120, 80.
            set->add_harm(new spec_harm(this, f + j * freq, color, weight));
            set->add_harm(new spec_harm(this, f - j * freq, color, weight));
        }
    }
}

void harm_row::modulate(const QJsonObject& args)
{
    modulate(args.value("frequency").toDouble(10.0), args.value("count").toInt(1),
             args.value("color").toInt(0), args.value("weight").toDouble(1.0));
}

// Counts harmonics that are present and have at least cnt_mod present sidebands, on the better
// side or on both together. Anything else is a miss, and a hit resets the run of misses. With
// fails = 1 and cnt_mod = 0, the pattern present, absent, present, absent, absent gives 2 and
// stops at the last one.
int harm_row::get_count(uint from, int fails, int cnt_mod, bool both_sides) const
{
    int n = 0;
    int misses = 0;
    for (qsizetype i = from; i < size(); ++i) {
        if (at(i)->is_present()) {
            int c = 0;
            if (i < m_modulating.size()) {
                const harm_row* set = m_modulating.at(i);
                int lower = 0;
                int upper = 0;
                for (qsizetype j = 0; j < set->size(); ++j) {
                    if (set->at(j)->is_present())
                        ++((j % 2) ? lower : upper);
                }
                c = both_sides ? lower + upper : std::max(lower, upper);
            }
            ++misses;
            if (c >= cnt_mod) {
                ++n;
                misses = 0;
            }
        } else {
            ++misses;
        }
        if (misses > fails)
            break;
    }
    return n;
}

void harm_row::clear()
{
    const kvr::device_hold hold(m_guard);
    // Deletion is deferred to the event loop, so a caller still inside a signal of one of these
    // objects keeps a live object, while the lists are empty at once.
    for (spec_harm* h : std::as_const(*this))
        h->deleteLater();
    for (harm_row* s : std::as_const(m_modulating))
        s->deleteLater();
    // The qualified name is needed because this method hides the list's own clear(); a plain call
    // would recurse.
    QList<spec_harm*>::clear();
    m_modulating.clear();
}

void harm_row::set_tolerance(double tolerance)
{
    {
        const kvr::device_hold hold(m_guard);
        // The negated comparison also turns away NaN, for which the greater-than test is false.
        if (!(std::fabs(tolerance - m_tolerance) > 1e-9))
            return;
        m_tolerance = tolerance;
        for (spec_harm* h : std::as_const(*this))
            h->set_tolerance(tolerance);
        for (harm_row* s : std::as_const(m_modulating))
            s->set_tolerance(tolerance);
    }
    // Emitted after the inner scope, so the hold taken here has ended before the slots run.
    emit tolerance_changed();
}

void harm_row::set_name(const QString& name)
{
    {
        const kvr::device_hold hold(m_guard);
        if (name == m_name)
            return;
        m_name = name;
    }
    emit name_changed();
}

void harm_row::set_visible(bool visible)
{
    {
        const kvr::device_hold hold(m_guard);
        if (visible == m_visible)
            return;
        m_visible = visible;
    }
    emit visible_changed();
}

void harm_row::set_guard(const kvr::device* device)
{
    m_guard = device;
    // Sideband sets keep their own copy of the guard, whereas harmonics ask their parent row for
    // it.
    for (harm_row* s : std::as_const(m_modulating))
        s->set_guard(device);
}

void harm_row::get_modulating_harms_integral_index(qreal& value)
{
    const auto* asking = qobject_cast<spec_harm*>(sender());
    if (!asking)
        return;
    const qsizetype i = indexOf(const_cast<spec_harm*>(asking));
    if (i >= 0 && i < m_modulating.size())
        value += m_modulating.at(i)->integral_index();
}

} // namespace kvr::scr::plot::spec
