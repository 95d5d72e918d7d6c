#pragma once

#include "io_object.h"
#include "kvr_script_global.h"
#include "log.h"
#include "math.h"
#include "plots.h"
#include "table.h"

#include <QFileInfo>
#include <QHash>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <atomic>
#include <mutex>
#include <vector>

namespace kvr {
class analog_data;
class data_model;
class device;
} // namespace kvr

namespace kvr::hw {
class hw;
class player;
} // namespace kvr::hw

namespace kvr::math::instant {
class value;
} // namespace kvr::math::instant

namespace kvr::scr {

class ceps;
class spec;

// Runs one JavaScript analysis script at a time and is the script's global
// object "kvr". Every evaluate() starts a run in a fresh JavaScript engine;
// whatever the previous run created through "kvr" is deleted first. Objects
// the script creates are owned here, never by the JavaScript garbage
// collector.
//
// Threads. The engine, its JavaScript engine and its sub-objects belong to the
// thread that created the engine (the owner's thread). Data blocks arrive in
// the thread of the delivering device (a driver's buffer thread, the playback
// thread), which holds that device's input lock for the whole block; the data
// callbacks are connected directly and run there. Script code of one engine
// never runs in two threads at once:
//  - Every entry into script code holds the engine's recursive script lock.
//    In the owner's thread these are evaluate(), timer callbacks, import(),
//    the owner's reads and writes of options, results, progress and state,
//    and queued deliveries, timer and deferred-delete events of the engine,
//    of the channels it holds and of the objects it created (a script
//    function connected to a signal that fires in the delivering thread runs
//    queued in the owner's thread, so its delivery takes the lock too).
//  - The delivering thread only tries the lock, with the device's input lock
//    already held. When it gets it, the whole callback runs under it; when it
//    is busy the block is left out entirely: no script call, no clock update.
//  - No thread waits for the script lock while it holds a device input lock.
//    The owner may take a device's input lock while holding the script lock.
//  - Objects a script creates inside a data callback would belong to the
//    delivering thread, where no event loop runs: parentless objects are moved
//    to the engine's thread; drivers and derived channels with a parent are
//    created only in the thread of that parent, recorders (children of the
//    engine) only in the engine's thread (otherwise the factory answers null
//    and writes a "script" error line). A timer started from the
//    delivering thread is started in its own thread.
//  - error_occured is emitted in the owner's thread, under the script lock, so
//    that the owner may read the error value while blocks keep arriving.
//  - The engine detaches from its devices and waits for a block in progress
//    before it is destroyed; the owner still stops its devices before it calls
//    set_file() or deletes the engine.
class KVR_SCRIPT_EXPORT engine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant analog_inputs READ get_analog_inputs NOTIFY analog_inputs_changed)
    Q_PROPERTY(kvr::scr::log* log READ get_log CONSTANT)
    Q_PROPERTY(kvr::scr::io_object* io READ io CONSTANT)
    Q_PROPERTY(kvr::scr::plots* plots READ plots CONSTANT)
    Q_PROPERTY(kvr::scr::table* table READ table CONSTANT)
    Q_PROPERTY(kvr::scr::math* math READ math CONSTANT)
    Q_PROPERTY(QJsonObject options READ get_options NOTIFY options_changed)
    Q_PROPERTY(QJsonObject results READ get_results WRITE set_results NOTIFY results_changed)
    Q_PROPERTY(double acq_time READ acq_time CONSTANT)
    Q_PROPERTY(double progress READ progress WRITE set_progress NOTIFY progress_changed)

