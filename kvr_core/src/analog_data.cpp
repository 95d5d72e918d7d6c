/*
 * Carries sample blocks through a tree of channels: a block enters a channel, is multiplied by its
 * scale, goes into its history and is then copied into the child channels, which repeat the steps.
 * A channel is itself the vector of its latest samples. The history is either a ring of the newest
 * samples or a one-shot capture that stops when full. Setters and history functions take the root
 * device's input lock, while the publishing functions take none and rely on the delivering thread
 * holding it. Colour, scale and unit are also saved, loaded and offered to a settings editor.
 */
#include "kvr_core/analog_data.h"

#include "kvr_core/device.h"
#include "kvr_core/setting_entry.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace kvr {

namespace {

// Upper limit for history lengths, tested as a double before the cast, because casting an
// out-of-range double to an integer is undefined.
constexpr double int_max = 2147483647.0;

// Identities handed to scripts; they come back as numbers and are resolved
// here, never cast to pointers.
struct ptr_registry
{
    QMutex mutex;
    // Not owning: the constructors add the channel and the destructor takes it out, so a stale
    // identity resolves to null.
    QHash<quint64, analog_data*> channels;
    // Identities start at 2^48: above every user-space address (x86-64 keeps
    // them below 2^47, and other objects show addresses as "ptr") and far from
    // the small numbers other script objects carry in a "ptr" property, yet
    // exact in a script's doubles (below 2^53).
    quint64 next = quint64(1) << 48;
};

// Built on first use, so channels created during static initialisation find it ready.
ptr_registry& registry()
{
    static ptr_registry r;
    return r;
}

} // namespace

// The hue for the next channel, in degrees; the random start varies the colours from run to run.
std::atomic<float> analog_data::h{float(QRandomGenerator::global()->generateDouble() * 360.0)};
QStringList analog_data::units;

// ---- device_lock

analog_data::device_lock::device_lock(const analog_data* channel, const QString& tag) : device_hold(channel)
{
    Q_UNUSED(tag);
}

// ---- construction

analog_data::analog_data(kvr::data_model_node* parent, bool hidden)
    : data_model_node(channel_node, parent, hidden)
{
    register_ptr();
    generate_color();
}

analog_data::analog_data(double rate) : data_model_node(channel_node, nullptr, false), m_rate(rate)
{
    register_ptr();
    generate_color();
}

analog_data::analog_data(kvr::analog_data* parent, bool hidden)
    : data_model_node(channel_node, parent, hidden), m_rate(parent ? parent->get_rate() : 100000.0)
{
    register_ptr();
    if (parent) {
        m_unit = parent->unit();
        // Signal chained to signal: a change at the top runs down through the derived channels
        // before the emit returns.
        connect(parent, &analog_data::reference_changed, this, &analog_data::reference_changed,
                Qt::DirectConnection);
    }
    generate_color();
}

analog_data::~analog_data()
{
    prepare_deleting();
    ptr_registry& r = registry();
    QMutexLocker locker(&r.mutex);
    r.channels.remove(m_ptr);
}

void analog_data::register_ptr()
{
    ptr_registry& r = registry();
    QMutexLocker locker(&r.mutex);
    m_ptr = r.next++;
    r.channels.insert(m_ptr, this);
}

analog_data* analog_data::from_ptr(quint64 id)
{
    ptr_registry& r = registry();
    QMutexLocker locker(&r.mutex);
    return r.channels.value(id, nullptr);
}

// ---- children

template <typename F>
void analog_data::for_each_channel_child(bool with_hidden, F&& f) const
{
    // By position: a child may change the lists it is walked from.
    const QList<data_model_node*>& ordinary = children_list();
    // size() is read on every pass, so a list that shrinks during the walk ends the loop instead
    // of being read past its end.
    for (qsizetype i = 0; i < ordinary.size(); ++i) {
        data_model_node* c = ordinary.at(i);
        if (c->type() == channel_node)
            if (auto* ch = qobject_cast<analog_data*>(c))
                f(ch);
    }
    if (!with_hidden)
        return;
    const QList<data_model_node*>& hidden = hidden_children_list();
    for (qsizetype i = 0; i < hidden.size(); ++i) {
        data_model_node* c = hidden.at(i);
        if (c->type() == channel_node)
            if (auto* ch = qobject_cast<analog_data*>(c))
                f(ch);
    }
}

