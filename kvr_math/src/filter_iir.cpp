/*
 * Runs blocks of samples through an IIR cascade and hands the result to analog_data. The
 * parameters live in atomic fields; setters and load store them, and rebuild turns them into the
 * cascade held by m_filter. Setting a kind or type drops the design so that rebuild makes a new
 * one, while the other setters redesign the existing one. Changes to the fields and the design are
 * made under the device lock, and the signals are emitted once that hold has ended. Without a
 * design, blocks pass through unfiltered.
 */
#include "kvr_math/filter_iir.h"

#include "own_block.h"

#include <kvr_core/device.h>
#include <kvr_core/setting_entry.h>
#include <kvr_iir/cascade.h>
#include <kvr_iir/design.h>

#include <QCoreApplication>
#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace kvr::math {

namespace {

// Parameter and rate changes no larger than this count as no change.
constexpr double same_within = 1e-9;

QString tr_(const char* text)
{
    return QCoreApplication::translate("kvr::math::filter_iir", text);
}

// A range check, so it holds only while bessel and rbj are the lowest and highest enumerators and
// the values between them have no gaps.
bool known_kind(int k)
{
    return k >= filter_iir::bessel && k <= filter_iir::rbj;
}

// These types get the band, left and right entries in settings. Bandshelf is also a shelf type, so
// it shows the gain as well.
bool band_type(int t)
{
    return t == filter_iir::bandpass || t == filter_iir::bandpass1 || t == filter_iir::bandpass2 ||
           t == filter_iir::bandstop || t == filter_iir::bandshelf;
}

bool shelf_type(int t)
{
    return t == filter_iir::lowshelf || t == filter_iir::highshelf || t == filter_iir::bandshelf;
}

int clamp_order(int order)
{
    return std::clamp(order, filter_iir::min_order, filter_iir::max_order);
}

// An attribute read as a double: 0 when it is not a finite number.
double attribute_double(const QDomElement& element, const QString& name, const char* fallback)
{
    // The fallback stands in only for a missing attribute. A missing "fc" gives 100, but fc="abc"
    // gives 0, as does text that parses to infinity or NaN.
    bool ok = false;
    const double v = element.attribute(name, QString::fromLatin1(fallback)).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// The entry carries the enum value as data because the list differs from kind to kind, so a
// position in it does not identify a type.
QJsonObject type_item(const char* text, filter_iir::types value)
{
    return QJsonObject{{QStringLiteral("text"), QString::fromLatin1(text)},
                       {QStringLiteral("data"), int(value)}};
}

} // namespace

// The design object: a cascade made for one family and type, with the
// parameters it was last designed from.
struct filter_iir::design
{
    design(iir::family f, iir::response_type t) : family(f), type(t) {}

    // Designs the cascade from params; this also clears its state. A design
    // the parameters do not allow leaves the cascade empty: the signal passes.
    void redesign() { iir::design(cascade, family, type, params); }

