#pragma once

#include "kvr_hw_global.h"
#include "recorder.h"

namespace kvr::hw {

// Records channels as krec files: a length-prefixed XML header (the device's
// name and the stored rate, and one "input" per channel with its name, colour
// and reference), then float32 frames. The header is Windows-1251 text with a
// declaration that says so; characters the code page lacks are written as
// character references, so every name reads back unchanged.
class KVR_HW_EXPORT recorder_krec : public recorder
{
    Q_OBJECT

public:
    recorder_krec(const std::vector<kvr::analog_data*>& channels, double prehistory_seconds,
                  QObject* parent = nullptr);

    void write_header() override;
};

} // namespace kvr::hw
