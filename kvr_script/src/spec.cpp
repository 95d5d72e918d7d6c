/*
 * Extends the library spectrum with lines derived from it: a moving-average base line, peaks above
 * that line, harmonic sets and humps. A computation empties these lines in before_updating and
 * rebuilds them in after_updating, where each stage reads what the stage before it left. Harmonic
 * sets query the spectrum through signals connected in adopt, and the slots answer by writing into
 * reference arguments. State shared with a computation is guarded by a hold on the device, and
 * setters that take the hold release it before they emit. get_state and set_state carry settings,
 * lines, peaks and harmonic sets to and from JSON.
 */
#include "kvr_script/spec.h"

#include "kvr_script/plot_spec_harm_row.h"
#include "kvr_script/plot_spec_spec_harm.h"
#include "kvr_script/spec_humps.h"
#include "spec_lines.h"
#include <kvr_core/device_hold.h>

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_math/psd.h>

#include <QJSEngine>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kvr::scr {

using plot::spec::harm_row;
using plot::spec::spec_harm;

using hold = kvr::device_hold;

namespace {

QJsonArray to_array(const double* v, std::size_t n)
{
    QJsonArray out;
    for (std::size_t i = 0; i < n; ++i)
        out.append(v[i]);
    return out;
}

// A stored line index: a whole number inside [0, limit).
bool stored_index(const QJsonValue& value, std::size_t limit, int& index)
{
    if (!value.isDouble())
        return false;
    const double x = value.toDouble();
    // The tests are negated so that NaN fails the first one. With a limit of 100, 99 passes while
    // -1, 12.5 and 100 are refused. Infinity equals its own trunc, so it is the range test that
    // keeps it away from the cast below.
    if (!(x >= 0.0) || x != std::trunc(x) || !(x < static_cast<double>(limit)))
        return false;
    index = static_cast<int>(x);
    return true;
}

} // namespace

spec::spec(kvr::math::spec::types type, kvr::analog_data* channel) : kvr::math::spec(type, channel)
{
    if (channel) {
        m_name = channel->name();
        m_color = channel->color();
        // The same 32 bits are kept as unsigned, so a colour of -1 becomes 4294967295 here and
        // turns back into -1 when get_state writes it.
        m_base_color = static_cast<uint>(channel->color());
        // The cast gives null when the topmost object above the channel is not a kvr::device.
        m_device = qobject_cast<kvr::device*>(channel->root());
    }
    // Direct: the spectrum drops its lines before anything computes again,
    // whichever thread re-initialised it.
    connect(this, &kvr::math::spec::initialized, this, &spec::reset, Qt::DirectConnection);
}

spec::~spec()
{
    // Held to the end of the body, so the sets and humps below are also deleted under it.
    hold locked(m_device);
    // No further computation reaches this part of the object: everything that
    // drives the library's hooks is cut off while no block is in progress.
    disconnect(this, &kvr::math::spec::initialized, this, &spec::reset);
    if (kvr::math::fft* t = transform())
        disconnect(t, nullptr, this, nullptr);
    if (QObject* source = parent()) {
        // The psd objects looked at are siblings: direct children of the object that is also this
        // spectrum's parent.
        for (kvr::math::psd* d : source->findChildren<kvr::math::psd*>(Qt::FindDirectChildrenOnly))
            disconnect(d, nullptr, this, nullptr);
    }
    // The member list is emptied before the sets die, so code that runs during their deletion
    // finds no dangling pointers in it. The humps below are treated the same way.
    const QList<harm_row*> sets = std::exchange(m_harms_sets, {});
    qDeleteAll(sets);
    const QList<spec_humps*> humps = std::exchange(m_humps, {});
    qDeleteAll(humps);
}

kvr::analog_data* spec::channel() const
{
    // Looked up from the parent at each call, so the result is null without a parent or with one
    // that is not a channel.
    return qobject_cast<kvr::analog_data*>(parent());
}

// ---- plain properties

QString spec::name() const
{
    return m_name;
}

