// Reads the input as a project's "_devices_model.json" the way a project load
// does, then asks the model everything its views and the save ask.
//
// Bounds per input: the input's length (-max_len) bounds the JSON, and with it
// the devices and channels read (one object of input each).

#include "kvrd/data/signalModels/devices_item.h"
#include "kvrd/data/signalModels/devices_model.h"
#include "kvrd/data/signalModels/devices_signals_model.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kvrd::data::signalModels;
    static int argc = 1;
    static char name[] = "fuzz_devices_model";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    {
        devices_model model;
        model.jsonToModel(&doc);
        for (int row = -1; row <= model.rowCount(); ++row) {
            for (int column = -1; column <= model.columnCount(); ++column) {
                const QModelIndex index = model.index(row, column);
                model.data(index, Qt::DisplayRole);
                model.data(index, Qt::EditRole);
            }
            if (devices_item* item = model.getItemByIndex(row)) {
                model.getItemByUuid(item->uuid);
                item->signalsModel->modelToJson();
            }
        }
        std::unique_ptr<QStringList>(model.getDevicesList());
        model.modelToJson();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
