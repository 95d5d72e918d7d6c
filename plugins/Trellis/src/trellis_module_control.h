#pragma once

#include "kvr_adc/adc.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

// Keeps the DAC and TREMO module registers of one cluster unit in line with
// the values the user wants. The register table, the codec and the value rules
// it works with are in trellis_module_fields.h.
//
// One control per unit, living in the device thread beside the unit's ADC
// object (borrowed, never owned). Per connection phase (initialize ..
// disconnected) it reads the module presence, the value-type mask and every
// supported field, then applies the desired entry: one register request at a
// time, every write followed by a read-back whose bytes must match. The
// control has no timer: a lost completion is the library's to time out.
//
// Completions arrive through a queued connection bound to the phase's
// generation, so a completion of an ended phase never reaches the control;
// one of the present phase that does not match the request in flight (tag,
// register, direction) is ignored.
//
// Every operation id given to configure or clearOverrides is answered by
// `finished` exactly once: its result, a refusal, "superseded", or
// "CANCELLED" when the phase ends. `changed` carries the member snapshot on
// every publication.
class Trellis_module_control : public QObject
{
    Q_OBJECT

public:
    Trellis_module_control(ADC::ADC* adc, const QString& connectionSelector, QObject* parent = nullptr);

    // Starts a connection phase with the member's desired entry: reads
    // everything, then applies.
    void initialize(const QJsonObject& desired);
    // Ends the phase; a pending operation is answered "CANCELLED".
    void disconnected();

    // Merges a patch into the desired entry and applies it; an empty patch
    // re-reads after a failed phase.
    void configure(const QJsonObject& patch, const QString& operationId);
    // Drops saved overrides (all of them for an empty list); writes nothing.
    void clearOverrides(const QList<QString>& fields, const QString& operationId);

    bool busy() const;
    bool isSettled() const;
    bool isReady() const;
    // The 18-key member snapshot.
    QJsonObject snapshot() const;

    // The field descriptors of one member of the modules snapshot: one per
    // supported, confirmed field in table order, the JSON that the settings
    // tree turns into editor entries and the modules interface hands out.
    static QJsonArray descriptors(const QJsonObject& member);
    // A configure patch against a member snapshot (strict value rules).
    static bool validatePatch(const QJsonObject& patch, const QJsonObject& snapshot, QString* code);
    // The form of a saved desired entry: identity keys and values.
    static bool validateDesired(const QJsonObject& desired, QString* code);

signals:
    void changed(QJsonObject snapshot);
    void finished(QJsonObject result);

private:
    struct Task
    {
        quint16 reg = 0;
        // Field path, or "_dac", "_tremo", "_mask".
        QString path;
        bool write = false;
        // The bytes to write; for a read-back the bytes expected.
        QByteArray payload;
    };

    void sendNext();
    void queueModuleReads();
    void completeRequest(quint16 tag, ADC::ADC::RegisterOperation operation, quint16 reg,
                         ADC::ADC::RegisterOperationStatus status, const QByteArray& data);
    void updateObserved(const QString& path, const QJsonValue& value);
    void failRead(const QString& code, const QString& message);
    void setState(const QString& state, const QString& code, const QString& message);
    void finishOperation(const QString& code, const QString& message);
    void publish();

    bool identityMatches(QString* code) const;
    void beginApply(bool afterReading, bool enableRequested);
    void refreshUnappliedDesired();

    // Helpers of the above.
    quint16 unitSerial() const;
    QString serialText() const;
    // State at the end of a clear, or of an apply (clear = false).
    QString settledState(bool clear) const;
    // Drops what was planned; a write in flight gets its read-back queued again.
    void requeueReadBack();
    void rejectPath(const QString& path, const QString& code, bool& dacBlocked);
    void queueWrite(const QString& path, const QJsonValue& value, bool forced);
    // The short results of the commands.
    void emitRefusal(const QString& operationId, const QString& code, const QString& message);
    void emitSuperseded(bool withError);

    ADC::ADC* adc;
    QMetaObject::Connection registerConnection;
    QString connectionSelector;
    QString memberId;
    QJsonObject desired;
    QJsonObject observed;
    QJsonObject capabilities;
    QJsonObject fieldResults;
    QJsonObject confirmedFields;
    QJsonObject fieldErrors;
    QString applyState;
    QString errorCode;
    QString errorMessage;
    QString operationId;
    quint64 generation = 0;
    quint64 revision = 0;
    quint16 pendingTag = 0;
    quint16 currentRegister = 0;
    QString currentPath;
    bool currentIsWrite = false;
    QByteArray currentPayload;
    QList<Task> queue;
    bool active = false;
    bool initializing = false;
    bool readsQueued = false;
    bool maskRequested = false;
    bool registerFailure = false;
    bool requiresEnable = false;
    bool observedValid = false;
    bool replanRequested = false;
    bool replanEnable = false;
    bool enableConsent = false;
    bool clearPending = false;
    bool partial = false;
};
