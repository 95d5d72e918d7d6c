/*
 * Creates the analysis objects a script asks for, from single measures and spectra to moving
 * statistics, derived channels and recorders. Many script-facing functions are one-line wrappers
 * over a few templates. Such a template takes the script lock, resolves the source channels,
 * refuses with a logged error and a null value if one is missing, constructs the object and passes
 * it to own_object for the script's handle. Objects that become children of a channel must first
 * pass may_create_child_of. acq_time and start_instant_group later work on the engine's record of
 * created objects.
 */
#include "kvr_script/ceps.h"
#include "kvr_script/engine.h"
#include "kvr_script/plot_series.h"
#include "kvr_script/plot_spec_tools.h"
#include "kvr_script/spec.h"

#include "engine_shared.h"
#include "script_recorder.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device_pair_hold.h>
#include <kvr_core/logger.h>
#include <kvr_math/delta_phase_spec.h>
#include <kvr_math/diff.h>
#include <kvr_math/fftw_afc.h>
#include <kvr_math/fftw_ausp.h>
#include <kvr_math/fftw_coh.h>
#include <kvr_math/fftw_corr.h>
#include <kvr_math/fftw_dbl.h>
#include <kvr_math/fftw_orsp.h>
#include <kvr_math/fftw_pfc.h>
#include <kvr_math/fftw_phase.h>
#include <kvr_math/fftw_psd.h>
#include <kvr_math/fftw_sngl.h>
#include <kvr_math/fftw_spen.h>
#include <kvr_math/filter_iir.h>
#include <kvr_math/instant_ampl.h>
#include <kvr_math/instant_avg.h>
#include <kvr_math/instant_crest.h>
#include <kvr_math/instant_delta_phase.h>
#include <kvr_math/instant_freq.h>
#include <kvr_math/instant_kurt.h>
#include <kvr_math/instant_max.h>
#include <kvr_math/instant_min.h>
#include <kvr_math/instant_offset.h>
#include <kvr_math/instant_peak.h>
#include <kvr_math/instant_peak_to_peak.h>
#include <kvr_math/instant_rms.h>
#include <kvr_math/instant_sum.h>
#include <kvr_math/instant_thd.h>
#include <kvr_math/instant_value.h>
#include <kvr_math/instant_var.h>
#include <kvr_math/intg.h>
#include <kvr_math/moving_avg.h>
#include <kvr_math/moving_corr.h>
#include <kvr_math/moving_crest.h>
#include <kvr_math/moving_freq.h>
#include <kvr_math/moving_max.h>
#include <kvr_math/moving_median.h>
#include <kvr_math/moving_min.h>
#include <kvr_math/moving_offset.h>
#include <kvr_math/moving_peak_to_peak.h>
#include <kvr_math/moving_rms.h>
#include <kvr_math/moving_thresh.h>
#include <kvr_math/spec.h>

#include <QJsonArray>
#include <QThread>

#include <algorithm>
#include <mutex>

