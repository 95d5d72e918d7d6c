#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class TrellisModulesNotifier;

// The module settings of a cluster driver as outside programs see them,
// reached by an interface cast of the driver object. Every operation runs in
// the driver's owner thread; the three that change the saved settings refuse
// any other thread. Changes answer {"accepted": true, "operationId"} or
// {"accepted": false, "error": {"code", "message"}}; the operation's end comes
// through the notifier and moduleOperation().
class TrellisModulesInterface
{
public:
    virtual ~TrellisModulesInterface() = default;

    // The runtime's last snapshot with the saved settings of every member.
    virtual QJsonObject modulesSnapshot() const = 0;
    // The field descriptors of one member (empty for an unknown member).
    virtual QJsonArray moduleDescriptors(const QString& memberId) const = 0;
    // Merges a patch of "dac", "tremo" and "dacResumePolicy" into the member's
    // saved settings and, while acquiring, applies it.
    virtual QJsonObject configureModules(const QString& memberId, const QJsonObject& patch) = 0;
    // Drops the listed "section.name" overrides, or both sections for none.
    virtual QJsonObject clearModuleOverrides(const QString& memberId, const QList<QString>& fields) = 0;
    // The whole settings document, or {"error"} while the saved one is unreadable.
    virtual QJsonObject exportModuleSettings() const = 0;
    virtual QJsonObject importModuleSettings(const QJsonObject& document) = 0;
    // The operation's record, or state "unknown" with "OPERATION_NOT_FOUND".
    virtual QJsonObject moduleOperation(const QString& operationId) const = 0;
    virtual TrellisModulesNotifier* modulesNotifier() const = 0;
};

#define TrellisModulesInterface_iid "kavrel.trellis.modules/1.0"
Q_DECLARE_INTERFACE(TrellisModulesInterface, TrellisModulesInterface_iid)