int spec::color() const
{
    return m_color;
}

bool spec::is_visible() const
{
    return m_visible;
}

int spec::smoothing_factor() const
{
    hold locked(m_device);
    return m_smoothing_factor;
}

uint spec::smoothed_line_color() const
{
    return m_base_color;
}

double spec::peak_level() const
{
    hold locked(m_device);
    return m_peak_level;
}

double spec::harm_tolerance() const
{
    hold locked(m_device);
    return m_harm_tolerance;
}

void spec::set_name(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit name_changed();
}

void spec::set_color(int color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit color_changed();
}

void spec::set_visible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visible_changed();
}

void spec::set_smoothing_factor(int factor)
{
    {
        // The inner block ends the hold before the signal goes out, so slots do not run inside it.
        // The setter itself recomputes nothing: the base line takes the new factor at the next
        // after_updating.
        hold locked(m_device);
        if (factor == m_smoothing_factor)
            return;
        m_smoothing_factor = factor;
    }
    emit smoothing_factor_changed();
}

void spec::set_smoothed_line_color(uint color)
{
    if (color == m_base_color)
        return;
    m_base_color = color;
    emit smoothed_line_color_changed();
}

void spec::set_peak_level(double level)
{
    {
        hold locked(m_device);
        // Differences up to 1e-9 count as no change. The negated comparison also turns away a NaN
        // level, because comparing with NaN is false.
        if (!(std::fabs(level - m_peak_level) > 1e-9))
            return;
        m_peak_level = level;
    }
    emit peak_level_changed();
}

// ---- lines

QJsonArray spec::base() const
{
    hold locked(m_device);
    return to_array(m_base.data(), m_base.size());
}

QJsonArray spec::data() const
{
    hold locked(m_device);
    // The call is qualified because spec::data() hides the vector's own data(), which gives the
    // raw values.
    return to_array(std::vector<double>::data(), size());
}

QJsonArray spec::env() const
{
    hold locked(m_device);
    const std::vector<double>& e = envelope_buffer();
    return to_array(e.data(), e.size());
}

QJsonArray spec::peaks() const
{
    hold locked(m_device);
    // The records follow from the indices and the lines they were found on;
    // an index the lines no longer hold (a re-initialisation on its way) is
    // left out.
    QJsonArray out;
    // The two lengths can differ after the library has resized its lines, and a record needs a
    // value from both.
    const std::size_t n = std::min(size(), m_base.size());
    for (std::size_t k = 0; k < m_peak_indices.size(); ++k) {
        // A negative index would become a huge unsigned number here, so the single test against n
        // covers both ends.
        const auto c = static_cast<std::size_t>(m_peak_indices[k]);
        if (c >= n)
            continue;
        // With a line value of 3.0 over a base value of 1.2, the record gets ampl 3.0 and level
        // 1.8.
        const double v = (*this)[c];
        out.append(QJsonObject{{QStringLiteral("index"), m_peak_indices[k]},
                               {QStringLiteral("freq"), m_peak_freqs[k]},
                               {QStringLiteral("ampl"), v},
                               {QStringLiteral("level"), v - m_base[c]}});
    }
    return out;
}

void spec::get_smoothed_line(std::back_insert_iterator<std::vector<double>> out) const
{
    hold locked(m_device);
    std::copy(m_base.begin(), m_base.end(), out);
}

void spec::get_peaks(std::back_insert_iterator<std::vector<int>> out) const
{
    hold locked(m_device);
    std::copy(m_peak_indices.begin(), m_peak_indices.end(), out);
}

void spec::get_humps(std::back_insert_iterator<std::vector<kvr::scr::spec_humps*>> out)
{
    hold locked(m_device);
    // Plain pointers are handed out while the spectrum keeps ownership, so they must not be used
    // after clear_humps.
    std::copy(m_humps.begin(), m_humps.end(), out);
}