public:
    // Qt's alignment flags, for plots and tables.
    enum align
    {
        left = 0x1,
        right = 0x2,
        hcenter = 0x4,
        top = 0x20,
        bottom = 0x40,
        vcenter = 0x80,
        center = 0x84
    };
    Q_ENUM(align)

    explicit engine(QObject* parent = nullptr);
    ~engine() override;

    // Plug-in folder of every engine's driver loader. A relative folder is
    // taken relative to the application's folder while an application object
    // exists, else to the working directory. Set it before creating engines.
    static QString hw_path;
    // Module folders searched by every engine after its own. Set it before
    // scripts run.
    static QList<QString> import_paths;

    // One run; true when the script evaluated without an uncaught error.
    virtual bool evaluate(QString script);
    // Installs "kvr" in the current JavaScript engine.
    virtual void init();
    // Empties the options, deletes the created objects, removes all channels.
    virtual void clear();
    virtual void clear_objects();

    void set_options(const QJsonObject& options);
    QJsonObject get_options() const;
    void clear_options();
    void get_results(QJsonObject& out) const;
    QJsonObject get_results() const;
    double progress() const;
    void set_progress(double value);
    // {"base_indices", "specs", "plots"} of the current run.
    void get_state(QJsonObject& out) const;

    bool is_type(QObject* object, const QString& class_name) const;
    bool is_kvr_analog_data(QObject* object) const;
    bool is_kvr_math_analog_value(QObject* object) const;
    bool is_kvr_scr_spec(QObject* object) const;

    QQmlEngine* qml_engine() const { return m_qml_engine; }
    kvr::hw::hw* hw() const { return m_hw; }
    kvr::scr::io_object* io() const { return m_io; }
    kvr::scr::plots* plots() const { return m_plots; }
    kvr::scr::table* table() const { return m_table; }
    kvr::scr::math* math() const { return m_math; }
    kvr::scr::log* get_log() const { return m_log; }

    // Channels the script works on, in the order they were added.
    template <typename It>
    void set_ad(It first, It last)
    {
        remove_all_ad();
        for (; first != last; ++first)
            add_ad(*first);
    }
    int count_ai() const;
    kvr::analog_data* analog_input(int index) const;
    QVariant get_analog_inputs() const;

    // Opens a recording for playback and works on its channels: all of them
    // when channels is empty, else those of the listed indices in that order.
    // An empty path only drops the current recording. Always true.
    bool set_file(const QString& path, const std::vector<int>& channels = {});
    // The project's device model for kvr.get_device(); engine's thread only.
    void set_project_model(kvr::data_model* model);
    // The longest acquisition time of the created analysis objects, seconds.
    double acq_time() const;

    // The folder against which relative folders that scripts hand to their
    // recorders and relative paths of their files (io) resolve: the project
    // folder. A relative folder is made absolute here; absolute paths from
    // scripts are taken as given. While it is empty relative ones are
    // refused: the process's working directory is never used. Any thread.
    // The folder itself is kept by the io object.
    void set_base_folder(const QString& folder);
    QString base_folder() const;
    // The folder a script named: absolute as given, relative under the base
    // folder; empty when it is relative and no base folder is set.
    QString resolve_folder(const QString& folder) const;

    // Array statistics for scripts; they touch no state of the engine.
    // Elements that are not numbers and indices outside an array read as 0;
    // both ranges are cut to the shorter one.
    Q_INVOKABLE QJsonArray get_faltung(const QJsonArray& x, int start_x, int count_x, const QJsonArray& y,
                                       int start_y, int count_y) const;
    Q_INVOKABLE QJsonArray get_faltung(const QJsonArray& x, const QJsonArray& y) const;
    Q_INVOKABLE double get_correl_factor(const QJsonArray& x, int start_x, int count_x, const QJsonArray& y,
                                         int start_y, int count_y) const;
    Q_INVOKABLE double get_correl_factor(const QJsonArray& x, const QJsonArray& y, int start,
                                         int count) const;
    Q_INVOKABLE double get_correl_factor(const QJsonArray& x, const QJsonArray& y) const;
    Q_INVOKABLE double get_kurt_value(const QJsonArray& data_array) const;
    Q_INVOKABLE double get_var_value(const QJsonArray& data_array) const;

    QFileInfo get_import_file_info(const QString& file_name) const;
    void add_local_import_path(const QString& folder);
    void clear_local_import_paths();