namespace kvr::scr {

// ---------------------------------------------------------------------------
// The analysis kinds in a run and in the engine's state

void detail::add_enumerations(QJSValue& kvr, QQmlEngine& js)
{
    // newQMetaObject makes the enumerators of a class readable as properties, so a script can name
    // window or type constants without creating an object. The align entry takes its enumerators
    // from the engine class itself.
    kvr.setProperty(QStringLiteral("align"), js.newQMetaObject(&engine::staticMetaObject));
    kvr.setProperty(QStringLiteral("filter_iir"),
                    js.newQMetaObject(&kvr::math::filter_iir::staticMetaObject));
    kvr.setProperty(QStringLiteral("spec"), js.newQMetaObject(&kvr::scr::spec::staticMetaObject));
    kvr.setProperty(QStringLiteral("phase"), js.newQMetaObject(&kvr::math::fftw::phase::staticMetaObject));
    kvr.setProperty(QStringLiteral("corr"), js.newQMetaObject(&kvr::math::moving::corr::staticMetaObject));
    kvr.setProperty(QStringLiteral("series"), js.newQMetaObject(&kvr::scr::plot::series::staticMetaObject));
    kvr.setProperty(QStringLiteral("corr_fft"), js.newQMetaObject(&kvr::math::fftw::corr::staticMetaObject));
}

void detail::instant_state(QObject* measure_object, QJsonObject& entry)
{
    // The cast is unchecked, so the caller must pass an instant::value. The measure's name is the
    // key: if two measures of one name go into the same entry, the later value replaces the
    // earlier.
    const auto* measure = static_cast<kvr::math::instant::value*>(measure_object);
    entry.insert(measure->name(), measure->get_value());
}

// Gives the longest acquisition time among the created objects, which is how long a run needs for
// the slowest of them. With a spectrum of 1.0 and a measure of 2.5 the result is 2.5. Objects of
// other kinds, such as recorders, do not count, and without any match the result is 0.0.
double engine::acq_time() const
{
    double result = 0.0;
    for (QObject* object : created_objects()) {
        if (is_type(object, QStringLiteral("kvr::math::fftw::sngl")))
            result = std::max(result, static_cast<kvr::math::fftw::sngl*>(object)->acq_time());
        if (is_type(object, QStringLiteral("kvr::math::fftw::dbl")))
            result = std::max(result, static_cast<kvr::math::fftw::dbl*>(object)->acq_time());
        else if (is_kvr_math_analog_value(object))
            result = std::max(result, static_cast<kvr::math::instant::value*>(object)->acq_time());
        else if (is_type(object, QStringLiteral("kvr::math::spec")))
            result = std::max(result, static_cast<kvr::math::spec*>(object)->acq_time());
    }
    return result;
}

// ---------------------------------------------------------------------------
// Analysis factories

namespace {

using detail::null_value;
using detail::script_tag;

// Lets a factory log and leave in one return statement. The script sees null and goes on running,
// whereas the group starts below raise an exception through throw_error.
QJSValue refuse(const QString& text)
{
    kvr::logger::error(QString::fromLatin1(script_tag), text);
    return null_value();
}

// For factories that take a configuration object with a src member; parent_text serves those that
// take the channel itself as an argument.
QString src_text(const char* name)
{
    return QStringLiteral("error creating ") + QLatin1String(name) +
           QStringLiteral(" object: src is not kvr::analog_data object");
}

QString parent_text(const char* name)
{
    return QStringLiteral("error creating ") + QLatin1String(name) +
           QStringLiteral(" object: parent is not kvr::analog_data object");
}

// A configuration member that the object being created does not take.
void warn_unknown(const QString& key, const char* name)
{
    kvr::logger::warning(QString::fromLatin1(script_tag),
                         QStringLiteral("unknown paramerter ") + key + QStringLiteral(" for creating ") +
                             QLatin1String(name) + QStringLiteral(" object."));
}

QString argument_text(int which)
{
    return QStringLiteral("error creating delta_phase object: agr%1 is not kvr::analog_data object")
        .arg(which);
}

// The channel of a configuration entry {"ptr": identity}: the identity is
// looked up among the live channels of the process; an unknown or destroyed
// one, 0 and anything that is not a number name nothing.
kvr::analog_data* channel_of_entry(const QJsonValue& entry)
{
    const qint64 id = entry.toObject().value(QStringLiteral("ptr")).toInteger(0);
    return id > 0 ? kvr::analog_data::from_ptr(quint64(id)) : nullptr;
}

// Builds an object that starts listening in its constructor while the input
// locks of the devices of up to two channels are held, taken in the order of
// device identity (kvr_core/device_hold.h): no block reaches it half built.
template <typename Make>
auto built_locked(kvr::analog_data* first, kvr::analog_data* second, Make make)
{
    // The hold lasts until make has returned, so it spans the whole constructor. The new object is
    // handed to own_object only after the locks are free again.
    const kvr::device_pair_hold lock(first, second);
    return make();
}

template <typename Make>
auto built_locked(kvr::analog_data* source, Make make)
{
    return built_locked(source, nullptr, make);
}

} // namespace

kvr::analog_data* engine::config_source(const QJsonObject& config, const QString& key) const
{
    // The identity in the configuration is plain data from the script, so the channel it leads to
    // is checked again before use. Callers need to test only for null.
    kvr::analog_data* channel = channel_of_entry(config.value(key));
    return is_kvr_analog_data(channel) ? channel : nullptr;
}

kvr::analog_data* engine::value_source(const QJSValue& value) const
{
    // Anything that does not wrap a QObject, such as a number or undefined, becomes a null pointer
    // here and ends as a null result.
    QObject* object = value.toQObject();
    return is_kvr_analog_data(object) ? qobject_cast<kvr::analog_data*>(object) : nullptr;
}

// Builds a measure from a configuration object, which goes to the constructor whole. No
// base_index_created is emitted, so engine_diagnostic does not tie these measures to the end of
// its interval; the ones from make_value it does.
template <typename Measure>
QJSValue engine::make_instant(const QJsonObject& config, const char* name)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = config_source(config, QStringLiteral("src"));
    if (!source)
        return refuse(QStringLiteral("error creating_") + QLatin1String(name) +
                      QStringLiteral(" object: src is not kvr::analog_data object"));
    return own_object(built_locked(source, [&] { return new Measure(source, config); }));
}