void spec::get_harms(std::back_insert_iterator<std::vector<spec_harm*>> out)
{
    hold locked(m_device);
    for (const harm_row* set : std::as_const(m_harms_sets)) {
        // Hidden sets add nothing to this list, though after_updating still updates them and
        // integral_index still asks them.
        if (set->is_visible())
            set->get_harms(out);
    }
}

double spec::get_amplitude(double freq) const
{
    hold locked(m_device);
    // The value is interpolated between lines: at spacing 0.5 a frequency of 10.2 falls in segment
    // 20, and the result is y[20] + 0.4 * (y[21] - y[20]). Outside the curve it is 0.
    return lines::value_at(std::vector<double>::data(), size(), resolution(), freq);
}

double spec::get_freq_for_max_ampl(double freq, double tolerance)
{
    hold locked(m_device);
    return lines::freq_of_max(std::vector<double>::data(), size(), resolution(), freq, tolerance);
}

// ---- update cycle

void spec::clear_lines()
{
    // Indices and frequencies are parallel arrays, entry k of one belonging to entry k of the
    // other, so they have to be emptied together. No hold is taken here; reset wraps the call in
    // one.
    m_base.clear();
    m_peak_indices.clear();
    m_peak_freqs.clear();
}

void spec::before_updating()
{
    clear_lines();
}

void spec::find_peaks()
{
    const double d = resolution();
    lines::find_peaks(std::vector<double>::data(), m_base.data(), size(), m_base.size(), m_peak_level,
                      [this, d](std::size_t c) {
                          m_peak_indices.push_back(static_cast<int>(c));
                          m_peak_freqs.push_back(static_cast<double>(c) * d);
                      });
}

void spec::after_updating()
{
    // A negative factor gives no base line, hence no peaks and no humps.
    lines::moving_average(std::vector<double>::data(), size(), m_smoothing_factor, m_base);
    find_peaks();
    // Sets follow the peaks because whatever they ask through their signals is answered from the
    // lines and peaks just built.
    for (harm_row* set : std::as_const(m_harms_sets))
        set->update();
    // Humps start from a copy of the base line, so they would work on an old or empty line if they
    // ran before the average.
    for (spec_humps* humps : std::as_const(m_humps))
        humps->update();
    // Taken from the sets, so it has to wait until they have been updated.
    recompute_max_harm_level();
    emit integral_index_changed();
    emit spec_changed();
}

void spec::reset()
{
    {
        // This slot runs in whichever thread re-initialised the spectrum, so the lines are cleared
        // under the hold, which ends before the signal.
        hold locked(m_device);
        clear_lines();
    }
    emit spec_changed();
}

// ---- answers to the harmonics

void spec::get_peak_freq(double freq, double tolerance, qreal& peak_freq)
{
    hold locked(m_device);
    // With peaks at 48 and 51, freq 50 and tolerance 3, the answer is 48 although 51 is closer.
    // The result is -1 when no peak lies within the tolerance.
    peak_freq = lines::lower_peak_within(m_peak_freqs, resolution(), freq, tolerance);
}

void spec::get_ampl(double freq, qreal& res)
{
    hold locked(m_device);
    res = lines::value_at(std::vector<double>::data(), size(), resolution(), freq);
}

void spec::get_base(double freq, qreal& res)
{
    hold locked(m_device);
    // An empty base line, as after a reset or with a negative smoothing factor, gives 0.
    res = lines::value_at(m_base.data(), m_base.size(), resolution(), freq);
}

void spec::get_max_harm_level(qreal& value) const
{
    hold locked(m_device);
    value = m_max_harm_level;
}

double spec::max_harm_level() const
{
    hold locked(m_device);
    return m_max_harm_level;
}

void spec::recompute_max_harm_level()
{
    // The running level is passed by reference through the sets, and 0.0 stays the result when
    // there are none.
    double level = 0.0;
    for (const harm_row* set : std::as_const(m_harms_sets))
        set->get_max_ampl(level);
    m_max_harm_level = level;
}

// ---- harmonic sets