public slots:
    virtual void stop();

    void add_ad(kvr::analog_data* ad);
    void remove_ad(kvr::analog_data* ad);
    void remove_all_ad();
    QJSValue get_analog_input(const QString& name);

    QJSValue create_adc(const QString& type);
    QJSValue get_device(const QString& id, const QString& type = QString());
    // A supervised impact measurement on the project's pressure-test
    // controller; null (and an error line) when the options are refused.
    QJSValue create_q327_measurement(QJSValue options);

    void free(QJSValue object);

    // Analysis factories. Each creates one object over the channel(s) it is
    // given, keeps it among the created objects and answers its script value;
    // on a source that is not a live channel it writes a "script" error line
    // and answers null. A channel named inside a configuration object is
    // found by its identity ("ptr"), never by an address.

    // Window measures over a channel value, with the class defaults.
    QJSValue add_value_sum(QJSValue parent);
    QJSValue add_value_rms(QJSValue parent);
    QJSValue add_value_avg(QJSValue parent);
    QJSValue add_value_var(QJSValue parent);
    QJSValue add_value_freq(QJSValue parent);
    QJSValue add_value_ampl(QJSValue parent);
    QJSValue add_value_peak_to_peak(QJSValue parent);
    QJSValue add_value_kurt(QJSValue parent);
    QJSValue add_delta_phase(QJSValue parent, QJSValue parent1);
    // Window measures configured by {"src": channel, settings...}.
    QJSValue create_instant_sum(QJsonObject config);
    QJSValue create_instant_avg(QJsonObject config);
    QJSValue create_instant_rms(QJsonObject config);
    QJSValue create_instant_var(QJsonObject config);
    QJSValue create_instant_freq(QJsonObject config);
    QJSValue create_instant_ampl(QJsonObject config);
    QJSValue create_instant_peak_to_peak(QJsonObject config);
    QJSValue create_instant_kurt(QJsonObject config);
    QJSValue create_instant_thd(QJsonObject config);
    QJSValue create_instant_max(QJsonObject config);
    QJSValue create_instant_min(QJsonObject config);
    QJSValue create_instant_offset(QJsonObject config);
    QJSValue create_instant_peak(QJsonObject config);
    QJSValue create_instant_crest(QJsonObject config);

    // FFT vovezeros configured by {"src": channel, ...} or {"src0", "src1", ...}.
    QJSValue create_ausp(QJsonObject arg);
    QJSValue create_spen(QJsonObject arg);
    QJSValue create_phase(QJsonObject arg);
    QJSValue create_orsp(QJsonObject arg);
    QJSValue create_psd(QJsonObject arg);
    QJSValue create_coh(QJsonObject arg);
    QJSValue create_corr(QJsonObject arg);
    QJSValue create_afc(QJsonObject arg);
    QJSValue create_pfc(QJsonObject arg);
    QJSValue add_delta_phase_spec(QJSValue parent, QJSValue parent1);
    // Script spectra and the cepstrum, children of their source channel;
    // each is announced by spec_created or ceps_created.
    QJSValue add_ausp(QJSValue parent);
    QJSValue add_spen(QJSValue parent);
    QJSValue add_psd(QJsonObject params);
    QJSValue add_ceps(QJsonObject params);

    // Moving statistics (hidden children of their source, or ordinary ones
    // for the *_data kinds) and derived channels.
    QJSValue create_moving_rms(QJsonObject params);
    QJSValue create_moving_avg(QJsonObject params);
    QJSValue create_moving_median(QJsonObject params);
    QJSValue create_moving_offset(QJsonObject params);
    QJSValue create_moving_freq(QJsonObject params);
    QJSValue create_moving_max(QJsonObject params);
    QJSValue create_moving_min(QJsonObject params);
    QJSValue create_moving_peak_to_peak(QJsonObject params);
    QJSValue create_moving_thresh(QJsonObject params);
    QJSValue create_moving_corr(QJsonObject params);
    QJSValue create_moving_crest(QJsonObject params);
    QJSValue add_rms_data(QJsonObject params);
    QJSValue add_max_data(QJsonObject params);
    QJSValue add_thresh_data(QJsonObject params);
    QJSValue add_filter_iir(QJSValue parent);
    QJSValue add_intg(QJSValue parent);
    QJSValue add_diff(QJSValue parent);

    // Groups raise a script error instead of answering null.
    bool start_instant_group(QJSValue objects, double delay = 0);
    bool start_history_capture_group(QJSValue sources, double duration);
    // A WAV recorder of the channels of {"src": [channel, ...], "prehistory": s}.
    QJSValue create_recorder(QJsonObject params);
    QJSValue create_spec_tools(QJsonObject arg);

    void set_timeout(QJSValue fn, qlonglong timeout);
    void set_timeout(qlonglong timeout, QJSValue fn);
    QJSValue set_timer(qlonglong timeout = 1000, QJSValue fn = QJSValue());
    QJSValue import(const QString& file_name);

signals:
    void analog_inputs_changed();
    void spec_created(kvr::scr::spec* spec);
    void base_index_created(kvr::math::instant::value* value);
    void ceps_created(kvr::scr::ceps* ceps);
    void options_changed();
    void results_changed();
    void log_message(const QString& tag, const QString& message);
    void error_line_number(int line);
    void error_occured(QJSValue error);
    void started();
    void stoped();
    void progress_changed();