template <typename Measure>
QJSValue engine::make_value(const QJSValue& parent, const char* name)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = value_source(parent);
    if (!source)
        return refuse(parent_text(name));
    // The empty configuration leaves the measure with its own defaults, since the script passes
    // nothing but the channel.
    Measure* measure = built_locked(source, [source] { return new Measure(source, QJsonObject()); });
    const QJSValue wrapped = own_object(measure);
    // Emitted after own_object, so a listener receives a measure the engine has already taken
    // over. engine_diagnostic::connect_base_index uses the signal to stop the measure when the
    // diagnostic stops.
    emit base_index_created(measure);
    return wrapped;
}

// Here and in the wrappers that follow, the string only goes into the error text; the template
// argument alone decides what is built.
QJSValue engine::add_value_sum(QJSValue parent)
{
    return make_value<kvr::math::instant::sum>(parent, "sum_value");
}

QJSValue engine::add_value_rms(QJSValue parent)
{
    return make_value<kvr::math::instant::rms>(parent, "rms_value");
}

QJSValue engine::add_value_avg(QJSValue parent)
{
    return make_value<kvr::math::instant::avg>(parent, "avg_value");
}

QJSValue engine::add_value_var(QJSValue parent)
{
    return make_value<kvr::math::instant::var>(parent, "var_value");
}

QJSValue engine::add_value_freq(QJSValue parent)
{
    return make_value<kvr::math::instant::freq>(parent, "freq_value");
}

QJSValue engine::add_value_ampl(QJSValue parent)
{
    return make_value<kvr::math::instant::ampl>(parent, "ampl_value");
}

QJSValue engine::add_value_peak_to_peak(QJSValue parent)
{
    return make_value<kvr::math::instant::peak_to_peak>(parent, "peak_to_peak");
}

QJSValue engine::add_value_kurt(QJSValue parent)
{
    return make_value<kvr::math::instant::kurt>(parent, "kurt_value");
}

QJSValue engine::add_delta_phase(QJSValue parent, QJSValue parent1)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* first = value_source(parent);
    // The second argument is looked up only if the first is good, so the number in the message
    // follows from first: a bad first argument gives 1 even if both are bad, and 2 means the first
    // was accepted.
    kvr::analog_data* second = first ? value_source(parent1) : nullptr;
    if (!second)
        return refuse(argument_text(first ? 2 : 1));
    return own_object(built_locked(
        first, second, [=] { return new kvr::math::instant::delta_phase(first, second, QJsonObject()); }));
}

// The create_instant_ family expects a src member of the form {"ptr": identity}, where the
// add_value_ family takes the channel object itself.
QJSValue engine::create_instant_sum(QJsonObject config)
{
    return make_instant<kvr::math::instant::sum>(config, "instant_sum");
}

