// Reads the input as a project's "_points_model.json" the way a project load
// does, beside a devices model of one device, then asks the model everything
// its views, the save and the route export ask.
//
// Bounds per input: the input's length (-max_len) bounds the JSON, and with it
// the points, master values and channels read. The points' recording folders
// go into a private temporary folder of this process, emptied after every input.

#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/signalModels/devices_item.h"
#include "kvrd/data/signalModels/devices_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

const char* const devices = R"([{"deviceId": "10.0.0.7:5", "rate": 51200, "deviceName": "w470",
    "alias": "Pump A", "signalsModel": [{"name": "x"}, {"name": "y"}],
    "uuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"}])";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kvrd::data;
    static int argc = 1;
    static char name[] = "fuzz_points_model";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/kvrd_fuzz_points_XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/kvrd_fuzz_points_XXXXXX"));
    static signalModels::devices_model deviceModel;
    static const bool loaded = [] {
        QJsonDocument doc = QJsonDocument::fromJson(devices);
        deviceModel.jsonToModel(&doc);
        return true;
    }();
    Q_UNUSED(loaded);

    QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    {
        pointModels::points_model model(folder.path() + QLatin1Char('/'), &deviceModel, nullptr);
        model.jsonToModel(&doc);
        for (int row = -1; row <= model.rowCount(); ++row)
            for (int column = -1; column <= model.columnCount(); ++column)
                model.data(model.index(row, column), Qt::DisplayRole);
        model.getPointsByDevice(deviceModel.getItemByIndex(0));
        model.modelToJson();
        const QList<signalModels::devices_item*> all = deviceModel.items();
        model.modelToCsv(&all);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir dir(folder.path());
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        QDir(dir.filePath(entry)).removeRecursively() || QFile::remove(dir.filePath(entry));
    return 0;
}