// ---- properties

QString analog_data::unit() const
{
    device_lock lock(this);
    return m_unit;
}

void analog_data::set_color(int value)
{
    if (value == color())
        return;
    {
        // The hold ends before the signal, so slots run outside it unless a caller further up
        // still holds the lock.
        device_lock lock(this);
        m_color.store(value, std::memory_order_relaxed);
    }
    emit color_changed();
}

void analog_data::set_scale(double value)
{
    // The negated comparison also refuses NaN, for which every such comparison is false. Changes
    // of up to 1e-9 are ignored.
    if (!(std::abs(value - scale()) > 1e-9))
        return;
    {
        device_lock lock(this);
        m_scale.store(value, std::memory_order_relaxed);
    }
    emit scale_changed();
}

void analog_data::set_unit(QString value)
{
    {
        // Unlike the atomic colour and scale, the string has to be compared under the lock as
        // well.
        device_lock lock(this);
        if (value == m_unit)
            return;
        m_unit = std::move(value);
    }
    emit unit_changed();
}

// Climbs the construction parents to the device and returns its rate; without a device the topmost
// channel's stored value counts. A channel storing 100000 under a device running at 50000
// therefore reports 50000.
double analog_data::get_rate() const
{
    const analog_data* ch = this;
    for (;;) {
        data_model_node* p = ch->stored_parent();
        if (!p)
            break;
        if (p->type() == device_node) {
            if (auto* d = qobject_cast<device*>(p))
                return d->rate();
            break;
        }
        auto* up = p->type() == channel_node ? qobject_cast<analog_data*>(p) : nullptr;
        if (!up)
            break;
        ch = up;
    }
    return ch->m_rate.load(std::memory_order_relaxed);
}

void analog_data::set_rate(double rate)
{
    // When the stored value already matches, the children are not visited either.
    if (!(std::abs(rate - m_rate.load(std::memory_order_relaxed)) > 1e-9))
        return;
    device_lock lock(this);
    for_each_channel_child(false, [rate](analog_data* c) { c->set_rate(rate); });
    m_rate.store(rate, std::memory_order_relaxed);
}

void analog_data::update_rate()
{
    {
        device_lock lock(this);
        // Children announce first, still inside this hold; only the outermost call emits its own
        // signals after the release.
        for_each_channel_child(true, [](analog_data* c) { c->update_rate(); });
    }
    emit rate_changed();
    emit ad_rate_changed(this);
}

double analog_data::reference() const
{
    if (auto* p = qobject_cast<analog_data*>(parent_node()))
        return p->reference();
    return 0.0;
}

void analog_data::lock_device(const QString& tag) const
{
    // The root is looked up on each call, so the channel must stay in the same tree until
    // unlock_device(); device_lock remembers its device instead.
    if (device* d = root_device())
        d->lock_ai(tag);
}

void analog_data::unlock_device(const QString& tag) const
{
    if (device* d = root_device())
        d->unlock_ai(tag);
}

// Follows the construction parents, as get_rate() does, and stops below the device; a channel
// without a channel above it returns itself.
analog_data* analog_data::analog_data_root()
{
    analog_data* ch = this;
    while (data_model_node* p = ch->stored_parent()) {
        auto* up = p->type() == channel_node ? qobject_cast<analog_data*>(p) : nullptr;
        if (!up)
            break;
        ch = up;
    }
    return ch;
}

double analog_data::value_at(size_t idx) const
{
    return idx < size() ? (*this)[idx] : 0.0;
}

double analog_data::front_value() const
{
    return empty() ? 0.0 : front();
}

double analog_data::back_value() const
{
    return empty() ? 0.0 : back();
}

void analog_data::get_data(std::back_insert_iterator<std::vector<double>> out) const
{
    std::copy(begin(), end(), out);
}

void analog_data::purge()
{
    device_lock lock(this);
    // Leaves one zero sample rather than an empty vector; the history is not touched.
    assign(1, 0.0);
    for_each_channel_child(true, [](analog_data* c) { c->purge(); });
}