QJSValue engine::create_instant_avg(QJsonObject config)
{
    return make_instant<kvr::math::instant::avg>(config, "instant_avg");
}

QJSValue engine::create_instant_rms(QJsonObject config)
{
    return make_instant<kvr::math::instant::rms>(config, "instant_rms");
}

QJSValue engine::create_instant_var(QJsonObject config)
{
    return make_instant<kvr::math::instant::var>(config, "instant_var");
}

QJSValue engine::create_instant_freq(QJsonObject config)
{
    return make_instant<kvr::math::instant::freq>(config, "instant_freq");
}

QJSValue engine::create_instant_ampl(QJsonObject config)
{
    return make_instant<kvr::math::instant::ampl>(config, "instant_ampl");
}

QJSValue engine::create_instant_peak_to_peak(QJsonObject config)
{
    return make_instant<kvr::math::instant::peak_to_peak>(config, "instant_peak_to_peak");
}

QJSValue engine::create_instant_kurt(QJsonObject config)
{
    return make_instant<kvr::math::instant::kurt>(config, "instant_kurt");
}

// From this kind to crest there is no add_value_ counterpart here; they are reached through a
// configuration only.
QJSValue engine::create_instant_thd(QJsonObject config)
{
    return make_instant<kvr::math::instant::thd>(config, "instant_thd");
}

QJSValue engine::create_instant_max(QJsonObject config)
{
    return make_instant<kvr::math::instant::max>(config, "instant_max");
}

QJSValue engine::create_instant_min(QJsonObject config)
{
    return make_instant<kvr::math::instant::min>(config, "instant_min");
}

QJSValue engine::create_instant_offset(QJsonObject config)
{
    return make_instant<kvr::math::instant::offset>(config, "instant_offset");
}

QJSValue engine::create_instant_peak(QJsonObject config)
{
    return make_instant<kvr::math::instant::peak>(config, "instant_peak");
}

QJSValue engine::create_instant_crest(QJsonObject config)
{
    return make_instant<kvr::math::instant::crest>(config, "instant_crest");
}

// FFT vovezeros take their device locks themselves.
template <typename Vovezero>
QJSValue engine::make_sngl(const QJsonObject& config, const char* name)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = config_source(config, QStringLiteral("src"));
    if (!source)
        return refuse(src_text(name));
    return own_object(new Vovezero(source, config));
}

// Two-channel form of make_sngl. Both sources are looked up before the decision, so one message
// can report both; with only src1 missing it names src1 alone.
template <typename Vovezero>
QJSValue engine::make_dbl(const QJsonObject& config, const char* name)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source0 = config_source(config, QStringLiteral("src0"));
    kvr::analog_data* source1 = config_source(config, QStringLiteral("src1"));
    if (!source0 || !source1) {
        const QString which = !source0 && !source1
                                  ? QStringLiteral("src0 and src1 are not kvr::analog_data objects")
                              : !source0 ? QStringLiteral("src0 is not kvr::analog_data object")
                                         : QStringLiteral("src1 is not kvr::analog_data object");
        return refuse(QStringLiteral("error creating ") + QLatin1String(name) + QStringLiteral(" object: ") +
                      which);
    }
    return own_object(new Vovezero(source0, source1, config));
}

QJSValue engine::create_ausp(QJsonObject arg)
{
    return make_sngl<kvr::math::fftw::ausp>(arg, "ausp");
}

QJSValue engine::create_spen(QJsonObject arg)
{
    return make_sngl<kvr::math::fftw::spen>(arg, "spen");
}

QJSValue engine::create_phase(QJsonObject arg)
{
    return make_sngl<kvr::math::fftw::phase>(arg, "phase");
}

QJSValue engine::create_orsp(QJsonObject arg)
{
    return make_sngl<kvr::math::fftw::orsp>(arg, "orsp");
}

