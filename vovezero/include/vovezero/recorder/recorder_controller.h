#pragma once

// The live measurement and recording controller, reached by the UI as
// `projectSession.recorder`. It borrows the open project, owns a driver loader
// over "<program folder>/hw", the one open acquisition device and, while they
// run, one point recorder and one point script engine, and publishes the
// connection, the device and channel lists, the live values, the route and
// the record state through the properties below.
//
// Sources by concern: recorder_controller.cpp (object, project, device list,
// status convention), _connection (opening, watchdog, reconnection, channel
// list), _connection_notes (what the window and the application log are told
// of an attempt and its failures), _registry (supported models, driver
// states, stream addresses, device identifiers, taking a device's channels),
// _live (live values, oscilloscope, live spectrum), _route, _point (channel
// choice, point settings), _recording (starting and stopping a record),
// _record_end (stored, failed and dropped records), _record_storage (clock
// and storage rule), _diagnostic and _preferences.
//
// Status and errors: setError(text) sets `errorMessage` and `status`,
// setStatus(text) only `status`; both emit stateChanged(). An operation that
// refuses calls setError() and answers false or an empty result, unless it is
// documented to refuse silently.
//
// Threads. Every operation, timer, posted step and the device state callback
// run in the GUI thread. Two callbacks of the open device run in the driver's
// data thread while block distribution holds the device's input lock: the
// data callback (last-data time, then the sample rings under m_mutex) and the
// discontinuity callback (an atomic flag). Lock order: the device input lock,
// then m_mutex; the GUI thread never waits for a device input lock while it
// holds m_mutex. Releasing the device raises the generation first, so every
// callback and posted step made before does nothing afterwards. The mnemonic
// metrics of a live tick are computed on the controller's own pool from
// copies of the rings (MnemonicJob below), and so are its oscilloscope frames
// (LiveFrameJob: the rings' copy, the cut, the summaries the channel maps
// show and the spans the views asked); the tick emits liveChanged when both
// are in. A read of mnemonicValues before then waits for the metrics; a read
// or change of the channels, the frames or the oscilloscope state waits for
// the frames. A later tick, a disconnection or a released device drops what
// is still under way.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AddressProbe;
class DiagnosticRunner;
class LiveFrameJob;
class ProjectEditor;
class ProjectHost;
class QJSValue;
class QStandardItem;
class QThreadPool;
class QTimer;

namespace kvr {
class analog_data;
}
namespace kvr::hw {
class adc;
class analog_input;
class hw;
} // namespace kvr::hw

namespace kvrd::data {
class project;
}
namespace kvrd::data::mainModel {
class main_model_item;
}
namespace kvrd::data::pointModels {
class points_item;
}
namespace kvrd::data::recordModels {
class records_item;
}
namespace kvrd::data::signalModels {
class devices_item;
class devices_signals_item;
} // namespace kvrd::data::signalModels
namespace kvrd::engine {
class daemon_engine;
class daemon_recorder;
} // namespace kvrd::engine
namespace kvrd::hardware {
class hardware_device;
}

