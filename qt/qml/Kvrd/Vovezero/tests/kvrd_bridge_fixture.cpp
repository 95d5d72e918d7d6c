#include "kvrd_bridge_fixture.h"

#include "vovezero/bridge/kvrd_bridge.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>
#include <kvrd/storage/local_storage.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

void write(const QString& path, const QJsonDocument& document)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(document.toJson()) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

KvrdBridgeFixture::KvrdBridgeFixture(QObject* parent)
    : QObject(parent), m_point(QUuid::createUuid().toString()), m_object(QUuid::createUuid().toString())
{
    const QString device = QUuid::createUuid().toString();
    const QString base = m_dir.path() + QStringLiteral("/plant");
    write(base + ".kvrd", QJsonDocument(QJsonObject{{"projectTitle", "Plant"}}));
    write(
        base + "_devices_model.json",
        QJsonDocument(QJsonArray{QJsonObject{{"alias", "Stand"},
                                             {"uuid", device},
                                             {"signalsModel", QJsonArray{QJsonObject{{"portNumber", 0}}}}}}));
    write(base + "_points_model.json",
          QJsonDocument(QJsonArray{QJsonObject{{"label", "P0"},
                                               {"uuid", m_point},
                                               {"isDeviceSelected", true},
                                               {"deviceUuid", device},
                                               {"channelsToWrite", QJsonArray{0}}}}));
    const QJsonObject point{{"name", "P0"}, {"nodeType", 2}, {"uuid", m_point}, {"items", QJsonArray{}}};
    const QJsonObject object{
        {"name", "Pump"}, {"nodeType", 1}, {"uuid", m_object}, {"items", QJsonArray{point}}};
    write(base + "_model.json", QJsonDocument(QJsonArray{QJsonObject{{"name", "Station"},
                                                                     {"nodeType", 0},
                                                                     {"uuid", QUuid::createUuid().toString()},
                                                                     {"items", QJsonArray{object}}}}));
    m_project = std::make_unique<kvrd::data::project>(m_dir.path() + u'/', QStringLiteral("plant"));
    if (!m_project->loadProject())
        qFatal("the bridge fixture's project does not load");
    for (int day : {1, 2}) {
        const QDateTime date(QDate(2025, 3, day), QTime(10, 0));
        m_project->localStorage->insertPointResult(m_object, m_point, QUuid::createUuid().toString(), "T1",
                                                   R"({"v":1})", "{}", "{}", "{}", "{}", date, date);
    }
    m_bridge = new KvrdBridge(this);
    m_bridge->setProject(m_project.get());
}

KvrdBridgeFixture::~KvrdBridgeFixture()
{
    delete m_bridge;
}

QObject* KvrdBridgeFixture::bridge() const
{
    return m_bridge;
}

QObject* KvrdBridgeFixture::pointNode() const
{
    auto* top = dynamic_cast<kvrd::data::mainModel::main_model_item*>(m_project->mainModel->item(0, 0));
    return top ? top->childNode(0)->childNode(0) : nullptr;
}