QJSValue engine::create_psd(QJsonObject arg)
{
    return make_sngl<kvr::math::fftw::psd>(arg, "psd");
}

QJSValue engine::create_coh(QJsonObject arg)
{
    return make_dbl<kvr::math::fftw::coh>(arg, "coh");
}

QJSValue engine::create_corr(QJsonObject arg)
{
    return make_dbl<kvr::math::fftw::corr>(arg, "corr");
}

QJSValue engine::create_afc(QJsonObject arg)
{
    return make_dbl<kvr::math::fftw::afc>(arg, "afc");
}

QJSValue engine::create_pfc(QJsonObject arg)
{
    // Refusals are logged under the name delta_phase, so that is the word to search for in the
    // log.
    return make_dbl<kvr::math::fftw::pfc>(arg, "delta_phase");
}

QJSValue engine::add_delta_phase_spec(QJSValue parent, QJSValue parent1)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* first = value_source(parent);
    kvr::analog_data* second = first ? value_source(parent1) : nullptr;
    if (!second)
        return refuse(argument_text(first ? 2 : 1));
    // Its phase spectra are children of the two channels.
    const QString what = QStringLiteral("delta_phase");
    // Both channels have to agree before anything is built, because the object places children
    // under each of them. The first refusal ends the test.
    if (!may_create_child_of(first, what) || !may_create_child_of(second, what))
        return null_value();
    return own_object(new kvr::math::delta_phase_spec(first, second));
}

// Shared first half of the add_ functions for spectra: asks whether the source may have a child,
// then builds the spectrum under the device's input lock. Null means the question was answered
// with no. The result is not yet known to the engine; adopt_spectrum must follow, and add_psd uses
// the gap to apply its settings.
kvr::scr::spec* engine::new_spectrum(kvr::analog_data* source, int type, const QString& what) const
{
    if (!may_create_child_of(source, what))
        return nullptr;
    return built_locked(source, [=] { return new kvr::scr::spec(kvr::math::spec::types(type), source); });
}

// Second half: takes the spectrum over, links its signal for further objects and announces it. A
// spectrum must go through here once, after it is configured.
QJSValue engine::adopt_spectrum(kvr::scr::spec* spectrum)
{
    const QJSValue wrapped = own_object(spectrum);
    // Direct: a spectrum called from a delivering thread hands its new
    // objects over at once; a queued call could not carry the reference.
    connect(spectrum, &kvr::scr::spec::create_engine_object, this, &engine::create_jsobject,
            Qt::DirectConnection);
    // Last, so that listeners get a spectrum that is configured and owned;
    // engine_diagnostic::connect_spec then stops it together with the diagnostic.
    emit spec_created(spectrum);
    return wrapped;
}

QJSValue engine::add_ausp(QJSValue parent)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = value_source(parent);
    if (!source)
        return refuse(parent_text("ausp"));
    kvr::scr::spec* spectrum = new_spectrum(source, kvr::math::spec::ausp, QStringLiteral("ausp"));
    return spectrum ? adopt_spectrum(spectrum) : null_value();
}

QJSValue engine::add_spen(QJSValue parent)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = value_source(parent);
    if (!source)
        return refuse(parent_text("spen"));
    kvr::scr::spec* spectrum = new_spectrum(source, kvr::math::spec::spen, QStringLiteral("spen"));
    return spectrum ? adopt_spectrum(spectrum) : null_value();
}

