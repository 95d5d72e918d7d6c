// libFuzzer target: the bytes are a MERA header. The channel files that the
// seed headers name exist with fixed contents (any bytes are valid samples).
#include "fuzz_reads.h"

#include "kvr_hw/player_file_mera.h"

#include <QDir>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(fuzz_reads::quiet);
    const QDir dir(fuzz_reads::scratch().path());
    dir.mkdir(QStringLiteral("sub"));
    std::vector<uint8_t> samples(256);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 37 + 11);
    for (const char* name : {"A", "B", "G", "L1", "L2", "U", "V", "TI1", "TI8", "TR4", "TR8", "sub/inner"})
        fuzz_reads::write_file(dir.filePath(QLatin1String(name) + QStringLiteral(".dat")), samples.data(),
                               samples.size() - std::strlen(name));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QDir dir(fuzz_reads::scratch().path());
    const QString path = dir.filePath(QStringLiteral("rec.mera"));
    QFile::remove(path + QStringLiteral(".info"));
    if (!fuzz_reads::write_file(path, data, size))
        return 0;
    kvr::hw::player_file_mera reader(nullptr, path);
    fuzz_reads::check(reader.is_open);
    fuzz_reads::check(reader.channels == reader.file_info()->channels());
    fuzz_reads::exercise(reader);
    return 0;
}