protected slots:
    virtual void device_recieved_data(kvr::device* sender);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The lock that keeps script code of this engine in one thread at a time.
    std::recursive_mutex& script_lock() const { return m_script_lock; }

    // Takes an object the script created: owned by the engine, exempt from the
    // garbage collector, moved to the engine's thread when it has no parent,
    // deleted with the next run. Answers its script value (null for null).
    QJSValue own_object(QObject* object);
    // True when a child of parent may be created in the calling thread;
    // otherwise writes a "script" error line naming what was refused.
    bool may_create_child_of(QObject* parent, const QString& what) const;
    // Emits error_occured in the engine's thread under the script lock.
    void report_error(const QJSValue& error);
    // Disconnects every delivering device and waits for a block in progress.
    // A derived engine calls it first in its destructor, before its own
    // members and its part of the object go.
    void detach_devices();
    // Runs the object's queued calls, timer events and deferred deletion under
    // the script lock: script functions connected to its signals run there.
    // Objects of other threads are left alone.
    void watch(QObject* object);

    // The objects the script created through the engine, in creation order.
    QList<QObject*> created_objects() const;

    // The playback driver of set_file(); owned; null without a recording.
    kvr::hw::player* player = nullptr;

private slots:
    void set_results(QJsonObject results);
    void create_jsobject(QObject* object, QJSValue& out);
    void deleting_object();
    void deleting_ad();

private:
    QJSValue wrap(QObject* object) const;
    void connect_device(kvr::device* device);
    void disconnect_device(kvr::device* device);
    bool has_device(kvr::device* device) const;
    bool remove_input(kvr::analog_data* ad);
    void forget_object(QObject* object);
    void destroy_object(QObject* object);
    void watch_device(kvr::device* device);
    void unwatch(QObject* object);
    bool is_watched(QObject* object) const;
    void load_sidecar(const QString& path);
    QJSValue import_kvrlib(const QFileInfo& module, const QString& file_name);
    void start_one_shot(QJSValue fn, qlonglong timeout);

    kvr::analog_data* config_source(const QJsonObject& config, const QString& key) const;
    kvr::analog_data* value_source(const QJSValue& value) const;
    template <typename Measure>
    QJSValue make_instant(const QJsonObject& config, const char* name);
    template <typename Measure>
    QJSValue make_value(const QJSValue& parent, const char* name);
    template <typename Vovezero>
    QJSValue make_sngl(const QJsonObject& config, const char* name);
    template <typename Vovezero>
    QJSValue make_dbl(const QJsonObject& config, const char* name);
    template <typename Statistic>
    QJSValue make_moving(const QJsonObject& params, const char* name, bool hidden);
    template <typename Channel>
    QJSValue make_derived(const QJSValue& parent);
    void throw_error(const QString& text) const;
    kvr::scr::spec* new_spectrum(kvr::analog_data* source, int type, const QString& what) const;
    QJSValue adopt_spectrum(kvr::scr::spec* spectrum);

    QQmlEngine* m_qml_engine = nullptr;
    QList<QObject*> m_analog_inputs;
    // The device of each entry of m_analog_inputs, taken when it was added.
    QList<kvr::device*> m_input_devices;
    QJsonObject m_options;
    QJsonObject m_results;
    QList<QObject*> m_created_objects;
    kvr::scr::log* m_log = nullptr;
    QList<QString> m_local_import_paths;
    kvr::hw::hw* m_hw = nullptr;
    kvr::scr::io_object* m_io = nullptr;
    kvr::scr::plots* m_plots = nullptr;
    kvr::scr::table* m_table = nullptr;
    kvr::scr::math* m_math = nullptr;
    QJSValue m_data_callback;
    double m_progress = 0.0;

    // The JavaScript engine as seen by stop() from any thread.
    std::atomic<QQmlEngine*> m_interruptible{nullptr};
    mutable std::recursive_mutex m_script_lock;
    // Guards the channel and object lists, which a channel or object being
    // deleted in another thread edits. Held only for list operations.
    mutable std::mutex m_list_lock;
    // Objects whose queued calls, timer events and deferred deletions enter
    // script code, with the connection that forgets each when it is destroyed.
    QHash<QObject*, QMetaObject::Connection> m_watched;
};

} // namespace kvr::scr