QJSValue engine::add_psd(QJsonObject params)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = config_source(params, QStringLiteral("src"));
    if (!source)
        return refuse(src_text("psd"));
    // Built before the members are read, so a bad member cannot prevent the spectrum; it only
    // causes a fallback or a warning.
    kvr::scr::spec* spectrum = new_spectrum(source, kvr::math::spec::psd, QStringLiteral("psd"));
    if (!spectrum)
        return null_value();
    // In the order of the member names; members that are absent keep the
    // spectrum's own defaults.
    for (auto it = params.begin(); it != params.end(); ++it) {
        // QJsonObject iterates by sorted key, so freq is set before resolution and window comes
        // last, however the script wrote them. A setter that relies on another one has to fit this
        // order.
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("src"))
            continue;
        // The fallbacks below apply to members that are present but of the wrong type. A
        // resolution given as text becomes 1.0, and an average of 2.5 becomes 1, because toInt
        // accepts whole numbers only. An absent member never gets this far, so its setter is not
        // called.
        if (key == QLatin1String("name"))
            spectrum->set_name(value.toString());
        else if (key == QLatin1String("color"))
            spectrum->set_color(value.toInt(1));
        else if (key == QLatin1String("visible"))
            spectrum->set_visible(value.toBool(true));
        else if (key == QLatin1String("freq"))
            spectrum->set_frequency(value.toDouble(1000.0));
        else if (key == QLatin1String("resolution"))
            spectrum->set_resolution(value.toDouble(1.0));
        else if (key == QLatin1String("window"))
            spectrum->set_window(kvr::math::fft::windows(value.toInt(kvr::math::fft::rectangular)));
        else if (key == QLatin1String("average"))
            spectrum->set_average(value.toInt(1));
        else if (key == QLatin1String("overlap"))
            spectrum->set_overlap(value.toInt(0));
        else if (key == QLatin1String("units"))
            spectrum->set_unit(kvr::units(value.toInt(0)));
        else
            warn_unknown(key, "psd");
    }
    // Adopted only now, so spec_created goes out with all settings in place.
    return adopt_spectrum(spectrum);
}

QJSValue engine::add_ceps(QJsonObject params)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = config_source(params, QStringLiteral("src"));
    if (!source)
        return refuse(QStringLiteral("error creating cepstrum object: src is not kvr::analog_data object"));
    if (!may_create_child_of(source, QStringLiteral("cepstrum")))
        return null_value();
    kvr::scr::ceps* cepstrum = built_locked(source, [source] { return new kvr::scr::ceps(source); });
    // All six, present or not.
    cepstrum->set_name(params.value(QStringLiteral("name")).toString());
    // Unlike in add_psd, an absent member is not left alone: its setter is called with the
    // fallback written here, so a call without time and freq gives 1.0 and 1000.0 whatever the
    // constructor chose. Unknown members pass without a warning.
    cepstrum->set_color(params.value(QStringLiteral("color")).toInt(1));
    cepstrum->set_visible(params.value(QStringLiteral("visible")).toBool(true));
    cepstrum->set_time(params.value(QStringLiteral("time")).toDouble(1.0));
    cepstrum->set_frequency(params.value(QStringLiteral("freq")).toDouble(1000.0));
    cepstrum->set_window(
        kvr::math::fft::windows(params.value(QStringLiteral("window")).toInt(kvr::math::fft::rectangular)));
    const QJSValue wrapped = own_object(cepstrum);
    emit ceps_created(cepstrum);
    return wrapped;
}

// Builds a moving statistic as a child of its source channel. The name serves both the permission
// question and the log texts, and hidden goes to the constructor unchanged.
template <typename Statistic>
QJSValue engine::make_moving(const QJsonObject& params, const char* name, bool hidden)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = config_source(params, QStringLiteral("src"));
    if (!source)
        return refuse(src_text(name));
    if (!may_create_child_of(source, QLatin1String(name)))
        return null_value();
    Statistic* statistic = built_locked(source, [=] { return new Statistic(source, hidden); });
    // apply returns the members it did not take. Each one is logged, but the statistic is still
    // created with the members it did accept.
    for (const QString& key : statistic->apply(params))
        warn_unknown(key, name);
    return own_object(statistic);
}

// The create_moving_ wrappers pass true for hidden; they differ only in the class and in the name
// used for messages.
QJSValue engine::create_moving_rms(QJsonObject params)
{
    return make_moving<kvr::math::moving::rms>(params, "moving_rms", true);
}

QJSValue engine::create_moving_avg(QJsonObject params)
{
    return make_moving<kvr::math::moving::avg>(params, "moving_avg", true);
}

