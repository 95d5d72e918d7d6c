// Loads the input as the ".info" sidecar of a small recording and asks it
// everything the readers and the player ask.

#include "fuzz_input_file.h"

#include "kvr_hw/player_file_wav.h"

#include <QByteArray>
#include <QtEndian>

#include <vector>

namespace {

// A system-format recording of one channel and four frames at 1000 Hz.
QByteArray recording()
{
    QByteArray header = QByteArray::fromHex("52494646ffffffff57415645"
                                            "4a554e4b24000000"
                                            "0000000000000000"
                                            "0000000000000000"
                                            "00000000000000000000000000000000"
                                            "01000000"
                                            "647336341c000000"
                                            "00000000000000000000000000000000000000000000000000000000"
                                            "666d742010000000"
                                            "03000100e8030000a00f000004002000"
                                            "64617461ffffffff");
    // Each sample is appended as four little-endian bytes whatever the host's byte order, 16 bytes
    // in all after the header.
    for (float v : {0.5f, -1.0f, 2.0f, 0.0f}) {
        char bytes[4];
        qToLittleEndian(v, bytes);
        header.append(bytes, 4);
    }
    return header;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz_input_file input(".wav");
    // The initialiser of a static runs once, so the recording is written on the first input and
    // reused after that, while the sidecar below is replaced for each input. It names the static
    // input without a capture and needs it constructed first.
    static const bool written = [] {
        const QByteArray bytes = recording();
        fuzz_input_file::write(input.path, reinterpret_cast<const uint8_t*>(bytes.constData()),
                               size_t(bytes.size()));
        return true;
    }();
    Q_UNUSED(written);
    const QString& path = input.path;
    // The sidecar has to be in place before the reader is constructed on the recording's path.
    fuzz_input_file::write(path + QStringLiteral(".info"), data, size);

    kvr::hw::player_file_wav reader(nullptr, path);
    kvr::hw::player_info_file* info = reader.file_info();
    const int channels = info->channels();
    // Starts one below the first channel and ends one past the last, so the getters also meet
    // indices out of range: with one channel, i is -1, 0 and 1. The limit of 64 bounds the loop
    // when the reported count is large.
    for (int i = -1; i <= channels && i < 64; ++i) {
        info->channel(i);
        info->unit(i);
        info->color(i);
        info->get_root(i);
        reader.sensitivity(i);
        reader.gain(i);
        reader.offset(i);
        reader.reference(i);
        reader.color(i);
    }
    info->device();
    reader.info();

    kvr::hw::player_info_file::time_ranges seconds;
    info->get_ranges(std::back_inserter(seconds));
    // Hands the ranges just read from the sidecar back to the same object.
    info->set_ranges(seconds.begin(), seconds.end(), false);

    kvr::hw::player_file::frame_ranges frames;
    reader.get_ranges_indices(std::back_inserter(frames));
    std::vector<double> out;
    quint64 pos = 0;
    // More than twice the four recorded frames, so one pass over the recording cannot fill the
    // request.
    quint64 count = 9;
    reader.get_data(frames.cbegin(), frames.cend(), std::back_inserter(out), pos, count, true);
    return 0;
}