QVariant spec::get_harms_sets() const
{
    hold locked(m_device);
    // The sets are listed as QObject pointers, so a receiver of the variant needs no knowledge of
    // harm_row. Ownership stays with the spectrum.
    QList<QObject*> list;
    list.reserve(m_harms_sets.size());
    for (harm_row* set : m_harms_sets)
        list.append(set);
    return QVariant::fromValue(list);
}

int spec::harms_sets_count() const
{
    hold locked(m_device);
    return static_cast<int>(m_harms_sets.size());
}

harm_row* spec::harms_set(unsigned index) const
{
    hold locked(m_device);
    // An index past the end gives null, and so does -1, which arrives as a huge unsigned value.
    return index < static_cast<unsigned>(m_harms_sets.size()) ? m_harms_sets.at(index) : nullptr;
}

double spec::integral_index() const
{
    hold locked(m_device);
    double sum = 0.0;
    for (const harm_row* set : m_harms_sets)
        sum += set->integral_index();
    return sum;
}

QJSValue spec::engine_object(QObject* object)
{
    // A connected slot fills the value through the reference during the emit. When nothing fills
    // it, the caller gets an undefined QJSValue.
    QJSValue value;
    emit create_engine_object(object, value);
    return value;
}

// Both callers hold the device, so a computation does not meet a set that is listed but not yet
// connected.
void spec::adopt(harm_row* set)
{
    // A set made inside a data callback would stay in the delivering thread,
    // where no event loop runs.
    if (set->thread() != thread())
        set->moveToThread(thread());
    // The set is handed to scripts, and without this mark the engine's garbage collector could
    // delete a parentless object that is still in the list.
    QJSEngine::setObjectOwnership(set, QJSEngine::CppOwnership);
    // Script-side changes of the set wait for a computation in progress.
    set->set_guard(m_device);
    m_harms_sets.append(set);
    // These connections have to be direct: the set reads the answer from its own variable as soon
    // as the emit returns, and a queued call would come too late for that.
    connect(set, &harm_row::get_peak_freq, this, &spec::get_peak_freq, Qt::DirectConnection);
    connect(set, &harm_row::get_harm_amplitude, this, &spec::get_ampl, Qt::DirectConnection);
    connect(set, &harm_row::get_harm_base, this, &spec::get_base, Qt::DirectConnection);
    connect(set, &harm_row::get_max_harm_level, this, &spec::get_max_harm_level, Qt::DirectConnection);
    connect(set, &harm_row::visible_changed, this, &spec::harms_set_visible_changed);
}

QJSValue spec::add_harms_set(double freq, int k, int color, double weight)
{
    auto* set = new harm_row(nullptr, freq, k, color, weight, true);
    {
        hold locked(m_device);
        // Done before adopt connects the set, so nothing it emits here reaches the spectrum.
        set->set_tolerance(m_harm_tolerance);
        adopt(set);
        recompute_max_harm_level();
    }
    emit integral_index_changed();
    emit harms_sets_changed();
    return engine_object(set);
}

// An empty object gives freq 100.0, count 5, colour 0 and weight 1. A count of 7.5 also reads as
// 5, because toInt falls back to its default for a fraction.
QJSValue spec::addHarmsSet(const QJsonObject& args)
{
    // A weight that is not a whole number reads as 1.
    return add_harms_set(
        args.value(QStringLiteral("freq")).toDouble(100.0), args.value(QStringLiteral("count")).toInt(5),
        args.value(QStringLiteral("color")).toInt(0), args.value(QStringLiteral("weight")).toInt(1));
}

int spec::index_of_harms_set(const QJSValue& harms_set) const
{
    // The cast gives null for a value that wraps no harm_row, and the result is then -1. A set of
    // another spectrum also gives -1, as the search compares pointers.
    auto* set = qobject_cast<harm_row*>(harms_set.toQObject());
    if (!set)
        return -1;
    hold locked(m_device);
    return static_cast<int>(m_harms_sets.indexOf(set));
}

void spec::clear_harms_sets()
{
    {
        hold locked(m_device);
        // Deleting under the hold keeps a computation from updating a set that is going away.
        const QList<harm_row*> sets = std::exchange(m_harms_sets, {});
        qDeleteAll(sets);
        recompute_max_harm_level();
    }
    emit integral_index_changed();
}