    // Family and type are fixed for the life of the object. A new kind or type therefore needs a
    // new design, which is why set_kind, set_type and load reset m_filter before they call
    // rebuild.
    const iir::family family;
    const iir::response_type type;
    iir::parameters params;
    iir::cascade cascade;
};

// Without a source there is no name and no design, and the stored rate starts at 100000. The
// design then appears with the first call that reaches rebuild.
filter_iir::filter_iir(kvr::analog_data* source, bool hidden)
    : analog_data(source, hidden), m_stored_rate(source ? source->get_rate() : 100000.0)
{
    if (!source)
        return;
    set_name(tr_("filter"));
    init();
}

filter_iir::~filter_iir()
{
    // The node leaves the tree and the design goes in one hold of the lock,
    // so no block is ever filtered by a deleted design.
    device_lock lock(this);
    prepare_deleting();
    m_filter.reset();
}

// The edges are not stored but derived from centre and width: frequency 100 and width 10 give 95
// here and 105 in right().
double filter_iir::left() const
{
    return frequency() - width() / 2;
}

double filter_iir::right() const
{
    return frequency() + width() / 2;
}

// ---- design

bool filter_iir::rebuild()
{
    // Callers such as set_kind and change already hold this lock, so device_lock has to allow
    // nesting within one thread.
    device_lock lock(this);
    const int k = m_kind.load(std::memory_order_relaxed);
    int t = m_type.load(std::memory_order_relaxed);
    bool fell_back = false;
    const bool type_known = t >= lowpass && t <= allpass;
    // The kind is checked before the casts because it may be any integer, for example from load.
    // The casts also require kinds and types to keep the same numbering as iir::family and
    // iir::response_type. An unknown kind leaves a known type as it is.
    if (!type_known || (known_kind(k) && !iir::supports(iir::family(k), iir::response_type(t)))) {
        // The result tells the caller that the stored type was replaced. If it was lowpass
        // already, nothing changed and no type_changed is due.
        fell_back = t != lowpass;
        t = lowpass;
        m_type.store(lowpass, std::memory_order_relaxed);
    }
    // Only a missing design is created; an existing one is kept and gets new parameters below.
    // With an unknown kind m_filter stays null and set_data passes the signal on.
    if (!m_filter && known_kind(k))
        m_filter = std::make_unique<design>(iir::family(k), iir::response_type(t));
    if (m_filter) {
        m_filter->cascade.reset();
        iir::parameters& p = m_filter->params;
        // All parameters are copied, whichever one changed, so the design always matches the
        // fields as they stand under this lock.
        p.rate = get_rate();
        p.order = m_order.load(std::memory_order_relaxed);
        p.frequency = frequency();
        p.width = width();
        p.gain = gain();
        p.ripple = ripple();
        p.stop = stop();
        p.q = q();
        p.slope = slope();
        m_filter->redesign();
    }
    return fell_back;
}

// Call this after the hold on the device lock has ended, so that directly connected slots do not
// run inside it. type_changed follows only when rebuild had to fall back to lowpass.
void filter_iir::emit_rebuilt(bool type_fell_back)
{
    emit changed();
    if (type_fell_back)
        emit type_changed();
}

void filter_iir::init()
{
    emit_rebuilt(rebuild());
}

// Drops the design but keeps the parameter fields, so set_data passes blocks unfiltered until the
// next rebuild makes the design again from those fields.
void filter_iir::toNull()
{
    device_lock lock(this);
    m_filter.reset();
}

// Clears the running state of the cascade and keeps its coefficients. It can be const because the
// constness of the unique_ptr does not extend to the design it points to.
void filter_iir::reset() const
{
    device_lock lock(this);
    if (m_filter)
        m_filter->cascade.reset();
}

// Magnitude of the complex response at f, as a linear factor and not in decibels; 0 when there is
// no design.
double filter_iir::response(double f) const
{
    device_lock lock(this);
    if (!m_filter)
        return 0.0;
    return std::abs(m_filter->cascade.response(f));
}

// ---- setters

bool filter_iir::change(std::atomic<double>& field, double value, bool& type_fell_back)
{
    device_lock lock(this);
    // The negated comparison also turns away a NaN value, since every comparison with NaN is
    // false. With 100 stored, 100.0000000005 is ignored, as it differs by only 5e-10.
    if (!(std::abs(value - field.load(std::memory_order_relaxed)) > same_within))
        return false;
    field.store(value, std::memory_order_relaxed);
    type_fell_back = rebuild();
    return true;
}

void filter_iir::set_kind(kinds value)
{
    bool fell_back = false;
    {
        device_lock lock(this);
        if (int(value) == m_kind.load(std::memory_order_relaxed))
            return;
        m_kind.store(int(value), std::memory_order_relaxed);
        // The old design must go before rebuild, which would otherwise keep using its family. Both
        // happen in one hold, so no other holder of the lock sees the new kind with the old
        // design.
        m_filter.reset();
        fell_back = rebuild();
    }
    emit_rebuilt(fell_back);
    emit kind_changed();
}

void filter_iir::set_type(types value)
{
    {
        device_lock lock(this);
        if (int(value) == m_type.load(std::memory_order_relaxed))
            return;
        m_type.store(int(value), std::memory_order_relaxed);
        m_filter.reset();
        // The result can be ignored here because type_changed is emitted below in either case.
        rebuild();
    }
    emit changed();
    emit type_changed();
}

void filter_iir::set_order(int value)
{
    // Clamping comes before the comparison, so asking for more than max_order while already at
    // max_order changes nothing and emits nothing.
    value = clamp_order(value);
    bool fell_back = false;
    {
        device_lock lock(this);
        if (value == m_order.load(std::memory_order_relaxed))
            return;
        m_order.store(value, std::memory_order_relaxed);
        fell_back = rebuild();
    }
    emit_rebuilt(fell_back);
    emit order_changed();
}

void filter_iir::set_frequency(double value)
{
    bool fell_back = false;
    if (!change(m_frequency, value, fell_back))
        return;
    emit_rebuilt(fell_back);
    emit frequency_changed();
    // Both edges are derived from the centre, so they move with it while the width stays.
    emit band_changed();
}

void filter_iir::set_gain(double value)
{
    bool fell_back = false;
    if (!change(m_gain, value, fell_back))
        return;
    emit_rebuilt(fell_back);
    emit gain_changed();
}

void filter_iir::set_width(double value)
{
    bool fell_back = false;
    if (!change(m_width, value, fell_back))
        return;
    emit_rebuilt(fell_back);
    emit width_changed();
    emit band_changed();
}

// Moves the left edge and keeps the right one. From frequency 100 and width 10 the right edge is
// 105; a value of 85 gives width 20 and frequency 95.
void filter_iir::set_left(double value)
{
    bool fell_back = false;
    {
        device_lock lock(this);
        // The right edge is read before either store, because right() is computed from the two
        // fields that are about to change.
        const double r = right();
        // Keeps the width above zero: a value at or beyond the right edge is ignored, and so is
        // NaN.
        if (!(value < r))
            return;
        m_width.store(r - value, std::memory_order_relaxed);
        m_frequency.store((r + value) / 2, std::memory_order_relaxed);
        fell_back = rebuild();
    }
    emit_rebuilt(fell_back);
    emit frequency_changed();
    emit width_changed();
    emit band_changed();
}

// The mirror of set_left: from frequency 100 and width 10 the left edge is 95, and a value of 125
// gives width 30 and frequency 110.
void filter_iir::set_right(double value)
{
    bool fell_back = false;
    {
        device_lock lock(this);
        const double l = left();
        if (!(value > l))
            return;
        // Width and frequency are stored together before the single rebuild, so no design is made
        // from a new width and an old centre.
        m_width.store(value - l, std::memory_order_relaxed);
        m_frequency.store((l + value) / 2, std::memory_order_relaxed);
        fell_back = rebuild();
    }
    emit_rebuilt(fell_back);
    emit frequency_changed();
    emit width_changed();
    emit band_changed();
}

void filter_iir::set_ripple(double value)
{
    bool fell_back = false;
    if (!change(m_ripple, value, fell_back))
        return;
    emit_rebuilt(fell_back);
    emit ripple_changed();
}

void filter_iir::set_stop(double value)
{
    bool fell_back = false;
    if (!change(m_stop, value, fell_back))
        return;
    emit_rebuilt(fell_back);
    emit stop_changed();
}

void filter_iir::set_q(double value)
{
    bool fell_back = false;
    if (!change(m_q, value, fell_back))
        return;
    emit_rebuilt(fell_back);
    emit q_changed();
}

void filter_iir::set_slope(double value)
{
    bool fell_back = false;
    if (!change(m_slope, value, fell_back))
        return;
    emit_rebuilt(fell_back);
    emit slope_changed();
}

// ---- rate

void filter_iir::update_rate()
{
    // rebuild asks get_rate() again, so the design follows the current rate before the base class
    // handles the update.
    init();
    analog_data::update_rate();
}

void filter_iir::set_rate(double rate)
{
    analog_data::set_rate(rate);
    device_lock lock(this);
    // The comparison decides only whether the stored rate is replaced. The redesign below runs in
    // either case and clears the state of the cascade.
    if (std::abs(rate - m_stored_rate) > same_within)
        m_stored_rate = rate;
    if (!m_filter)
        return;
    // In a device tree the rate is the device's, whatever the channel stores.
    // In a chain of free channels the top stores its new rate only after its
    // children have been told, so the stored rate is the one to design for.
    m_filter->params.rate = root_device() ? get_rate() : m_stored_rate;
    // Only the rate is new here; the other parameters are those of the last rebuild. The type is
    // not checked again, as it does not depend on the rate.
    m_filter->redesign();
}

// ---- data

void filter_iir::set_data(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    // This object is itself the sample vector. The cascade works in place on it and not on the
    // caller's range, and the base class then receives the filtered samples.
    std::vector<double>& block = *this;
    detail::copy_block(block, first, last);
    if (m_filter)
        m_filter->cascade.process(block.data(), block.size());
    analog_data::set_data(block.begin(), block.end());
}

// ---- persistence and descriptor

void filter_iir::save(QDomElement& element)
{
    analog_data::save(element);
    const auto number = [](double v) {
        // Seventeen significant digits are enough for a double to be read back to exactly the same
        // value.
        return QString::number(v, 'g', 17);
    };
    element.setAttribute(QStringLiteral("kind"), QString::number(m_kind.load(std::memory_order_relaxed)));
    element.setAttribute(QStringLiteral("type"), QString::number(m_type.load(std::memory_order_relaxed)));
    element.setAttribute(QStringLiteral("order"), QString::number(order()));
    element.setAttribute(QStringLiteral("fc"), number(frequency()));
    element.setAttribute(QStringLiteral("gain"), number(gain()));
    element.setAttribute(QStringLiteral("ripple"), number(ripple()));
    element.setAttribute(QStringLiteral("stop"), number(stop()));
    element.setAttribute(QStringLiteral("q"), number(q()));
    element.setAttribute(QStringLiteral("slope"), number(slope()));
    // Left and right are not written, since they follow from fc and width.
    element.setAttribute(QStringLiteral("width"), number(width()));
}

void filter_iir::load(const QDomElement& element)
{
    analog_data::load(element);
    // QString::toInt gives 0 for text that is not an int.
    const int kind = element.attribute(QStringLiteral("kind"), QStringLiteral("1")).toInt();
    const int type = element.attribute(QStringLiteral("type"), QStringLiteral("0")).toInt();
    const int order = element.attribute(QStringLiteral("order"), QStringLiteral("1")).toInt();
    const double fc = attribute_double(element, QStringLiteral("fc"), "100");
    const double gain = attribute_double(element, QStringLiteral("gain"), "0");
    const double ripple = attribute_double(element, QStringLiteral("ripple"), "1");
    const double stop = attribute_double(element, QStringLiteral("stop"), "200");
    const double q = attribute_double(element, QStringLiteral("q"), "1");
    const double slope = attribute_double(element, QStringLiteral("slope"), "1");
    const double width = attribute_double(element, QStringLiteral("width"), "10");
    bool fell_back = false;
    {
        device_lock lock(this);
        // The fields are stored directly and not through the setters, so the whole set leads to
        // one rebuild and not one for each value. Kind and type may be out of range here; rebuild
        // replaces an unknown type by lowpass and makes no design for an unknown kind.
        m_kind.store(kind, std::memory_order_relaxed);
        m_type.store(type, std::memory_order_relaxed);
        // This path bypasses set_order, so the order has to be clamped here as well.
        m_order.store(clamp_order(order), std::memory_order_relaxed);
        m_frequency.store(fc, std::memory_order_relaxed);
        m_gain.store(gain, std::memory_order_relaxed);
        m_ripple.store(ripple, std::memory_order_relaxed);
        m_stop.store(stop, std::memory_order_relaxed);
        m_q.store(q, std::memory_order_relaxed);
        m_slope.store(slope, std::memory_order_relaxed);
        m_width.store(width, std::memory_order_relaxed);
        m_filter.reset();
        fell_back = rebuild();
    }
    emit_rebuilt(fell_back);
}

void filter_iir::get_state(QJsonObject& state)
{
    state.insert(QStringLiteral("kind"), m_kind.load(std::memory_order_relaxed));
    state.insert(QStringLiteral("type"), m_type.load(std::memory_order_relaxed));
    state.insert(QStringLiteral("order"), order());
    state.insert(QStringLiteral("fc"), frequency());
    state.insert(QStringLiteral("gain"), gain());
    state.insert(QStringLiteral("ripple"), ripple());
    state.insert(QStringLiteral("stop"), stop());
    state.insert(QStringLiteral("q"), q());
    state.insert(QStringLiteral("slope"), slope());
    analog_data::get_state(state);
}

// Describes the parameters that apply to the current kind and type, so the set of entries changes
// with both. QJsonObject keeps its keys sorted, so the leading digits fix the order of the entries
// when they are iterated.
QJsonObject filter_iir::settings() const
{
    QJsonObject s = analog_data::settings();
    // The unit of a filter channel is its source's and is not edited.
    s.remove(QStringLiteral("12_unit"));

    const int k = m_kind.load(std::memory_order_relaxed);
    const int t = m_type.load(std::memory_order_relaxed);
    // Upper limit for the frequencies: a rate of 100000 gives 50000.
    const double nyquist = get_rate() / 2;
    const double f = frequency();

    s.insert(QStringLiteral("20_kind"),
             setting_entry::choice(k,
                                   QJsonArray{QStringLiteral("Bessel"), QStringLiteral("Butterworth"),
                                              QStringLiteral("Chebyshev1"), QStringLiteral("Chebyshev2"),
                                              QStringLiteral("Elliptic"), QStringLiteral("Legendre"),
                                              QStringLiteral("RBJ")},
                                   tr_("Kind")));

    // Exactly the types that the kind has designs for.
    QJsonArray types{type_item("Lowpass", lowpass), type_item("Highpass", highpass)};
    // RBJ has two bandpass types in place of the single one of the other kinds. This list has to
    // agree with iir::supports, because rebuild turns a type that is not supported into lowpass.
    if (k == rbj) {
        types.append(type_item("Bandpass1", bandpass1));
        types.append(type_item("Bandpass2", bandpass2));
    } else {
        types.append(type_item("Bandpass", bandpass));
    }
    types.append(type_item("Bandstop", bandstop));
    if (k == bessel || k == butterworth || k == rbj)
        types.append(type_item("Lowshelf", lowshelf));
    if (k == butterworth || k == rbj) {
        types.append(type_item("Highshelf", highshelf));
        types.append(type_item("Bandshelf", bandshelf));
    }
    if (k == rbj)
        types.append(type_item("Allpass", allpass));
    s.insert(QStringLiteral("21_type"), setting_entry::choice(t, types, tr_("Type")));

    s.insert(QStringLiteral("22_order"), setting_entry::number(order(), 1, 50, 0, tr_("Order")));
    s.insert(QStringLiteral("23_freq"), setting_entry::number(f, 0.001, nyquist, 3, tr_("Frequency")));
    if (band_type(t)) {
        s.insert(QStringLiteral("24_band"), setting_entry::number(width(), 0.001, nyquist, 3, tr_("Band")));
        // The edge limits stay 0.001 away from the centre: at frequency 100 the left edge ends at
        // 99.999 and the right one starts at 100.001.
        s.insert(QStringLiteral("25_left"), setting_entry::number(left(), 0, f - 0.001, 3, tr_("Left")));
        s.insert(QStringLiteral("26_right"),
                 setting_entry::number(right(), f + 0.001, nyquist, 3, tr_("Right")));
    }
    if (shelf_type(t))
        s.insert(QStringLiteral("27_gain"), setting_entry::number(gain(), 0, 1000, 2, tr_("Gain")));
    // Slope is offered for every elliptic type, but for RBJ only with the low and high shelves.
    // The RBJ lowpass, highpass and allpass get q instead.
    if (k == elliptic || (k == rbj && (t == lowshelf || t == highshelf)))
        s.insert(QStringLiteral("28_slope"), setting_entry::number(slope(), -10, 100, 2, tr_("Slope")));
    if (k == chebyshev1 || k == elliptic)
        s.insert(QStringLiteral("29_ripple"), setting_entry::number(ripple(), 0.001, 100, 3, tr_("Ripple")));
    if (k == chebyshev2)
        s.insert(QStringLiteral("30_stop"), setting_entry::number(stop(), 0.001, 1000, 3, tr_("Stop")));
    if (k == rbj && (t == lowpass || t == highpass || t == allpass))
        s.insert(QStringLiteral("31_q"), setting_entry::number(q(), -100, 100, 2, tr_("Q")));
    return s;
}

// Names are the keys from settings without their digits, so "23_freq" is matched as "freq". True
// means that the name was recognised, not that the value was taken: a "left" beyond the right edge
// is ignored and still returns true.
bool filter_iir::set_parameter(const QString& name, const QVariant& value)
{
    // The base class comes first, so a name it accepts never reaches the filter's own parameters.
    if (analog_data::set_parameter(name, value))
        return true;
    if (name == QLatin1String("kind")) {
        set_kind(kinds(value.toInt()));
        return true;
    }
    if (name == QLatin1String("type")) {
        set_type(types(value.toInt()));
        return true;
    }
    if (name == QLatin1String("order")) {
        set_order(value.toInt());
        return true;
    }
    using setter = void (filter_iir::*)(double);
    // The table holds member pointers and no object, so one static copy serves all filters. A new
    // double parameter needs a row here and an entry in settings under the same name.
    static const struct
    {
        QLatin1String name;
        setter set;
    } doubles[] = {
        {QLatin1String("freq"), &filter_iir::set_frequency},
        {QLatin1String("band"), &filter_iir::set_width},
        {QLatin1String("left"), &filter_iir::set_left},
        {QLatin1String("right"), &filter_iir::set_right},
        {QLatin1String("gain"), &filter_iir::set_gain},
        {QLatin1String("slope"), &filter_iir::set_slope},
        {QLatin1String("ripple"), &filter_iir::set_ripple},
        {QLatin1String("stop"), &filter_iir::set_stop},
        {QLatin1String("q"), &filter_iir::set_q},
    };
    for (const auto& d : doubles) {
        if (name == d.name) {
            (this->*d.set)(value.toDouble());
            return true;
        }
    }
    return false;
}

} // namespace kvr::math
