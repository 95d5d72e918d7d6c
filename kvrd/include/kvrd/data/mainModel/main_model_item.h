#pragma once

#include "kvrd/data/customTypes.h"
#include "kvrd/kvrd_global.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStandardItem>
#include <QString>
#include <QUuid>
#include <QVariantList>

namespace kvr::scr {
class spec;
}

namespace kvrd::storage {
class local_storage;
}

namespace kvrd::data::signalModels {
class devices_item;
}

namespace kvrd::data::pointModels {
class points_item;
class points_model;
} // namespace kvrd::data::pointModels

namespace kvrd::data::mainModel {

// One node of the object tree: a group, an object (with its type, mechanical
// parameters, scripts and scheme) or a point node that places a measuring
// point of the points model under an object (same UUID, the point's label as
// its text). A node is a QObject and a QStandardItem at once; it has no
// QObject parent and lives as an item of the tree (a parent item deletes its
// children). Every node carries every field whatever its kind.
//
// The node JSON is getOptions() (47 keys) plus "nodeType", "groupType",
// "name", "uuid", "pointComment", "isQMLViewActive", "isRouteStarter",
// "items" (the children) and, for an object with a non-empty prompts object,
// "customOptionsPrompts". Reading never fails: a missing key or one of
// another JSON type reads as its default.
class KVRD_EXPORT main_model_item : public QObject, public QStandardItem
{
    Q_OBJECT
    Q_PROPERTY(QString name READ getName NOTIFY nameChanged)
    Q_PROPERTY(QUuid uuid MEMBER uuid CONSTANT)
    Q_PROPERTY(QJsonObject options READ getOptions CONSTANT)
    Q_PROPERTY(QObject* parent READ parentNode CONSTANT)
    Q_PROPERTY(QObjectList children READ getPoints CONSTANT)
    // Whether the node places a measuring point. Views would otherwise take a
    // group or an object without children, a leaf as a point node is, for a
    // point.
    Q_PROPERTY(bool isPoint READ isPoint CONSTANT)
    Q_PROPERTY(QString model3DName MEMBER model3DName CONSTANT)
    Q_PROPERTY(bool scheme3DActive MEMBER scheme3DActive CONSTANT)
    Q_PROPERTY(QVariantList scheme3DPointPlacements MEMBER scheme3DPointPlacements WRITE
                   set3DSchemePointPlacements NOTIFY scheme3DPointPlacementsChanged)

public:
    main_model_item(const QString& name, kvrd::customTypes::nodeType type,
                    kvrd::storage::local_storage* storage);
    // The node and its subtree; point children that the points model does not
    // know are left out.
    main_model_item(const QJsonObject& json, kvrd::storage::local_storage* storage,
                    kvrd::data::pointModels::points_model* points);
    main_model_item(const QJsonObject& json, kvrd::storage::local_storage* storage);
    ~main_model_item() override;

    QJsonObject itemToJson() const;
    QJsonObject getOptions() const;
    void _parse(const QJsonObject& json);

    QString getName() const;
    // The parent node; null for a top-level node.
    QObject* parentNode() const;
    void setObjectType(kvrd::customTypes::objectType type);
    void setScriptNameByObjectType(kvrd::customTypes::objectType type);
    void setNodeIcon();
    Q_INVOKABLE void set3DSchemePointPlacements(const QVariantList& value);

    const QHash<QUuid, QList<kvr::scr::spec*>>& getDebugInfo() const { return debugInfo; }
    // Replaces the debug spectra listed under uuid by those of debug's "specs",
    // each over a channel of its own at info's "playerRate".
    void setDebugInfo(const QUuid& uuid, const QJsonObject& info, const QJsonObject& debug);