void spec::set_harm_tolerance(double tolerance)
{
    {
        hold locked(m_device);
        // Same rule as for the peak level: changes up to 1e-9 and NaN are ignored.
        if (!(std::fabs(tolerance - m_harm_tolerance) > 1e-9))
            return;
        m_harm_tolerance = tolerance;
        // The sets change under the same hold as the member, so a computation does not find sets
        // with differing tolerances.
        for (harm_row* set : std::as_const(m_harms_sets))
            set->set_tolerance(tolerance);
    }
    emit harm_tolerance_changed();
}

// ---- humps

QJSValue spec::addHumps(const QJsonObject& args)
{
    // Made in another thread than the spectrum's, the object has no parent:
    // it moves here and is deleted by the spectrum all the same.
    auto* humps = new spec_humps(this, args);
    if (!humps->parent())
        humps->moveToThread(thread());
    // The spectrum deletes the object itself, so the script engine must not collect it as well.
    QJSEngine::setObjectOwnership(humps, QJSEngine::CppOwnership);
    {
        hold locked(m_device);
        // Nothing is computed here; the object's line and humps are filled when after_updating
        // next runs.
        m_humps.append(humps);
    }
    return engine_object(humps);
}

void spec::clear_humps()
{
    hold locked(m_device);
    const QList<spec_humps*> humps = std::exchange(m_humps, {});
    qDeleteAll(humps);
}

// ---- state

void spec::get_state(QJsonObject& state) const
{
    // One hold spans the whole snapshot, so lines, peaks and sets come from the same computation.
    hold locked(m_device);
    state.insert(QStringLiteral("name"), m_name);
    // Stored files know two types and two units: phase and density spectra
    // are written as envelope spectra, and any unit but plain units as dB.
    state.insert(QStringLiteral("type"), type() == ausp ? QStringLiteral("ausp") : QStringLiteral("spen"));
    state.insert(QStringLiteral("unit"),
                 unit() == kvr::unit_linear ? QStringLiteral("units") : QStringLiteral("db"));
    state.insert(QStringLiteral("res"), resolution());
    state.insert(QStringLiteral("avg"), average());
    state.insert(QStringLiteral("overlap"), overlap());
    state.insert(QStringLiteral("window"), static_cast<int>(window()));
    kvr::analog_data* source = channel();
    // Without a channel the stored ad_name is an empty string.
    kvr::analog_data* root = source ? source->analog_data_root() : nullptr;
    state.insert(QStringLiteral("ad_name"), root ? root->name() : QString());
    state.insert(QStringLiteral("spec"),
                 QJsonObject{{QStringLiteral("color"), m_color},
                             {QStringLiteral("data"), to_array(std::vector<double>::data(), size())}});
    state.insert(QStringLiteral("base"),
                 QJsonObject{{QStringLiteral("color"), static_cast<int>(m_base_color)},
                             {QStringLiteral("factor"), m_smoothing_factor},
                             {QStringLiteral("data"), to_array(m_base.data(), m_base.size())}});
    // Indices alone are stored; set_state derives the peak frequencies again from the restored
    // resolution.
    QJsonArray indices;
    for (int i : m_peak_indices)
        indices.append(i);
    state.insert(QStringLiteral("peaks"),
                 QJsonObject{{QStringLiteral("level"), m_peak_level}, {QStringLiteral("indices"), indices}});
    QJsonArray sets;
    for (const harm_row* set : m_harms_sets) {
        QJsonObject s;
        set->save_state(s);
        sets.append(s);
    }
    state.insert(QStringLiteral("harmonics"), QJsonObject{{QStringLiteral("tolerance"), m_harm_tolerance},
                                                          {QStringLiteral("harms_sets"), sets}});
}