class RecorderController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY stateChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY stateChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY stateChanged)
    Q_PROPERTY(bool stopping READ stopping NOTIFY stateChanged)
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY connectionChanged)
    Q_PROPERTY(QString connectionDeviceUuid READ connectionDeviceUuid NOTIFY connectionChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY connectionChanged)
    Q_PROPERTY(QString recordWarning READ recordWarning NOTIFY stateChanged)
    Q_PROPERTY(bool diagnosticRunning READ diagnosticRunning NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString selectedDeviceUuid READ selectedDeviceUuid NOTIFY routeChanged)
    Q_PROPERTY(QString measurementDeviceUuid READ measurementDeviceUuid NOTIFY routeChanged)
    Q_PROPERTY(QString streamAddress READ streamAddress WRITE setStreamAddress NOTIFY streamAddressChanged)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY routeChanged)
    Q_PROPERTY(QVariantList routePoints READ routePoints NOTIFY routeChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY routeChanged)
    Q_PROPERTY(QVariantMap currentPoint READ currentPoint NOTIFY routeChanged)
    Q_PROPERTY(QVariantList liveChannels READ liveChannels NOTIFY liveChanged)
    Q_PROPERTY(QVariantMap mnemonicValues READ mnemonicValues NOTIFY liveChanged)
    Q_PROPERTY(QVariantMap liveSpectra READ liveSpectra NOTIFY liveSpectrumChanged)
    Q_PROPERTY(QVariantMap mnemonicMetricNames READ mnemonicMetricNames CONSTANT)
    Q_PROPERTY(QVariantList availableChannels READ availableChannels NOTIFY channelsChanged)
    Q_PROPERTY(int selectedChannelCount READ selectedChannelCount NOTIFY channelsChanged)
    Q_PROPERTY(bool receiving READ receiving NOTIFY liveChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY stateChanged)
    Q_PROPERTY(int durationSeconds READ durationSeconds NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap diagnosticResults READ diagnosticResults NOTIFY diagnosticChanged)
    Q_PROPERTY(QString recordPath READ recordPath NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap measurementPreferences READ measurementPreferences NOTIFY preferencesChanged)
    Q_PROPERTY(QString preferencesError READ preferencesError NOTIFY preferencesChanged)
    Q_PROPERTY(QVariantMap lastRecord READ lastRecord NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap oscilloscopeOptions READ oscilloscopeOptions NOTIFY oscilloscopeOptionsChanged)
    Q_PROPERTY(QString oscilloscopeStatus READ oscilloscopeStatus NOTIFY liveChanged)
    // What the latest connection changed in the project's device (channels
    // taken from the driver, its rate, opaque colours); empty when nothing.
    Q_PROPERTY(QString deviceChangeNotice READ deviceChangeNotice NOTIFY stateChanged)
    // While a connection is attempted or has failed: which device at which
    // address, what was tried and why it failed, and when the next try is;
    // empty otherwise.
    Q_PROPERTY(QString connectionDetail READ connectionDetail NOTIFY connectionChanged)
    // The same attempt or failure in short, without the device: the cause a
    // check of the address found, else what was tried, else the failure and
    // when the next try is; empty while no connection is attempted or failed.
    Q_PROPERTY(QString connectionReason READ connectionReason NOTIFY connectionChanged)