// ---- publishing

void analog_data::set_data(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    // The block is normally this channel's own vector. A range from elsewhere
    // (a plain channel fed by its source) is copied in first, so that scaling
    // never changes the caller's samples.
    std::less<const double*> before;
    const double* p_first = std::to_address(first);
    const double* own_begin = data();
    const double* own_end = own_begin + size();
    // std::less orders pointers into unrelated arrays, which plain < does not guarantee. An empty
    // range at the end of the own vector counts as own; a non-empty one must start inside it.
    const bool own =
        !before(p_first, own_begin) && (first == last ? !before(own_end, p_first) : before(p_first, own_end));
    // assign() may reallocate, so the iterators are taken again from the own vector.
    if (!own) {
        assign(first, last);
        first = begin();
        last = end();
    }
    const double s = m_scale.load(std::memory_order_relaxed);

    // Scaling is in place, so publishing the same own block twice would scale it twice. With scale
    // 2 a sample 3 becomes 6; a child with scale 10 copies that 6 and holds 60, while the parent
    // keeps 6.
    if (s != 1.0)
        for (auto it = first; it != last; ++it)
            *it *= s;
    publish_scaled(first, last);
}

void analog_data::publish_scaled(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    const size_t n = size_t(last - first);
    // A capture fills from the front and drops what no longer fits: with 1000 slots and 900
    // filled, a block of 256 adds 100. Once full it stays unchanged until set_history() or a new
    // capture replaces it.
    if (m_capture_active.load(std::memory_order_relaxed)) {
        const size_t k = std::min(n, m_history.size() - m_capture_fill);
        std::copy(first, first + std::ptrdiff_t(k), m_history.begin() + std::ptrdiff_t(m_capture_fill));
        m_capture_fill += k;
    } else if (const size_t m = m_history.size(); m > 0) {
        auto src = first;
        size_t cnt = n;
        // Of a block longer than the ring only the newest m samples are kept.
        if (cnt > m) {
            src = last - std::ptrdiff_t(m);
            cnt = m;
        }
        // Copies in two parts around the end of the ring. With 5 slots, position 3 and 4 samples,
        // two go to slots 3 and 4, two to slots 0 and 1, and the position becomes (3 + 4) % 5 = 2.
        const size_t head = std::min(cnt, m - m_write_pos);
        std::copy(src, src + std::ptrdiff_t(head), m_history.begin() + std::ptrdiff_t(m_write_pos));
        std::copy(src + std::ptrdiff_t(head), src + std::ptrdiff_t(cnt), m_history.begin());
        m_write_pos = (m_write_pos + cnt) % m;
    }

    // Children are fed first, so a data_changed slot finds them already on the same block.
    feed_children(first, last);
    emit data_changed();
}

void analog_data::feed_children(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    for_each_channel_child(true, [first, last](analog_data* c) { c->set_data(first, last); });
}

void analog_data::feed_child(data_model_node* child, std::vector<double>::iterator first,
                             std::vector<double>::iterator last)
{
    if (child->type() == channel_node)
        if (auto* ch = qobject_cast<analog_data*>(child))
            ch->set_data(first, last);
}

// ---- history

void analog_data::set_history(double seconds)
{
    const double rate = get_rate();
    // Zero seconds passes and turns the history off with an empty ring.
    if (!std::isfinite(seconds) || seconds < 0 || !std::isfinite(rate) || !(rate > 0))
        return;
    const double samples = rate * seconds;
    if (!std::isfinite(samples) || samples > int_max)
        return;
    // The ring is allocated outside the lock, so the data thread waits only
    // for the exchange.
    std::vector<double> ring(size_t(std::floor(samples + 0.5)), 0.0);
    {
        device_lock lock(this);
        // The old samples end up in the local vector, so they too are freed outside the lock. Any
        // running capture ends here.
        m_history.swap(ring);
        m_capture_active.store(false, std::memory_order_relaxed);
        m_write_pos = 0;
        m_capture_fill = 0;
    }
    emit history_changed();
}

