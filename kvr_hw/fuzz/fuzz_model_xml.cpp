// Parses the input as XML, as a project's model file is read, and hands the
// document element and each element below it (in document order, at most 64)
// to the load() of every class that has one: a device and its data model,
// the generator driver with its inputs, the sound card driver (both through
// their devices, as a project load reaches them), a channel, the IIR filter,
// and the moving statistics (rms, freq, thd, thresh, corr, and through them
// the common moving data).
// Each element meets fresh objects, built as a device tree builds them: the
// channels hang under the generator's device and the statistics under a
// channel of it. Nodes that an element asks for ("child", "device") come from
// a factory of plain channels and devices, as the model's owner makes them;
// a channel or device count is bounded by the loaders themselves.
//
// Bounds per input: the input's length (-max_len) bounds the document, 64
// elements bound the loads, and the loaders' own limits bound what one load
// builds (channel counts, filter orders, window lengths).

#include <kvr_core/analog_data.h>
#include <kvr_core/data_model.h>
#include <kvr_core/device.h>
#include <kvr_hw/audio.h>
#include <kvr_hw/generator.h>
#include <kvr_hw/generator_analog_input.h>
#include <kvr_math/filter_iir.h>
#include <kvr_math/moving_corr.h>
#include <kvr_math/moving_freq.h>
#include <kvr_math/moving_rms.h>
#include <kvr_math/moving_thd.h>
#include <kvr_math/moving_thresh.h>

#include <QCoreApplication>
#include <QDomDocument>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int max_elements = 64;

// The devices the factory made for the data model, which owns none.
std::vector<std::unique_ptr<kvr::device>> made;

// The owner's factory: a plain device at the top, a plain channel below
// (owned by its parent).
kvr::data_model_node* create(kvr::data_model_node* parent, QDomElement&)
{
    if (!parent)
        return made.emplace_back(std::make_unique<kvr::device>()).get();
    return new kvr::analog_data(parent);
}

void loadAll(const QDomElement& element)
{
    {
        kvr::device device;
        QObject::connect(&device, &kvr::data_model_node::create_node, &create);
        device.load(element);
        kvr::data_model model;
        QObject::connect(&model, &kvr::data_model::create_node, &create);
        model.load(element);
        model.clear();
        made.clear();
    }
    {
        // A driver loads through its device (the device's load_device signal).
        kvr::hw::generator driver;
        if (kvr::device* device = driver.kvr_device()) {
            device->load(element);
            kvr::hw::generator_analog_input input(QStringLiteral("input"), device);
            input.load(element);
            kvr::analog_data channel(device);
            channel.load(element);
            kvr::math::filter_iir(&channel).load(element);
            kvr::math::moving::rms(&channel, false).load(element);
            kvr::math::moving::freq(&channel, false).load(element);
            kvr::math::moving::thd(&channel, false).load(element);
            kvr::math::moving::thresh(&channel, false).load(element);
            kvr::math::moving::corr(&channel, kvr::math::moving::corr::fft, false).load(element);
        }
    }
    {
        kvr::hw::audio card;
        if (kvr::device* device = card.kvr_device())
            device->load(element);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_model_xml";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    QDomDocument document;
    if (!document.setContent(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    int visited = 0;
    QDomElement element = document.documentElement();
    while (!element.isNull() && visited++ < max_elements) {
        loadAll(element);
        // Depth first: the first child, else the next sibling of the nearest
        // ancestor that has one.
        QDomElement next = element.firstChildElement();
        for (QDomElement up = element; next.isNull() && !up.isNull(); up = up.parentNode().toElement())
            next = up.nextSiblingElement();
        element = next;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