public:
    // One sample ring per port: the oscilloscope's and the one-second
    // mnemonic ring. Shared with the data thread under m_mutex.
    struct ScopeBuffer
    {
        std::vector<double> samples; // its size is the capacity
        std::size_t write = 0;       // next slot to write
        std::size_t filled = 0;      // valid samples, at most the capacity
        double rate = 0.0;           // rate of the content; 0 for a new ring

        // Appends the channel's current block: a new rate restarts the ring,
        // a larger capacity keeps the content at the front in time order, a
        // smaller one empties the ring; only the block's last `capacity`
        // samples are copied.
        void append(const kvr::analog_data& channel, std::size_t capacity);
        void append(const double* block, std::size_t count, double blockRate, std::size_t capacity);
        // The valid samples, oldest first.
        std::vector<double> snapshot() const;
        // The same into `out`, which ends with exactly the valid samples; an
        // `out` already that long is only written, never reallocated.
        void snapshotInto(std::vector<double>& out) const;
    };
    // The one-second ring of a port with a chosen mnemonic metric.
    struct MnemonicBuffer
    {
        ScopeBuffer buffer;      // capacity: one second of samples
        qint64 lastUpdateMs = 0; // monotonic time of the latest append
    };

    // The mnemonic metrics of one live tick, computed off the GUI thread: one
    // pool task per port over the copy of its full one-second ring. The GUI
    // thread fills `ports` and calls start(), then only cancel() and wait();
    // each task writes its own entry of `results`.
    struct MnemonicJob
    {
        struct Port
        {
            int port = -1;
            QVariant unit;
            QStringList metrics;
            double rate = 0.0;
            std::vector<double> samples; // the ring, oldest first
        };
        using Finished = std::function<void(const std::weak_ptr<MnemonicJob>& job)>;

        // Starts one task per port on `pool`; the task that ends last calls
        // `finished` on its own thread, once every result is in.
        static std::shared_ptr<MnemonicJob> start(QThreadPool* pool, std::vector<Port> ports,
                                                  Finished finished);
        // Tasks that have not begun skip their port; the job still finishes.
        void cancel() { cancelled.store(true, std::memory_order_relaxed); }
        // Waits for every task; the values by port number as a tick publishes them.
        QVariantMap wait();

        std::vector<Port> ports;
        std::vector<QVariantMap> results; // by index of `ports`; empty when left out
        Finished finished;
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::condition_variable allDone;
        std::size_t remaining = 0; // tasks still running, under `mutex`
    };

    // The window of one port as the live tick cut it, with what the tick and
    // the views read of it; made on the pool (on the GUI thread for rings of
    // at most inlineFrameSamples in all), then read on the GUI thread only.
    struct ScopeFrame
    {
        std::vector<double> samples; // in time order
        double rate = 0.0;
        // The non-finite samples and the extremes of the finite ones; for two
        // or more samples, all finite, the reduced waveform and the RMS.
        int invalid = 0;
        double minimum = 0.0;
        double maximum = 0.0;
        QVariantList waveform;
        double rms = 0.0;
        // The statistics of the spans asked of this frame, latest last; a span
        // measured ahead with the frame is not `asked` until a view asks it.
        struct Span
        {
            double from = 0.0;
            double to = 0.0;
            QVariantMap values;
            bool asked = false;
        };
        std::vector<Span> spans;
    };

    // One port of the live spectrum. The analyser (a kvr::math::fftw::ausp)
    // is owned here, not by its input, and is made, read and deleted only
    // under the device input lock; `ready` is written by its finished signal
    // in the data thread, so the channel sits in a node-based map.
    struct SpectrumChannel
    {
        std::unique_ptr<QObject> analyser;
        double rate = 0.0;
        bool ready = false;
    };

    // One point of the route, by the tree it was built from.
    struct RouteEntry
    {
        QString pointUuid;  // without braces
        QString nodeUuid;   // tree node of the point
        QString objectUuid; // enclosing object, empty when none
        QString label;      // as built; shown when the node is gone
        QString path;
        bool recorded = false;
        // The node the entry was built from, whose name and path show now.
        QPersistentModelIndex node;
    };

    // Texts and limits shared by the sources and the tests.
    static constexpr int connectTimeoutMs = 29999;
    static constexpr int connectTimeoutSeconds = 30;
    static constexpr int staleAfterMs = 3000;
    static constexpr int retryDelayMs = 3000;
    static constexpr int liveIntervalMs = 300;
    static constexpr int clockIntervalMs = 200;
    static constexpr int connectionIntervalMs = 250;
    // Rings of at most this many samples in all are cut on the GUI thread.
    static constexpr std::size_t inlineFrameSamples = 65536;
    static inline const QString defaultStreamAddress = QStringLiteral("127.0.0.1:7000::0");
    static inline const QString supportedModelsResource =
        QStringLiteral(":/qt/qml/Kvrd/Vovezero/config/hardware-drivers.txt");

    // The session that owns the controller, as its host, and the diagnostic
    // runner, which outlives it; `parent` owns the controller.
    RecorderController(ProjectHost* session, DiagnosticRunner* runner, QObject* parent);
    // The project editor, which the session creates after the controller.
    void setEditor(ProjectEditor* editor) { m_editor = editor; }
    ~RecorderController() override;

    // Borrowed; the same pointer again only refreshes, null detaches.
    void setProject(kvrd::data::project* project);
    kvrd::data::project* project() const { return m_project; }

    bool connected() const { return m_connected; }
    bool connecting() const { return m_connecting; }
    bool recording() const { return m_recording; }
    bool stopping() const { return m_stopping; }
    QString connectionState() const;
    QString connectionDeviceUuid() const { return m_connectionDeviceUuid; }
    QString connectionStatus() const;
    QString recordWarning() const { return m_recordWarning; }
    bool diagnosticRunning() const { return m_diagnosticRunning; }
    bool busy() const;
    QString status() const { return m_status; }
    QString errorMessage() const { return m_errorMessage; }
    QString selectedDeviceUuid() const { return m_selectedDeviceUuid; }
    QString measurementDeviceUuid() const;
    QString streamAddress() const { return m_streamAddress; }
    QVariantList devices() const { return m_devices; }
    QVariantList routePoints() const { return m_routePoints; }
    int currentIndex() const { return m_currentIndex; }
    QVariantMap currentPoint() const;
    // The latest tick's channels; while its frames are made, the call waits for
    // them. A tick that waits for the frames of the one before has none yet:
    // the call answers that one's.
    QVariantList liveChannels() const;
    // The latest tick's values; while their job runs, the call waits for it.
    QVariantMap mnemonicValues() const;
    QVariantMap liveSpectra() const { return m_liveSpectra; }
    // The live metric keys with their display names; fixed at build time.
    static QVariantMap mnemonicMetricNames();
    QVariantList availableChannels() const { return m_availableChannels; }
    int selectedChannelCount() const;
    // Data arrived within the last 3 s while connected.
    bool receiving() const;
    double progress() const { return m_progress; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    int durationSeconds() const { return m_durationSeconds; }
    QVariantMap diagnosticResults() const { return m_diagnosticResults; }
    QString recordPath() const { return m_recordPath; }
    QVariantMap measurementPreferences() const { return m_measurementPreferences; }
    QString preferencesError() const { return m_preferencesError; }
    QVariantMap lastRecord() const { return m_lastRecord; }
    QVariantMap oscilloscopeOptions() const;
    QString oscilloscopeStatus() const;
    QString deviceChangeNotice() const;
    QString connectionDetail() const;
    QString connectionReason() const;

    // A device object is held (from the start of a connection attempt until
    // the device is released).
    bool hasDevice() const { return m_device != nullptr || m_testDeviceOpen; }

    // Supported models: the lines of the resource, read once per process.
    QStringList supportedDeviceModels() const;
    // Supported models with a loaded driver (own loader or the project's host),
    // sorted without regard to case.
    QStringList availableDeviceModels() const;
    // The model list of a text: lines trimmed (CR LF accepted), empty lines
    // skipped, a repeated model kept at its first place.
    static QStringList parseDeviceModels(const QByteArray& text);

    // Takes the selected device's driver rate and inputs into the project.
    void importDeviceChannels();

    // Rebuilds the device, channel and route lists from the project.
    Q_INVOKABLE void refresh();
    // Sets the session's unsaved-changes flag and announces the change.
    void markProjectChanged();

    Q_INVOKABLE void setMnemonicMetrics(const QVariantMap& metricsByPort);
    Q_INVOKABLE QVariantMap deviceDriverStatus(const QString& model) const;
    Q_INVOKABLE QString deviceConfigurationError(const QString& model, const QString& identifier) const;
    Q_INVOKABLE void setMeasurementPreference(const QString& key, const QVariant& value);
    Q_INVOKABLE bool startConfiguredRecord();
    Q_INVOKABLE bool setOscilloscopeOption(const QString& key, const QVariant& value);
    Q_INVOKABLE double expandOscilloscopeWindow(double requestedSeconds);
    Q_INVOKABLE void setLiveSpectrumChannels(const QString& deviceUuid, const QList<int>& ports);
    Q_INVOKABLE QVariantMap oscilloscopeMeasurements(int port, double minimumTime, double maximumTime);
    Q_INVOKABLE QVariant oscilloscopeValue(int port, double time) const;
    Q_INVOKABLE bool savePointSettings(int seconds, const QVariantMap& tacho);
    Q_INVOKABLE bool setDeviceIdentifier(const QString& uuid, const QString& identifier);
    Q_INVOKABLE QVariantList pointRecords(int limit = 250) const;
    Q_INVOKABLE QVariantList routeChoices(const QString& mode, const QString& deviceUuid) const;
    Q_INVOKABLE bool configureRoute(const QString& mode, const QString& deviceUuid, const QString& choiceKey);
    Q_INVOKABLE bool setCurrentIndex(int index);
    Q_INVOKABLE bool previousPoint();
    Q_INVOKABLE bool nextPoint();
    Q_INVOKABLE bool connectDevice(const QString& deviceUuid);
    Q_INVOKABLE bool connectPointDevice(const QString& deviceUuid);
    Q_INVOKABLE void releasePointDevice();
    Q_INVOKABLE bool disconnectDevice();
    Q_INVOKABLE bool setChannelSelected(int index, bool selected);
    Q_INVOKABLE void selectAllChannels(bool selected);
    Q_INVOKABLE QString addStreamDevice(const QString& identifier);
    Q_INVOKABLE bool createRecordingPoint(const QString& name);
    Q_INVOKABLE bool startRecord(const QString& durationMode, int customSeconds, const QString& comment,
                                 bool runDiagnostic);
    Q_INVOKABLE void stopRecord();

    // Trimmed; ignored while busy or for an invalid address, silently.
    void setStreamAddress(const QString& address);

    // Test seams. The state that the session, the recovery service and the
    // record operations read, and a hook called with every setProject()
    // argument before it is taken.
    struct State
    {
        bool recording = false;
        bool connected = false;
        bool connecting = false;
        bool diagnosticRunning = false;
        bool deviceOpen = false;
        bool receiving = false;
    };
    void setTestState(const State& state);
    void setTestLive(const QVariantList& channels, bool receiving);
    std::function<void(kvrd::data::project*)> setProjectHook;
    int refreshCount() const { return m_refreshCount; }
    // The open device's driver, null when none.
    kvr::hw::adc* testDriver() const;
    // The pool of the live tick's jobs (frames, metrics, the freeing of frames).
    QThreadPool* testPool() const { return m_metricsPool.get(); }
    // Moves the controller's monotonic clock forward (connect time-out, staleness).
    void advanceTestClock(qint64 ms) { m_clockSkewMs.fetch_add(ms, std::memory_order_relaxed); }
    // The object whose apply() and defaults() create a stream device; the
    // session's project editor when null.
    void setTestEditor(QObject* editor) { m_testEditor = editor; }
    // The ports chosen for a device while no route point is current.
    void setTestPreviewPorts(const QString& deviceUuid, const QSet<int>& ports)
    {
        m_previewPorts.insert(deviceUuid, ports);
    }
    // The project disk and the record file as the record checks see them: by
    // default a fresh QStorageInfo of the folder and a fresh QFileInfo of the
    // file (-1 when it is missing).
    struct DiskSpace
    {
        bool valid = false;
        bool ready = false;
        bool readOnly = true;
        qint64 bytesAvailable = -1;
    };
    std::function<DiskSpace(const QString& folder)> diskSpaceQuery;
    std::function<qint64(const QString& path)> fileSizeQuery;

signals:
    void liveSpectrumChanged();
    void oscilloscopeOptionsChanged();
    void preferencesChanged();
    void connectionChanged();
    void stateChanged();
    void routeChanged();
    void liveChanged();
    void channelsChanged();
    void streamAddressChanged();
    void diagnosticChanged();
    void recordFinished(const QString& pointUuid, const QString& path);

private slots:
    void updateLiveData();
    void updateClock();
    void updateConnection();

private:
    // Object (recorder_controller.cpp).
    void shutdown();
    void setError(const QString& text);
    void setStatus(const QString& text);
    kvrd::data::signalModels::devices_item* deviceByUuid(const QString& text) const;
    bool runnerRunning() const;
    bool exchangeBusy() const;
    // The monotonic clock in milliseconds, with the test skew.
    qint64 monotonicMs() const;
    void appendRecordWarning(const QString& text);

    // Connection (recorder_controller_connection.cpp).
    bool openDevice(const QString& uuid, bool pointMode, bool autoReconnect);
    // Why a mobile device is never connected live.
    static QString mobileDeviceRefusal();
    // The names of the channels added to the project's device that the
    // current point does not record.
    QStringList unrecordedAddedChannels() const;
    // Emits stateChanged when the device change notice reads otherwise than
    // it was last announced.
    void announceDeviceChangeNotice();
    bool failConnection(const QString& text);
    QString checkDeviceChannels(const kvrd::data::signalModels::devices_item* item) const;
    void connectDeviceCallbacks();
    void updateHardwareState(int state);
    void comeUp();
    void configureDriverInputs();
    void scheduleConnectionCleanup(const QString& message);
    void cleanupStep(quint64 generation, const QString& message);
    void retryStep(quint64 generation);
    void clearHardware();
    void updateChannels();
    QVariantMap channelMap(int index, const kvrd::data::signalModels::devices_signals_item* channel,
                           bool selected);
    bool driverReconnects() const;
    qint64 connectElapsedMs() const;
    void dropLiveBuffers();

    // What the user is told of a connection (recorder_controller_connection_notes.cpp).
    // A new attempt of the user's (not a retry) starts a new episode: its
    // failures are told again.
    void startConnectionEpisode();
    // One line in the application log and the status line per failure of
    // an episode, not per retry; `final`: no further attempt follows.
    void noteConnectionFailure(const QString& text, bool final);
    // The watchdog's part: the driver's account of a stream device that does
    // not come up, the address check that says why, and its failure line.
    void followConnectionAttempt();
    void dropConnectionNotes();
    QString deviceIdentity(const kvrd::data::signalModels::devices_item& item) const;
    // The device of the connection being attempted or that failed, or null.
    const kvrd::data::signalModels::devices_item* attemptedDevice() const;
    QString attemptText(const kvrd::data::signalModels::devices_item& item) const;
    QString addressCause(const kvrd::data::signalModels::devices_item& item) const;
    QString nextTryText(const kvrd::data::signalModels::devices_item& item) const;
    // The stream driver's own status text ("0_zevaziru_info"); empty for others.
    QString streamDriverInfo() const;

    // Live data (recorder_controller_live.cpp, _live_scope.cpp, _live_spectrum.cpp).
    // One channel of the device as the tick found it; its map is made once
    // the tick's frames are in.
    struct LiveRow
    {
        QVariantMap fixed; // the keys that do not depend on the frame
        int port = -1;
        double inputRate = 0.0;
        QVariantMap info; // its entry of availableChannels
    };
    LiveRow liveRow(int index, const kvrd::data::signalModels::devices_signals_item& channel,
                    const kvr::hw::analog_input& input, const QVariantMap& info) const;
    QVariantMap liveChannelMap(const LiveRow& row, bool live) const;
    void feedMnemonicBuffers(const kvr::hw::adc* adc);
    // Publishes the tick's values at once (answers false) or starts their job
    // (answers true).
    bool updateMnemonicValues();
    void finishMnemonicJob(const std::shared_ptr<MnemonicJob>& job);
    // Drops the values and the job of the latest tick; the caller emits liveChanged.
    void dropMnemonicValues();
    void captureOscilloscopeBlock(kvr::hw::adc* adc, qint64 previousDataMs);
    // The tick's frame step: here for rings of at most inlineFrameSamples
    // samples in all, else started on the pool as the tick's frame job (which
    // then also emits the tick's liveChanged).
    void updateOscilloscopeFrames();
    // The frame step of the tick that waited for the previous tick's job,
    // with its rows, over the rings as they are now.
    void startWaitingFrames();
    // Takes in the latest tick's frames, waiting for them, and publishes its
    // channels; nothing when they are in already.
    void takeFrames() const;
    // The state and frames of a job that has ended.
    void installFrames(LiveFrameJob& job) const;
    // The channel maps of the latest tick's rows over the frames in force.
    void publishLiveChannels() const;
    void finishFrameJob(const std::shared_ptr<LiveFrameJob>& job);
    // Drops the frames still under way, their tick's liveChanged and a tick
    // waiting for them.
    void dropFrameJob();
    // Before a change of the live channels outside the tick: drops what the
    // latest tick still makes (its metrics, its frames, a tick waiting for
    // them) and emits its liveChanged now, with the values before it.
    void supersedeLiveTick();
    void clearLiveSpectrum();
    void updateLiveSpectrum();

    // Route (recorder_controller_route.cpp).
    void rebuildRoutePoints();
    // Why no route is formed for a mobile device.
    static QString mobileRouteRefusal();
    // The map of one route entry for the UI; empty when its point is gone.
    QVariantMap pointMap(const RouteEntry& entry, int index) const;
    // The tree node of an entry: the one it was built from while the model
    // keeps it, else null.
    kvrd::data::mainModel::main_model_item* entryNode(const RouteEntry& entry) const;
    // Entries whose node the model no longer holds as such (a reset tree)
    // find it again: the first node of their UUID under their object.
    void relinkRouteNodes();
    void clearRoute();
    void rememberRoute();
    void restoreRoute();
    kvrd::data::mainModel::main_model_item* nodeByUuid(const QString& text) const;
    kvrd::data::pointModels::points_item* pointByUuid(const QString& text) const;
    static kvrd::data::mainModel::main_model_item* findNode(QStandardItem* item, const QUuid& uuid);
    static QString nodePath(kvrd::data::mainModel::main_model_item* node);

    // Point (recorder_controller_point.cpp).
    QSet<int> selectedChannelIndexes() const;
    void storeChannelSelection(const QSet<int>& indexes);

    // Recording (recorder_controller_recording.cpp).
    void finishRecord(kvrd::data::pointModels::points_item* point,
                      kvrd::data::recordModels::records_item* record);
    void failRecord(const QString& message);
    bool checkRecordStorage(int seconds, int channels, QString* error) const;
    void clearRecordingObjects();
    // Refusals of startRecord before anything changes; empty when it may go on.
    QString recordStartRefusal(kvrd::data::pointModels::points_item** point) const;
    QString recordChannelRefusal(const kvrd::data::pointModels::points_item* point) const;
    QString recordDataRefusal() const;
    // Cuts the recorder's and the engine's connections and deletes both later.
    void releaseRecordingObjects(bool takeResults);
    void noteLinkLossAtEnd();
    DiskSpace projectDiskSpace() const;
    qint64 recordFileSize(const QString& path) const;
    // The record stopwatch in milliseconds, with the test clock's skew since the start.
    qint64 recordElapsedMs() const;

    // Diagnostic (recorder_controller_diagnostic.cpp).
    bool prepareDiagnostic(kvrd::data::pointModels::points_item* point, QString* scriptText,
                           QString* error) const;
    bool startDiagnostic(kvrd::data::pointModels::points_item* point, const QString& scriptText);
    void takeDiagnosticResults();
    void diagnosticProgress(double value);
    void diagnosticError(const QJSValue& error);
    void diagnosticStopped();

    // Preferences (recorder_controller_preferences.cpp).
    void loadMeasurementPreferences();
    void saveMeasurementPreferences();

    // Links and owned objects.
    ProjectHost* m_session;
    DiagnosticRunner* m_runner;
    ProjectEditor* m_editor = nullptr;
    kvrd::data::project* m_project = nullptr;
    kvrd::hardware::hardware_device* m_device = nullptr;
    std::unique_ptr<kvr::hw::hw> m_loader;
    QPointer<kvrd::engine::daemon_recorder> m_pointRecorder;
    QPointer<kvrd::engine::daemon_engine> m_diagnosticEngine;

    // Timers, children of the controller, repeating, created stopped.
    QTimer* m_liveTimer = nullptr;
    QTimer* m_clockTimer = nullptr;
    QTimer* m_connectionTimer = nullptr;

    // Connection state.
    bool m_connected = false;
    bool m_connecting = false;
    bool m_reconnecting = false;
    bool m_pointMode = false;
    QString m_connectionDeviceUuid;
    QString m_connectionError;
    qint64 m_connectStartMs = -1; // -1: the connect stopwatch is not running
    // The episode of the user's latest attempt: its start, whether the device
    // came up in it, and the failure line told last.
    qint64 m_episodeStartMs = -1;
    bool m_linkWasUp = false;
    QString m_toldFailure;
    qint64 m_retryAtMs = -1; // the posted retry step's time; -1 when none
    // The stream driver's latest failure of this device object, and what the
    // address check found.
    QString m_streamFailure;
    AddressProbe* m_addressProbe = nullptr;
    qint64 m_probeAtMs = -1;
    bool m_probeAnswered = false;
    bool m_probeReachable = false;
    QString m_probeReason;
    std::atomic<quint64> m_generation{0};
    std::atomic<qint64> m_lastDataMs{0};
    std::atomic<bool> m_discontinuity{false};
    std::atomic<qint64> m_clockSkewMs{0};
    QVariantList m_availableChannels;

    // Record and diagnostic state.
    bool m_stopping = false;
    bool m_recording = false;
    QString m_recordWarning;
    QString m_recordPath;
    double m_progress = 0.0;
    int m_elapsedSeconds = 0;
    int m_durationSeconds = 0;
    QVariantMap m_lastRecord;
    QHash<QString, QString> m_recordWarnings;
    QElapsedTimer m_recordClock;
    qint64 m_recordSkewMs = 0; // the test clock's skew when the record started
    bool m_scriptStop = false;
    bool m_recorderStarting = false; // the recorder's start call runs
    int m_lastCheckedSecond = -1;
    bool m_diagnosticRunning = false;
    QVariantMap m_diagnosticResults;

    // Route, channel choice and preferences.
    QString m_selectedDeviceUuid;
    QList<RouteEntry> m_route;
    QVariantList m_routePoints;
    int m_currentIndex = -1;
    bool m_restoringRoute = false;
    QHash<QString, QSet<int>> m_previewPorts;
    QVariantMap m_measurementPreferences;
    QString m_preferencesError;
    QString m_streamAddress = defaultStreamAddress;

    // Live data. The channels, frames and oscilloscope state are taken in
    // from the tick's frame job by const reads as well (takeFrames).
    mutable QVariantList m_liveChannels;
    mutable QVariantMap m_mnemonicValues;
    // The latest tick's job until its values are taken (by its end or a read).
    mutable std::shared_ptr<MnemonicJob> m_mnemonicJob;
    // The job whose end emits its tick's liveChanged.
    std::shared_ptr<MnemonicJob> m_liveSignalJob;
    std::unique_ptr<QThreadPool> m_metricsPool;
    QHash<int, QStringList> m_mnemonicMetrics;
    struct ScopeOptions
    {
        double windowSeconds = 1.0;
        bool trigger = false;
        int triggerPort = 0;
        double threshold = 0.0;
        bool rising = true;
        double prehistory = 10.0;
    };
    ScopeOptions m_scopeOptions;
    std::map<int, ScopeBuffer> m_scopeBuffers;
    std::map<int, MnemonicBuffer> m_mnemonicBuffers;
    mutable std::map<int, ScopeFrame> m_scopeFrames;
    // The latest tick's frame job until it is taken in, with the tick's
    // channel rows, its receiving flag and whether its trigger was on.
    mutable std::shared_ptr<LiveFrameJob> m_frameJob;
    mutable std::vector<LiveRow> m_liveRows;
    mutable bool m_liveRowsReceiving = false;
    mutable bool m_frameTrigger = false;
    // The frame job whose end emits its tick's liveChanged (with m_liveSignalJob).
    std::shared_ptr<LiveFrameJob> m_frameSignalJob;
    // A tick came while that job was under way: its rows and receiving flag,
    // whose frames are made when the job ends.
    bool m_tickWaiting = false;
    std::vector<LiveRow> m_waitingRows;
    bool m_waitingRowsReceiving = false;
    QString m_captureError;
    QString m_oscilloscopeError;
    mutable QString m_oscilloscopeState;
    QVariantMap m_liveSpectra;
    QString m_spectrumDeviceUuid;
    QList<int> m_spectrumPorts;
    std::map<int, SpectrumChannel> m_spectrumChannels;
    // Guards the scope and mnemonic rings, the capture state and the options
    // that the data thread reads.
    mutable std::mutex m_mutex;

    // UI texts.
    QString m_status;
    QString m_errorMessage;
    // What the latest connection changed in the project's device besides
    // its channels, one sentence each.
    QStringList m_deviceChanges;
    // The channels that the latest connection added to the project's device
    // (its UUID and label); the notice names those the current point does
    // not record.
    struct AddedChannel
    {
        int port = -1;
        QString name;
    };
    QUuid m_addedChannelsDevice;
    QString m_addedChannelsLabel;
    QList<AddedChannel> m_addedChannels;
    // The notice as last announced: a route change (another current point,
    // channels ticked) that changes it announces it again.
    QString m_announcedDeviceChangeNotice;
    QVariantList m_devices;

    // Test seams.
    bool m_testDeviceOpen = false;
    std::optional<bool> m_testReceiving;
    QPointer<QObject> m_testEditor;
    int m_refreshCount = 0;
};