QJSValue engine::create_moving_median(QJsonObject params)
{
    return make_moving<kvr::math::moving::median>(params, "moving_median", true);
}

QJSValue engine::create_moving_offset(QJsonObject params)
{
    return make_moving<kvr::math::moving::offset>(params, "moving_offset", true);
}

QJSValue engine::create_moving_freq(QJsonObject params)
{
    return make_moving<kvr::math::moving::freq>(params, "moving_freq", true);
}

QJSValue engine::create_moving_max(QJsonObject params)
{
    return make_moving<kvr::math::moving::max>(params, "moving_max", true);
}

QJSValue engine::create_moving_min(QJsonObject params)
{
    return make_moving<kvr::math::moving::min>(params, "moving_min", true);
}

QJSValue engine::create_moving_peak_to_peak(QJsonObject params)
{
    return make_moving<kvr::math::moving::peak_to_peak>(params, "moving_peak_to_peak", true);
}

QJSValue engine::create_moving_thresh(QJsonObject params)
{
    return make_moving<kvr::math::moving::thresh>(params, "moving_thresh", true);
}

QJSValue engine::create_moving_corr(QJsonObject params)
{
    return make_moving<kvr::math::moving::corr>(params, "moving_corr", true);
}

QJSValue engine::create_moving_crest(QJsonObject params)
{
    return make_moving<kvr::math::moving::crest>(params, "moving_crest", true);
}

// The three add_ wrappers from here build the same rms, max and thresh classes as their
// create_moving_ counterparts but pass false for hidden. A change to one of those classes
// therefore affects both families.
QJSValue engine::add_rms_data(QJsonObject params)
{
    return make_moving<kvr::math::moving::rms>(params, "rms_data", false);
}

QJSValue engine::add_max_data(QJsonObject params)
{
    return make_moving<kvr::math::moving::max>(params, "max_data", false);
}

QJSValue engine::add_thresh_data(QJsonObject params)
{
    return make_moving<kvr::math::moving::thresh>(params, "thresh_data", false);
}

// Builds a channel computed from its parent, with no configuration. The permission question and
// the refusal both use the word filter, so a refused add_intg or add_diff is logged as a filter
// too.
template <typename Channel>
QJSValue engine::make_derived(const QJSValue& parent)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = value_source(parent);
    if (!source)
        return refuse(parent_text("filter"));
    if (!may_create_child_of(source, QStringLiteral("filter")))
        return null_value();
    return own_object(built_locked(source, [source] { return new Channel(source, true); }));
}

QJSValue engine::add_filter_iir(QJSValue parent)
{
    return make_derived<kvr::math::filter_iir>(parent);
}

QJSValue engine::add_intg(QJSValue parent)
{
    return make_derived<kvr::math::intg>(parent);
}

QJSValue engine::add_diff(QJSValue parent)
{
    return make_derived<kvr::math::diff>(parent);
}

// ---------------------------------------------------------------------------
// Capture groups, recorder, spectrum tools

void engine::throw_error(const QString& text) const
{
    // The JavaScript exception takes effect when the C++ function returns to the script, so
    // callers return right after this call; the false they return is not seen by the script.
    // Without a QML engine nothing is raised.
    if (m_qml_engine)
        m_qml_engine->throwError(text);
}

// Starts several measures together, or none. The whole array is checked before start_group is
// called, so if the second of three entries is bad, the first has not been started either. Errors
// are raised in the script, since a silently missing group start would leave it waiting for
// values.
bool engine::start_instant_group(QJSValue objects, double delay)
{
    const std::lock_guard locker(m_script_lock);
    if (!objects.isArray()) {
        throw_error(QStringLiteral("start_instant_group: expected an array"));
        return false;
    }
    const quint32 count = objects.property(QStringLiteral("length")).toUInt();
    const QList<QObject*> created = created_objects();
    QList<kvr::math::instant::value*> measures;
    for (quint32 i = 0; i < count; ++i) {
        QObject* object = objects.property(i).toQObject();
        auto* measure = qobject_cast<kvr::math::instant::value*>(object);
        // Being a measure is not enough: it must also be in this engine's record of created
        // objects. A null or foreign object fails one of the two tests.
        if (!measure || !created.contains(object)) {
            throw_error(QStringLiteral("start_instant_group: invalid capture object"));
            return false;
        }
        measures.append(measure);
    }
    // The conditions across the group, such as equal windows and one common ADC, are tested inside
    // start_group; this function only turns its false into an exception.
    if (!kvr::math::instant::value::start_group(measures, delay)) {
        throw_error(
            QStringLiteral("start_instant_group: stopped captures with equal windows, rates and averaging "
                           "on one ADC and a finite nonnegative delay are required"));
        return false;
    }
    return true;
}

