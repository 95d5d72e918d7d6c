// Reads the input as a project's "_model.json", the object tree, the way a
// project load does (after its devices and points), then asks the tree
// everything its view, the route export and the save ask: every node's data
// and flags, a drag of all nodes, the route starters, devices, object names
// and lookups by UUID, and the document again.
//
// Set-up once per process: a devices model of one device and a points model
// of two points, "{1b4e28ba-...}" on that device and "{2c5f39cb-...}" without
// one, whose recording folders go into a private temporary folder.
//
// Bounds per input: the input's length (-max_len) bounds the JSON, and with it
// the nodes read and their depth; each pass over the tree visits every node
// once.

#include "kvrd/data/mainModel/main_model.h"
#include "kvrd/data/mainModel/main_model_item.h"
#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/signalModels/devices_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace kvrd::data;

const char* const devices = R"([{"deviceId": "10.0.0.7:5", "rate": 51200, "deviceName": "w470",
    "alias": "Pump A", "signalsModel": [{"name": "x"}, {"name": "y"}],
    "uuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"}])";
const char* const points = R"([{"label": "P1", "uuid": "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}",
    "isDeviceSelected": true, "deviceUuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}",
    "channelsToWrite": [0, 1]},
    {"label": "P2", "uuid": "{2c5f39cb-3ab2-42e3-994f-1127e4ddb538}"}])";

void visit(const mainModel::main_model& tree, const QModelIndex& parent, QModelIndexList& all)
{
    for (int row = 0; row < tree.rowCount(parent); ++row) {
        const QModelIndex index = tree.index(row, 0, parent);
        all.append(index);
        tree.data(index, Qt::DisplayRole);
        tree.data(index, Qt::DecorationRole);
        tree.data(index, Qt::ToolTipRole);
        tree.flags(index);
        tree.checkDuplikateObjectName(index);
        visit(tree, index, all);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_main_model";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/kvrd_fuzz_tree_XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/kvrd_fuzz_tree_XXXXXX"));
    static signalModels::devices_model deviceModel;
    static pointModels::points_model pointModel(folder.path() + QLatin1Char('/'), &deviceModel, nullptr);
    static const bool loaded = [] {
        QJsonDocument doc = QJsonDocument::fromJson(devices);
        deviceModel.jsonToModel(&doc);
        doc = QJsonDocument::fromJson(points);
        pointModel.jsonToModel(&doc);
        return pointModel.rowCount() == 2 || (std::abort(), false);
    }();
    Q_UNUSED(loaded);

    QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    {
        mainModel::main_model tree(&pointModel, nullptr);
        tree.jsonToModel(&doc);
        tree.refreshModel();
        QModelIndexList all;
        visit(tree, QModelIndex(), all);
        std::unique_ptr<QMimeData>(tree.mimeData(all));
        tree.getAllRouteStarters();
        tree.getAllDevices();
        tree.getObjectNames();
        for (const char* uuid :
             {"{1b4e28ba-2fa1-11d2-883f-0016d3cca427}", "{2c5f39cb-3ab2-42e3-994f-1127e4ddb538}"}) {
            mainModel::main_model_item* found = nullptr;
            tree.getObjectByUUID(QUuid::fromString(QLatin1String(uuid)), &found);
        }
        tree.modelToJson();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
