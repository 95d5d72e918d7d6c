#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

namespace ADC {
class ADC;
}
class Trellis_module_control;

// One batch of samples: whole frames of one value per port, ports in topology
// order. The runtime never touches the vector after emitting it.
using TrellisSampleBatch = std::shared_ptr<std::vector<double>>;
Q_DECLARE_METATYPE(TrellisSampleBatch)

// Drives the ADC units of one cluster: one member per selector, each with a
// capture wrapper and a module control. It connects the members, checks their
// identity and layout as one topology, starts the slaves before the master,
// hands out one batch of samples at a time, keeps the desired module settings
// and answers every module command exactly once.
//
// The runtime lives in the thread that creates it (its timers and the
// wrappers are created there) and talks only through its slots and signals.
class Trellis_runtime : public QObject
{
    Q_OBJECT

public:
    explicit Trellis_runtime(QObject* parent = nullptr);
    ~Trellis_runtime() override;

    // Tests only: multiplies the runtime's fixed delays (the shutdown limit and
    // the network timeouts).
    void _setDelayScale(double scale);

    static constexpr int MaxMembers = 32;
    static constexpr int ShutdownLimitMs = 2000;

public slots:
    void start(QList<QString> selectors, QJsonObject desiredDocument);
    void shutdown();
    void acknowledgeTopology(quint64 revision);
    void acknowledgeSamples();
    void setPortMode(int port, bool coupling, bool iepe);

    void configure(QString memberId, QJsonObject patch, QString operationId);
    void clearOverrides(QString memberId, QList<QString> fields, QString operationId);
    void replaceDesired(QJsonObject document);
    void applyNetwork(QString memberId, QJsonObject draft, QJsonObject baseline, QString operationId);

signals:
    void topologyChanged(QJsonObject topology, quint64 revision);
    void samplesReady(TrellisSampleBatch samples);
    void discontinuity();
    void statusChanged(int status, QString message);
    void stopped();
    void snapshotChanged(QJsonObject snapshot);
    void operationFinished(QJsonObject result);
    void networkSelectorVerified(int index, QString selector, QString memberId);

private:
    // The benchmark builds members without units.
    friend class Trellis_runtime_bench;

    struct Member
    {
        ADC::ADC* adc = nullptr;
        Trellis_module_control* control = nullptr;
        QString selector;
        QString memberId;
        QString lastError;
        QJsonObject moduleState;
        int index = 0;
        bool configReady = false;
        bool modulesInitialized = false;
        bool configReadFailed = false;
        bool startRequested = false;
        bool stopRequested = false;
        bool startWrite202Ok = false;
        bool startWrite203Ok = false;
        bool startWriteFailed = false;
        bool stopWriteOk = false;
        bool stopNotAcknowledged = false;
        bool clearFailed = false;
        quint16 expectedSerial = 0;
        quint16 loggedSerial = 0;
        bool serialKnown = false;
        bool loggedAcquiring = false;
        QMap<quint16, QByteArray> networkRegisters;
    };

    struct Command
    {
        QString memberId;
        QJsonObject patch;
        QList<QString> fields;
        QString operationId;
        bool clear = false;
        bool clearAll = false;
    };

    struct NetworkChange;

    // Members and connection.
    Member* findMember(const QString& memberId) const;
    QString memberRole(const Member* member) const;
    void connectMember(Member* member, bool single);
    void memberConnected(Member* member);
    void registerFinished(Member* member, quint16 tag, int operation, quint16 reg, int status,
                          const QByteArray& data);
    void configReady(Member* member);
    void memberDisconnected(Member* member);

    // Acquisition.
    void acquisitionStarted(Member* member);
    void acquisitionStopped(Member* member);
    void beginStart(Member* member);
    void maybeStart();
    void pauseAcquisition();
    void clearPackets(bool reportLoss);
    void receivePacket(Member* member, const QByteArray& packet);
    void emitAvailable();
    void notifyDataLoss();
    bool validateTopology(QString* error) const;
    QJsonObject currentLayout() const;
    void publishTopology();
    void finishShutdown();

    // Commands, desired settings and snapshot.
    void enqueueCommand(const Command& command);
    void dispatchCommands();
    QJsonObject desiredFor(const Member* member, bool* mismatch = nullptr) const;
    void updateDesired(const QJsonObject& state);
    void rememberPending(const QString& memberId, const QString& operationId);
    void finishPending(Member* member);
    void failedOperation(const QString& memberId, const QString& operationId, const QString& code,
                         const QString& message);
    void simpleResult(const QString& memberId, const QString& operationId, const QString& state);
    void notReady(const QString& memberId, const QString& operationId);
    bool readyForModuleControl(const Member* member) const;
    bool initializeModules();
    void moduleChanged(Member* member, const QJsonObject& state);
    void controlFinished(Member* member, const QJsonObject& result);
    void publishSnapshot();
    QJsonObject memberSnapshot(const Member* member, const QJsonObject& entry, bool queued) const;

    // The network change.
    void advanceNetwork();
    void finishNetwork(const QString& error);
    void networkStepFinished(const QString& operationId, quint16 tag, int status, const QByteArray& data);
    void reconnectNetwork();
    void verifyNetwork(Member* member);
    void networkFailed(const QString& memberId, const QString& operationId, const QString& message);
    static QJsonObject networkValues(const QMap<quint16, QByteArray>& registers);

    // Output.
    void setStatus(int status, const QString& text);
    static QString prefixed(const QString& text);
    void logMemberConnection(Member* member, bool connected);
    void logMemberAcquisition(Member* member, bool started);
    static void logLine(const char* tag, const QString& text);
    void later(void (Trellis_runtime::*step)());
    int scaled(int ms) const;

    QList<Member*> members;
    QJsonObject desired;
    QList<Command> commands;
    QMap<QString, QString> pending;
    QTimer shutdownTimer;
    QTimer emitTimer;
    bool acquiring = false;
    bool samplesAwaitingAck = false;
    bool shuttingDown = false;
    bool shutdownFinished = false;
    bool initializingModules = false;
    bool topologyPublished = false;
    quint64 topologyRevision = 0;
    quint64 acknowledgedRevision = 0;
    bool startBlocked = false;
    bool reinitializeModules = false;
    bool dataLossNotified = false;
    QString topologyError;
    QJsonObject acceptedLayout;
    std::unique_ptr<NetworkChange> network;
    double delayScale = 1.0;
};