bool engine::start_history_capture_group(QJSValue sources, double duration)
{
    const std::lock_guard locker(m_script_lock);
    if (!sources.isArray()) {
        throw_error(QStringLiteral("start_history_capture_group: expected an array"));
        return false;
    }
    const quint32 count = sources.property(QStringLiteral("length")).toUInt();
    QList<kvr::analog_data*> channels;
    for (quint32 i = 0; i < count; ++i) {
        // Sources are channels, which need not have been created by the engine, so there is no
        // look into created_objects as in start_instant_group.
        kvr::analog_data* channel = value_source(sources.property(i));
        if (!channel) {
            throw_error(QStringLiteral("start_history_capture_group: invalid analog source"));
            return false;
        }
        channels.append(channel);
    }
    // Called once with the complete list, as with start_group, because the channels must be
    // compared with one another before any capture begins.
    if (!kvr::analog_data::start_history_capture_group(channels, duration)) {
        throw_error(
            QStringLiteral("start_history_capture_group: equal rates on one ADC and a positive finite "
                           "duration are required"));
        return false;
    }
    return true;
}

QJSValue engine::create_recorder(QJsonObject params)
{
    const std::lock_guard locker(m_script_lock);
    // The recorder is a child of the engine, which only its own thread may
    // give children.
    if (QThread::currentThread() != thread())
        return refuse(
            QStringLiteral("add_recorder error: recorders are created in the engine's thread only"));
    const QJsonArray sources = params.value(QStringLiteral("src")).toArray();
    std::vector<kvr::analog_data*> channels;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        kvr::analog_data* channel = channel_of_entry(sources.at(i));
        // A bad entry is skipped with a warning that gives its index, and the recorder is built
        // from the rest: with three sources and a bad src[1] it gets two channels, and the former
        // third one moves to the second place. A missing src yields an empty list.
        if (is_kvr_analog_data(channel))
            channels.push_back(channel);
        else
            kvr::logger::warning(QString::fromLatin1(script_tag),
                                 QStringLiteral("add_recorder warning: src[") + QString::number(i) +
                                     QStringLiteral("] is not kvr::analog_data object"));
    }
    const double prehistory = params.value(QStringLiteral("prehistory")).toDouble(0.0);
    // The recorder gets folder resolution as a callable, so the rule for folders stays in the
    // engine. The lambda keeps a plain pointer to the engine, which is also the recorder's parent.
    const auto resolve = [this](const QString& folder) {
        return resolve_folder(folder);
    };
    // A prehistory too long to hold is the recorder's to refuse (it keeps none).
    auto* recorder = new detail::script_recorder(channels, prehistory, resolve, this);
    return own_object(recorder);
}

QJSValue engine::create_spec_tools(QJsonObject arg)
{
    const std::lock_guard locker(m_script_lock);
    auto* tools = new kvr::scr::plot::spec::tools(arg);
    // Taken over before the signal is linked, in the same order as adopt_spectrum. The direct
    // connection hands objects made by the tools to create_jsobject within the emitting call.
    const QJSValue wrapped = own_object(tools);
    connect(tools, &kvr::scr::plot::spec::tools::create_engine_object, this, &engine::create_jsobject,
            Qt::DirectConnection);
    return wrapped;
}

} // namespace kvr::scr
