#pragma once

#include "trellis_modules_interface.h"
#include "trellis_runtime.h"

#include <kvr_hw/adc.h>

#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

class TrellisModulesNotifier;

// The driver of one cluster of ADC units: what Trellis::create_adc returns.
//
// Identity. type() is "Trellis"; logicalId() is the driver base's device UUID
// without braces, in lower case: it is saved with the device element and binds
// saved module settings to this driver from one program run to the next.
//
// Device id. start(id, rate) takes a comma-separated list of unit selectors:
// serial numbers (0..65535), ranges of serials "N-M" (1..65535 at both ends,
// descending when N > M) and IPv4 addresses. parseSelectors() turns it into
// normalised selectors: serials in decimal without leading zeros, addresses in
// dotted decimal. At most maxSelectors after range expansion, no two equal; the
// first one names the master unit. An address component with a leading zero
// or a "0x" prefix is refused: Qt would read it as octal or hexadecimal and
// reach another host than the one written.
//
// Threads. The object lives in its owner thread, which takes every framework
// request, the modules interface and the topologies. start() runs the object's
// own thread (the device thread, highest priority): run() keeps the cluster
// runtime on its stack and a buffer thread for the run's sample path.
// Commands reach the runtime as queued signals; its results come back as
// queued calls that are dropped once the run's generation is over or while
// stop() waits. stop() blocks the owner thread until the device thread ends,
// so nothing in the device or buffer thread waits for the owner thread.
//
// Inputs. The device has none until the first accepted topology; a topology
// with the same port names and tacho flags keeps the inputs and their user
// settings, any other layout rebuilds all of them in one reset bracket with
// the project's channel configuration applied by port.
//
// Module settings. The desired register values of every member are kept in a
// settings document bound to logicalId(), saved as the element
// "trellisModules" of the device element. Saved settings that cannot be read
// are kept unchanged for the next save and block start() and
// configureModules() until an import replaces them.
class Trellis_device : public kvr::hw::adc, public TrellisModulesInterface
{
    Q_OBJECT
    Q_INTERFACES(TrellisModulesInterface)

public:
    static constexpr int maxSelectors = 32;
    // The most ports of a topology: 32 units of 17 ports.
    static constexpr int maxPorts = 544;
    static constexpr int maxMembers = 32;
    static constexpr int maxOperations = 128;
    static constexpr qsizetype maxDocumentBytes = 1048576;

    explicit Trellis_device(QObject* parent = nullptr);
    ~Trellis_device() override;

    QString logicalId() const;
    // The cluster status text that the settings show.
    QString statusText() const { return m_statusText; }
    // The member chosen for the settings view (empty: none).
    QString selectedMember() const { return selectedMemberId; }
    bool selectedMemberIsMaster() const { return selectedIsMaster; }
    // The network status text of a member (empty: none).
    QString networkMessage(const QString& memberId) const { return networkMessages.value(memberId); }
    QString pendingNetworkOperation() const { return pendingNetworkOperationId; }
    // Why the saved module settings could not be read (empty: readable).
    QString savedSettingsError() const { return settingsError; }
    QList<QString> selectorList() const { return selectors; }

    // True when id is valid; selectors then holds at least one entry. On
    // false its content is undefined.
    static bool parseSelectors(const QString& id, QList<QString>& selectors);

    bool is_support_dac() const override;
    kvr::hw::analog_input* create_ai(int index) override;

    // Sends every port's mode to the cluster; a tacho port never couples.
    void restorePortModes();
    // Takes a topology that the runtime published ({"rate", "ports"}); empty
    // ones and those above maxPorts are ignored and never acknowledged.
    void acceptTopology(const QJsonObject& topology, quint64 revision);
    // A network change verified the member at index with a new selector.
    void acceptVerifiedSelector(int index, const QString& selector, const QString& memberId);

    // The modules interface.
    QJsonObject modulesSnapshot() const override;
    QJsonArray moduleDescriptors(const QString& memberId) const override;
    QJsonObject configureModules(const QString& memberId, const QJsonObject& patch) override;
    QJsonObject clearModuleOverrides(const QString& memberId, const QList<QString>& fields) override;
    QJsonObject exportModuleSettings() const override;
    QJsonObject importModuleSettings(const QJsonObject& document) override;
    QJsonObject moduleOperation(const QString& operationId) const override;
    TrellisModulesNotifier* modulesNotifier() const override;

