#pragma once

// Device states for the settings tree and its edits, filled through the
// device's own paths: a start and stop for the selectors, an import for the
// saved members, and snapshots as the runtime publishes them.
#include "trellis_device.h"

#include <kvr_core/device.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace settingsfix {

inline const QString A0 = QStringLiteral("127.0.0.250");
inline const QString A1 = QStringLiteral("127.0.0.251");
inline const QString A2 = QStringLiteral("127.0.0.252");

// Seven network registers as a unit reports them.
inline QJsonObject network(bool dhcp = false)
{
    return QJsonObject{{"dhcp", dhcp},
                       {"staticIp", "10.0.0.5"},
                       {"staticGateway", "10.0.0.1"},
                       {"staticMask", "255.255.255.0"},
                       {"defaultIp", "192.168.1.100"},
                       {"defaultGateway", "192.168.1.1"},
                       {"defaultMask", "255.255.255.0"}};
}

// A member read on the present connection, with both modules and the DAC
// fields of harmonic mode confirmed.
inline QJsonObject live(const QString& id, const QString& selector, const QString& role = "single")
{
    return QJsonObject{{"memberId", id},
                       {"connectionSelector", selector},
                       {"role", role},
                       {"configured", true},
                       {"stale", false},
                       {"capabilitiesCurrent", true},
                       {"capabilities", QJsonObject{{"dac", true}, {"tremo", true}, {"valueMask", 0x1f}}},
                       {"applyState", "ready"},
                       {"confirmedFields", QJsonObject{{"dac.enabled", true},
                                                       {"dac.mode", true},
                                                       {"dac.amplitudeMv", true},
                                                       {"dac.frequencyHz", true}}},
                       {"observed", QJsonObject{{"dac", QJsonObject{{"enabled", false},
                                                                    {"mode", 0},
                                                                    {"amplitudeMv", 100},
                                                                    {"frequencyHz", 1.0}}}}},
                       {"network", network()},
                       {"networkAddress", selector}};
}

inline QJsonObject snapshotOf(const QJsonArray& members)
{
    return QJsonObject{{"members", members}};
}

inline QJsonObject saved(const QString& id, const QString& selector, const QJsonObject& extra = {})
{
    QJsonObject entry{{"memberId", id},
                      {"expectedSerial", id.mid(3)},
                      {"connectionSelector", selector},
                      {"dacResumePolicy", "manual"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

// Saves the members as the device's module settings document.
inline bool store(Trellis_device& d, const QJsonArray& members)
{
    QJsonObject doc = d.emptyDocument();
    doc.insert("members", members);
    return d.importModuleSettings(doc).value(u"accepted").toBool();
}

// The selectors of a start; the device is left stopped.
inline bool startedOnce(Trellis_device& d, const QString& id)
{
    return d.start(id, 0) && d.stop();
}

inline QJsonObject tree(const Trellis_device& d)
{
    return d.kvr_device()->settings();
}

inline QString memberKey(const QString& id, const QString& rest)
{
    return QStringLiteral("20_member/%1/%2").arg(id, rest);
}

inline QString networkKey(const Trellis_device& d, const QString& id, const QString& rest)
{
    return memberKey(id, QStringLiteral("08_network/%1/%2").arg(d.logicalId(), rest));
}

// The keys of the cluster's part, without the base entries.
inline QStringList clusterKeys(const QJsonObject& settings)
{
    QStringList keys = settings.keys();
    keys.removeIf([](const QString& k) { return k == "00_name" || k == "01_rate" || k == "03_data_block"; });
    return keys;
}

inline QJsonObject entry(const QString& label, const QJsonValue& value, const QString& type)
{
    return QJsonObject{{"label", label}, {"value", value}, {"type", type}};
}

} // namespace settingsfix