    void getObjectByUUID(const QUuid& uuid, main_model_item** out);
    void getPointByUUID(const QUuid& uuid, main_model_item* object, main_model_item** out);
    void getAllPoints(QList<main_model_item*>* list);
    void getAllPoints(QSet<kvrd::data::pointModels::points_item*>* set,
                      kvrd::data::pointModels::points_model* points);
    void getRoutePoints(QSet<kvrd::data::pointModels::points_item*>* set,
                        kvrd::data::pointModels::points_model* points,
                        kvrd::data::signalModels::devices_item* device);
    void getRouteItems(QList<main_model_item*>* list, kvrd::data::pointModels::points_model* points,
                       kvrd::data::signalModels::devices_item* device);
    void getRouteItems(QSet<main_model_item*>* set, kvrd::data::pointModels::points_model* points,
                       kvrd::data::signalModels::devices_item* device);
    void getAllRouteStarters(QList<main_model_item*>* list);
    void getChildrenUUIDs(QList<QUuid>* list);
    void getAllDevices(kvrd::data::pointModels::points_model* points,
                       QSet<kvrd::data::signalModels::devices_item*>* set);
    QList<QObject*> getPoints() const;
    bool isPoint() const;
    bool hasValidObjects() const;
    void reCreateUuids();
    void refreshItem(kvrd::data::pointModels::points_model* points);
    void replacePoints(kvrd::data::pointModels::points_item* oldPoint,
                       kvrd::data::pointModels::points_item* newPoint);

    // The child node in the first column of a row; null when there is none.
    main_model_item* childNode(int row) const;

    QString model3DName;
    bool scheme3DActive = false;
    QVariantList scheme3DPointPlacements;
    QHash<QUuid, QList<kvr::scr::spec*>> debugInfo;
    kvrd::storage::local_storage* storage;
    QString scriptName;
    QString masterScriptName;
    QString qmlScriptName;
    bool isQMLViewActive = false;
    bool isRouteStarter = false;
    int groupType = 0;
    kvrd::customTypes::nodeType nodeType = kvrd::customTypes::group;
    QUuid uuid = QUuid::createUuid();
    double tachoRatio = 1.0;
    QString pointComment;
    kvrd::customTypes::objectType objectType = kvrd::customTypes::noType;
    QString rbModelName;
    QString rbVendor;
    double rbOuterD = 0.0;
    double rbInnerD = 0.0;
    double rbRollerD = 0.0;
    int rbRollerCount = 0;
    double rbAngle = 0.0;
    QString bsModelName;
    QString bsVendor;
    double bsOuterD = 0.0;
    double bsInnerD = 0.0;
    double bsRollerD = 0.0;
    int bsRollerCount = 0;
    double bsAngle = 0.0;
    int gtZ1 = 0;
    int gtZ2 = 0;
    double bdD1 = 0.0;
    double bdD2 = 0.0;
    double bdL = 0.0;
    int cbdZ1 = 0;
    int cbdZ2 = 0;
    int cbdZ3 = 0;
    int pmBlades = 0;
    int pgZ1 = 0;
    int pgZ2 = 0;
    int pgZ3 = 0;
    int pgN = 0;
    int trBlades = 0;
    int elType = 0;
    double U_freq = 50.0;
    int async_N_rotor = 0;
    int sync_M_rotor = 0;
    int sync_M_stator = 0;
    int dpt_N = 0;
    int dpt_M = 0;
    int dpt_K = 0;
    double dpt_freq = 50.0;
    QString customOptionsString = QStringLiteral("{}");

signals:
    void nameChanged();
    void scheme3DPointPlacementsChanged();

private:
    void readChildren(const QJsonObject& json, kvrd::data::pointModels::points_model* points, bool filter);
    // The point of this point node in the points model, or null.
    kvrd::data::pointModels::points_item* pointOf(kvrd::data::pointModels::points_model* points) const;
    void releaseDebugInfo();
    // The points of the subtree: all known ones, or those with device selected.
    void collectPoints(QSet<kvrd::data::pointModels::points_item*>* set,
                       kvrd::data::pointModels::points_model* points,
                       const kvrd::data::signalModels::devices_item* device, bool anyDevice);
};

} // namespace kvrd::data::mainModel