    // Used by the settings tree and its edits.
    // The snapshot member with its saved settings as "desired"; empty when unknown.
    QJsonObject member(const QString& memberId) const;
    // The member's entry of the settings document; empty when there is none.
    QJsonObject desiredMember(const QString& memberId) const;
    void putDesiredMember(const QJsonObject& entry);
    QJsonObject emptyDocument() const;
    QJsonObject rejected(const QString& code, const QString& message) const;
    // Registers a pending operation of the member, superseding its earlier
    // pending ones, and returns the accepted reply.
    QJsonObject acceptedOperation(const QString& memberId);
    // Records a finished operation and reports it.
    void finishOperation(const QJsonObject& result);
    void acceptSnapshot(const QJsonObject& snapshot);
    bool validateDocument(const QJsonObject& document, QString* error) const;
    // Registers a network change of the member and hands it to the runtime;
    // the change is in flight until its result arrives or the device stops.
    QString applyNetworkChange(const QString& memberId, const QJsonObject& values,
                               const QJsonObject& baseline);
    // Tells the settings observers that the state changed.
    void notifySettings();

    // The driver base's slots. rate is not used: the rate comes from the cluster.
    bool start(QString id, double rate) override;
    bool stop() override;
    void restart() override;
    QString type() const override;

    // --- settings tree and its edits ---
    // The cluster's entries after the base ones; rebuilt from the device
    // state at every request.
    void get_settings(QJsonObject& settings) const override;
    // The tree reduced to the entry keys that the view shows.
    QJsonObject visibleSettings() const;
    // Applies an entry that the view wrote back under its key without the
    // leading order prefix.
    void set_setting_value(const QString& name, const QVariant& value, bool& handled) override;
    // Edits, discards ("zz_discard") or applies ("zz_apply") the member's
    // network draft; false when nothing was done.
    bool editNetwork(const QString& memberId, const QString& field, const QVariant& value);
    // The module field path of a legacy entry name; empty when unknown.
    QString legacyPath(const QString& name) const;
    QString settingsSection() const { return section; }
    bool moduleAdvancedShown() const { return showModuleAdvanced; }
    bool networkAdvancedShown() const { return showNetworkAdvanced; }
    QJsonObject networkDraft(const QString& memberId) const { return networkDrafts.value(memberId); }
    bool hasNetworkDraft(const QString& memberId) const { return networkDrafts.contains(memberId); }
    // --- end settings tree and its edits ---

signals:
    void configureCommand(QString memberId, QJsonObject patch, QString operationId);
    void clearCommand(QString memberId, QList<QString> fields, QString operationId);
    void documentCommand(QJsonObject document);
    void portCommand(int port, bool coupling, bool iepe);
    void shutdownCommand();
    void sampleTopologyReady(quint64 revision, double rate, int channels, double blockSize);
    void sampleBlockSizeChanged(double blockSize);
    void networkCommand(QString memberId, QJsonObject draft, QJsonObject baseline, QString operationId);

protected:
    void run() override;
    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;

private:
    // The benchmark relays a sample path into the base buffer itself.
    friend class Trellis_device_bench;

    bool inOwnerThread() const;
    // Stops the device thread; the destructor calls it without dispatch.
    bool stopAcquisition();
    void refuseStart(const QString& text);
    // True while results of the run with generation g are taken.
    bool current(quint64 g) const { return generation == g && !stopping; }
    // The first snapshot member whose key equals value; -1 when none.
    static qsizetype indexOf(const QJsonArray& members, const QString& memberId);

    TrellisModulesNotifier* notifier;
    QJsonObject snapshot;
    QJsonObject document;
    QJsonObject topology;
    QString selectedMemberId;
    bool selectedIsMaster = false;
    QMap<QString, QJsonObject> networkDrafts;
    QMap<QString, QString> networkMessages;
    QString pendingNetworkOperationId;
    QMap<QString, QJsonObject> operations;
    QList<QString> operationOrder;
    QString settingsError;
    QString m_statusText;
    QList<QDomElement> preservedModuleElements;
    QList<QString> selectors;
    QJsonObject startDocument;
    quint64 generation = 0;
    bool single = true;
    bool snapshotReceived = false;
    bool stopping = false;

    // --- settings tree and its edits ---
    // Fills the comparison cache and follows the view's own edits.
    void initSettingsView();
    // The network entries of a member under the prefix N, or the entries of
    // one module under the member prefix P.
    void addNetworkSection(QJsonObject& settings, const QJsonObject& member, const QString& N) const;
    void addModuleSection(QJsonObject& settings, const QJsonObject& member, const QString& P,
                          const QString& module, bool legacy) const;
    QString section = QStringLiteral("network");
    bool showModuleAdvanced = false;
    bool showNetworkAdvanced = false;
    QJsonObject visibleSettingsCache;
    // --- end settings tree and its edits ---
};
