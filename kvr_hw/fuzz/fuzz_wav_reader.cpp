// Opens the input as a WAV file and reads it every way the system does.

#include "fuzz_input_file.h"

#include "kvr_hw/player_file_wav.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz_input_file input(".wav");
    const QString& path = input.path;
    fuzz_input_file::write(path, data, size);

    kvr::hw::player_file_wav reader(nullptr, path);
    // Asked before the is_open test, so that files the reader rejects go through these calls too.
    reader.info();
    reader.creation_time();
    if (!reader.is_open)
        return 0;

    // The cap bounds memory and time per input; the buffer then has room for the largest count
    // requested below, frames + 7.
    const quint64 frames = std::min<quint64>(reader.samples(), 4096);
    const auto width = quint64(reader.channels);
    std::vector<double> buffer((frames + 7) * width);

    quint64 pos = 0;
    quint64 count = frames + 7; // across the end, and wrapping
    reader.get_data(buffer.data(), pos, count, true);
    // Both are set again because a read may change them. With 10 frames this starts at 5 and asks
    // for 17, well past the end.
    pos = frames / 2;
    count = frames + 7;
    reader.get_data(buffer.data(), pos, count, false);

    bool flag = true;
    reader.seek_to_start();
    count = frames + 7;
    reader.get_data(buffer.data(), count, true, flag);

    kvr::hw::player_file::frame_ranges ranges;
    reader.get_ranges_indices(std::back_inserter(ranges));
    // Adds a range that can run past the end: with 3 frames it goes from 1 to 6.
    ranges.push_back({frames / 3, frames / 3 + 5});
    std::vector<double> out;
    pos = 0;
    count = 2 * frames + 3;
    reader.get_data(ranges.cbegin(), ranges.cend(), std::back_inserter(out), pos, count, true);
    return 0;
}