double analog_data::history() const
{
    const double rate = get_rate();
    if (std::abs(rate) < 1e-15)
        return 0.0;
    device_lock lock(this);
    return double(m_history.size()) / rate;
}

void analog_data::copy_history(std::vector<double>& out, double& rate) const
{
    device_lock lock(this);
    rate = get_rate();
    if (m_capture_active.load(std::memory_order_relaxed)) {
        // Only the filled part is returned, without the zeros still waiting for samples.
        out.assign(m_history.begin(), m_history.begin() + std::ptrdiff_t(m_capture_fill));
        return;
    }
    out.resize(m_history.size());
    const auto split = m_history.begin() + std::ptrdiff_t(m_write_pos);
    // The write position is the oldest slot, so the output starts there: with 5 slots and position
    // 2 the order is 2, 3, 4, 0, 1. A ring not yet filled once yields leading zeros.
    std::copy(m_history.begin(), split, std::copy(split, m_history.end(), out.begin()));
}

QJsonArray analog_data::getHistoryArray() const
{
    std::vector<double> samples;
    double rate = 0;
    copy_history(samples, rate);
    QJsonArray a;
    for (double v : samples)
        a.append(v);
    return a;
}

bool analog_data::history_capture_ready() const
{
    device_lock lock(this);
    return m_capture_active.load(std::memory_order_relaxed) && !m_history.empty() &&
           m_capture_fill == m_history.size();
}

// Arms a one-shot capture on channels of one device so that all of them start with the same block.
// It arms every channel or, returning false, none.
bool analog_data::start_history_capture_group(const QList<kvr::analog_data*>& channels, double seconds)
{
    if (channels.isEmpty() || !channels.first() || !std::isfinite(seconds) || !(seconds > 0))
        return false;
    analog_data* first = channels.first();
    device* dev = first->root_device();
    if (!dev)
        return false;
    QList<analog_data*> distinct;
    for (analog_data* c : channels) {
        if (!c || c->root_device() != dev)
            return false;
        // A channel listed twice gets one buffer and one signal.
        if (!distinct.contains(c))
            distinct.append(c);
    }

    device_hold lock(dev);
    const double rate = first->get_rate();
    if (!std::isfinite(rate) || !(rate > 0))
        return false;
    // At a rate of 1000, 0.25 s gives 250 samples, while 0.0004 s rounds to 0 and is refused.
    const double n = std::round(seconds * rate);
    if (!(n >= 1) || n > int_max)
        return false;
    const auto same_rate = [&] {
        return std::all_of(distinct.begin(), distinct.end(),
                           [rate](analog_data* c) { return c->get_rate() == rate; });
    };
    if (!same_rate())
        return false;
    // Allocation can be slow, so the data thread is not kept waiting for it.
    lock.unlock();

    std::vector<std::vector<double>> buffers(size_t(distinct.size()));
    for (auto& b : buffers)
        b.assign(size_t(n), 0.0);

    device_hold again(dev);
    // The rate may have changed while the lock was free, and the buffers were sized for the old
    // one.
    if (!same_rate())
        return false;
    // One hold covers the whole loop; a block delivered between two channels would shift their
    // captures against each other.
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        analog_data* c = distinct.at(i);
        c->m_history.swap(buffers[size_t(i)]);
        c->m_capture_active.store(true, std::memory_order_relaxed);
        c->m_capture_fill = 0;
        c->m_write_pos = 0;
    }
    again.unlock();
    for (analog_data* c : std::as_const(distinct))
        emit c->history_changed();
    return true; // the old histories are freed with buffers
}

// ---- colour

void analog_data::generate_color()
{
    // Claims the current hue and stores the next one, 69 degrees on: 300 gives 369, wrapped to 9.
    // When another thread gets in first, the exchange fails, reloads hue and the loop tries again,
    // so no two threads claim the same step.
    float hue = h.load(std::memory_order_relaxed);
    float next = 0;
    do {
        next = hue + 69.0f;
        if (next >= 360.0f)
            next -= 360.0f;
    } while (!h.compare_exchange_weak(hue, next, std::memory_order_relaxed));
    int r = 0;
    int g = 0;
    int b = 0;
    hsv_to_rgb(hue, 1.0f, 1.0f, r, g, b);
    m_color.store((r << 16) + (g << 8) + b, std::memory_order_relaxed);
}

