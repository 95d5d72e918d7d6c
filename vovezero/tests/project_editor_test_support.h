#pragma once

// A project on disk opened through the real project session, for the project
// editor's tests. The fixture project:
//
//   0        group  "Завод" (factory)
//   0/0      object "Мотор" (rolling bearing)
//   0/0/0    point  "Подшипник 1"   bound to "Стенд", channels 1, 7, 0
//   0/0/1    point  "alpha"         no device
//   0/1      group  "Линия"
//   0/2      group  "Цех"
//   0/2/0    object "Насос" (pump)
//   0/2/0/0  point  "Подшипник 1" again (its node's objectType 7)
//   1        object "Вентилятор"
//   1/0      point  "Gear"          bound to "Мобильный" (mobile)
//   2        group  "Пусто"
//
// Devices in list order: "Стенд" (w410, three channels at ports 0, 3, 5, the
// second without a name), "Мобильный" (W410, mobile), "Третий" ("  Zeta  ").

#include "session_test_support.h"

#include "vovezero/editor/project_editor.h"
#include "vovezero/session/project_session.h"

#include <kvrd/data/project.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantMap>

#include <memory>

namespace editor_test {

inline const QUuid standDevice{QStringLiteral("{0f000000-0000-4000-8000-000000000001}")};
inline const QUuid mobileDevice{QStringLiteral("{0f000000-0000-4000-8000-000000000002}")};
inline const QUuid thirdDevice{QStringLiteral("{0f000000-0000-4000-8000-000000000003}")};
inline const QUuid bearingPoint{QStringLiteral("{0a000000-0000-4000-8000-000000000001}")};
inline const QUuid alphaPoint{QStringLiteral("{0a000000-0000-4000-8000-000000000002}")};
inline const QUuid gearPoint{QStringLiteral("{0a000000-0000-4000-8000-000000000003}")};
inline const QUuid factoryNode{QStringLiteral("{0b000000-0000-4000-8000-000000000001}")};
inline const QUuid motorNode{QStringLiteral("{0b000000-0000-4000-8000-000000000002}")};
inline const QUuid pumpNode{QStringLiteral("{0b000000-0000-4000-8000-000000000005}")};

inline QString bare(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

inline QJsonObject channel(int port, const QString& name, const QString& units)
{
    return QJsonObject{{"portNumber", port}, {"name", name}, {"units", units}};
}

inline QJsonArray fixtureDevices()
{
    return QJsonArray{
        QJsonObject{
            {"uuid", standDevice.toString()},
            {"alias", "Стенд"},
            {"deviceName", "w410"},
            {"deviceId", "0"},
            {"signalsModel", QJsonArray{channel(0, "X", "g"), channel(3, "", "mm/s"), channel(5, "Z", "V")}}},
        QJsonObject{{"uuid", mobileDevice.toString()},
                    {"alias", "Мобильный"},
                    {"deviceName", "W410"},
                    {"deviceId", "7"},
                    {"isMobile", true}},
        QJsonObject{{"uuid", thirdDevice.toString()}, {"alias", "Третий"}, {"deviceName", "  Zeta  "}},
    };
}

inline QJsonArray fixturePoints()
{
    return QJsonArray{
        QJsonObject{{"label", "Подшипник 1"},
                    {"uuid", bearingPoint.toString()},
                    {"comment", "первая"},
                    {"isDeviceSelected", true},
                    {"deviceUuid", standDevice.toString()},
                    {"channelsToWrite", QJsonArray{1, 7, 0}}},
        QJsonObject{{"label", "alpha"}, {"uuid", alphaPoint.toString()}, {"comment", "вторая"}},
        QJsonObject{{"label", "Gear"},
                    {"uuid", gearPoint.toString()},
                    {"isDeviceSelected", true},
                    {"deviceUuid", mobileDevice.toString()}},
    };
}

inline QJsonObject node(const QString& name, int type, const QUuid& uuid, const QJsonArray& items = {},
                        const QJsonObject& extra = {})
{
    QJsonObject json{{"name", name}, {"nodeType", type}, {"uuid", uuid.toString()}, {"items", items}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

inline QJsonArray fixtureTree()
{
    const QJsonObject motor =
        node("Мотор", 1, motorNode, {node("stored name", 2, bearingPoint), node("alpha", 2, alphaPoint)},
             {{"objectType", 2}});
    const QJsonObject pump = node(
        "Насос", 1, pumpNode, {node("again", 2, bearingPoint, {}, {{"objectType", 7}})}, {{"objectType", 7}});
    const QJsonObject factory =
        node("Завод", 0, factoryNode,
             {motor, node("Линия", 0, QUuid::createUuid()), node("Цех", 0, QUuid::createUuid(), {pump})},
             {{"groupType", 1}});
    return QJsonArray{factory, node("Вентилятор", 1, QUuid::createUuid(), {node("Gear", 2, gearPoint)}),
                      node("Пусто", 0, QUuid::createUuid())};
}

// A project "plant" written to a fresh folder and opened by a new session.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<ProjectSession> session;

    explicit Fixture(const QJsonArray& devices = fixtureDevices(), const QJsonArray& points = fixturePoints(),
                     const QJsonArray& tree = fixtureTree())
    {
        QVERIFY(dir.isValid());
        const QString base = dir.filePath(QStringLiteral("plant"));
        QVERIFY(session_test::writeFile(base + QStringLiteral(".kvrd"), R"({"projectTitle": "Завод"})"));
        QVERIFY(session_test::writeFile(base + QStringLiteral("_devices_model.json"),
                                        QJsonDocument(devices).toJson()));
        QVERIFY(session_test::writeFile(base + QStringLiteral("_points_model.json"),
                                        QJsonDocument(points).toJson()));
        QVERIFY(session_test::writeFile(base + QStringLiteral("_model.json"), QJsonDocument(tree).toJson()));
        kvrd::storage::local_storage storage;
        QVERIFY(storage.init(dir.path() + u'/', QStringLiteral("plant"), false));
        session = std::make_unique<ProjectSession>();
        QVERIFY(session->openPath(projectFile()));
    }

    QString projectFile() const { return dir.filePath(QStringLiteral("plant.kvrd")); }
    ProjectEditor* editor() const { return session->editor(); }
    kvrd::data::project* project() const { return session->project(); }
};

// One project for the rows of a table: made on first use, kept until reset
// (in cleanupTestCase).
class SharedFixture
{
public:
    Fixture& operator()()
    {
        if (!m_fixture)
            m_fixture = std::make_unique<Fixture>();
        return *m_fixture;
    }
    void reset() { m_fixture.reset(); }

private:
    std::unique_ptr<Fixture> m_fixture;
};

// The node record of a snapshot with that key; empty when none.
inline QVariantMap nodeRecord(const QVariantMap& snapshot, const QString& key)
{
    const QVariantList nodes = snapshot.value(QStringLiteral("nodes")).toList();
    for (const QVariant& entry : nodes) {
        const QVariantMap record = entry.toMap();
        if (record.value(QStringLiteral("key")).toString() == key)
            return record;
    }
    return {};
}

// The map of a snapshot list ("points", "devices") whose "uuid" parses to `uuid`.
inline QVariantMap entryOf(const QVariantMap& snapshot, const QString& list, const QUuid& uuid)
{
    const QVariantList entries = snapshot.value(list).toList();
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        if (QUuid::fromString(map.value(QStringLiteral("uuid")).toString()) == uuid)
            return map;
    }
    return {};
}

} // namespace editor_test