// Settings go in first and lines afterwards, because a re-initialisation caused by a setting would
// clear the derived lines through reset.
void spec::set_state(const QJsonObject& state)
{
    m_name = state.value(QStringLiteral("name")).toString();
    if (kvr::analog_data* source = channel())
        source->analog_data_root()->set_name(state.value(QStringLiteral("ad_name")).toString());

    // A missing or unknown type reads as ausp, and a missing or unknown unit reads as linear.
    const types stored =
        state.value(QStringLiteral("type")).toString() == QLatin1String("spen") ? spen : ausp;
    if (stored != type())
        set_type(stored);
    set_unit(state.value(QStringLiteral("unit")).toString() == QLatin1String("db") ? kvr::unit_db
                                                                                   : kvr::unit_linear);
    set_average(state.value(QStringLiteral("avg")).toInt());
    set_overlap(state.value(QStringLiteral("overlap")).toInt());
    set_window(kvr::math::fft::windows(state.value(QStringLiteral("window")).toInt()));

    const QJsonObject values = state.value(QStringLiteral("spec")).toObject();
    set_color(values.value(QStringLiteral("color")).toInt());
    const QJsonArray data = values.value(QStringLiteral("data")).toArray();
    // Without stored values the range and the number of lines stay as they
    // are; a count of -1 would reach the library otherwise.
    if (!data.isEmpty()) {
        const double lines_stored = static_cast<double>(data.size() - 1);
        set_frequency(lines_stored * state.value(QStringLiteral("res")).toDouble());
        set_lines(static_cast<int>(data.size() - 1));
    }

    const QJsonObject base_state = state.value(QStringLiteral("base")).toObject();
    set_smoothed_line_color(static_cast<uint>(base_state.value(QStringLiteral("color")).toInt()));
    const QJsonArray base_data = base_state.value(QStringLiteral("data")).toArray();
    const QJsonObject peaks_state = state.value(QStringLiteral("peaks")).toObject();
    const QJsonObject harmonics = state.value(QStringLiteral("harmonics")).toObject();
    {
        hold locked(m_device);
        // The copy is bounded by both lengths, since the spectrum may hold fewer or more lines
        // than were stored.
        const auto n = std::min(size(), static_cast<std::size_t>(data.size()));
        for (std::size_t i = 0; i < n; ++i)
            (*this)[i] = data.at(static_cast<qsizetype>(i)).toDouble();

        m_base.clear();
        m_base.reserve(static_cast<std::size_t>(base_data.size()));
        for (const QJsonValue& v : base_data)
            m_base.push_back(v.toDouble());

        m_peak_level = peaks_state.value(QStringLiteral("level")).toDouble();
        m_peak_indices.clear();
        m_peak_freqs.clear();
        // Indices outside the restored lines are left out; the rest stay in
        // ascending order, which the peak lookup relies on (states written
        // here always are).
        const std::size_t limit = std::min(size(), m_base.size());
        for (const QJsonValue& v : peaks_state.value(QStringLiteral("indices")).toArray()) {
            int index = 0;
            if (stored_index(v, limit, index))
                m_peak_indices.push_back(index);
        }
        std::stable_sort(m_peak_indices.begin(), m_peak_indices.end());
        const double d = resolution();
        // Derived after the sort, so that frequencies ascend and entry k still matches index k:
        // indices 40 and 80 at spacing 0.5 give 20 and 40.
        for (int index : m_peak_indices)
            m_peak_freqs.push_back(index * d);

        m_harm_tolerance = harmonics.value(QStringLiteral("tolerance")).toDouble();
        for (const QJsonValue& v : harmonics.value(QStringLiteral("harms_sets")).toArray()) {
            auto* set = new harm_row(nullptr);
            set->set_tolerance(m_harm_tolerance);
            // The set takes its stored values before adopt connects it, so signals emitted while
            // restoring have no receiver in the spectrum.
            set->restore_state(v.toObject());
            adopt(set);
        }
        // Runs after the loop so that the level covers the restored sets.
        recompute_max_harm_level();
    }
    emit integral_index_changed();
    emit spec_changed();
}

} // namespace kvr::scr