void analog_data::hsv_to_rgb(float h, float s, float v, int& r, int& g, int& b)
{
    // Converting NaN or infinity to int is undefined, so such a hue gives black.
    if (!std::isfinite(h)) {
        r = g = b = 0;
        return;
    }
    h = std::fmod(h, 360.0f);
    if (h < 0)
        h += 360.0f;
    int sector = int(h / 60.0f);
    // A tiny negative hue plus 360 can round to exactly 360, which would give sector 6; in sector
    // 5 it comes out as red, like hue 0.
    if (sector > 5)
        sector = 5;
    // The position within the sector, from 0 to 1. Hue 90 at full saturation and value is sector 1
    // with f 0.5, so q is 0.5 and the result is 127, 255, 0.
    const float f = h / 60.0f - float(sector);
    const float p = v * (1 - s);
    const float q = v * (1 - f * s);
    const float t = v * (1 - (1 - f) * s);
    float rf = 0;
    float gf = 0;
    float bf = 0;
    switch (sector) {
    case 0:
        rf = v, gf = t, bf = p;
        break;
    case 1:
        rf = q, gf = v, bf = p;
        break;
    case 2:
        rf = p, gf = v, bf = t;
        break;
    case 3:
        rf = p, gf = q, bf = v;
        break;
    case 4:
        rf = t, gf = p, bf = v;
        break;
    default:
        rf = v, gf = p, bf = q;
        break;
    }
    // Truncates, and stays within 0 to 255 only for s and v between 0 and 1.
    r = int(rf * 255);
    g = int(gf * 255);
    b = int(bf * 255);
}

// ---- persistence and descriptor

void analog_data::save(QDomElement& element)
{
    // An element without a parent node gets only the three attributes below.
    if (!element.parentNode().isNull())
        data_model_node::save(element);
    element.setAttribute(QStringLiteral("color"), QString::number(color()));
    element.setAttribute(QStringLiteral("unit"), unit());
    // 17 significant digits bring a double back exactly.
    element.setAttribute(QStringLiteral("scale"), QString::number(scale(), 'g', 17));
}

void analog_data::load(const QDomElement& element)
{
    data_model_node::load(element);
    // Missing attributes differ in effect: the colour stays as it is, the unit becomes empty and
    // the scale returns to 1.
    set_color(element.attribute(QStringLiteral("color"), QString::number(color())).toInt());
    set_unit(element.attribute(QStringLiteral("unit")));
    set_scale(element.attribute(QStringLiteral("scale"), QStringLiteral("1")).toDouble());
}

void analog_data::get_state(QJsonObject& state)
{
    state.insert(QStringLiteral("color"), color());
    state.insert(QStringLiteral("scale"), scale());
    state.insert(QStringLiteral("unit"), unit());
    data_model_node::get_state(state);
}

QJsonObject analog_data::settings() const
{
    QJsonObject s = data_model_node::settings();
    s.insert(QStringLiteral("10_color"),
             setting_entry::color(color(), QCoreApplication::translate("kvr::analog_data", "Color")));
    // The bounds are for the editor; set_scale() does not enforce them.
    s.insert(QStringLiteral("11_scale"),
             setting_entry::number(scale(), 1e-06, 1000000, 6,
                                   QCoreApplication::translate("kvr::analog_data", "Scale")));
    s.insert(QStringLiteral("12_unit"),
             setting_entry::editable_choice(unit(), QJsonArray::fromStringList(units),
                                            QCoreApplication::translate("kvr::analog_data", "Unit")));
    return s;
}

bool analog_data::set_parameter(const QString& name, const QVariant& value)
{
    // The base class gets the first chance. True means the name was recognised, even if the value
    // changed nothing.
    if (data_model_node::set_parameter(name, value))
        return true;
    if (name == QLatin1String("color")) {
        set_color(value.toInt());
        return true;
    }
    if (name == QLatin1String("scale")) {
        set_scale(value.toDouble());
        return true;
    }
    if (name == QLatin1String("unit")) {
        set_unit(value.toString());
        return true;
    }
    return false;
}

} // namespace kvr
