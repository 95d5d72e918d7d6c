// libFuzzer target: the bytes are a krec file.
#include "fuzz_reads.h"

#include "kvr_hw/player_file_krec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(fuzz_reads::quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz_reads::scratch().filePath(QStringLiteral("f.krec"));
    // A sidecar left by an earlier input would be read with this one, and a failure might then not
    // repeat from its bytes alone.
    QFile::remove(path + QStringLiteral(".info"));
    if (!fuzz_reads::write_file(path, data, size))
        return 0;
    kvr::hw::player_file_krec reader(nullptr, path);
    // Input that the reader rejects is a normal outcome.
    if (reader.is_open) {
        fuzz_reads::check(reader.channels == reader.file_info()->channels());
        fuzz_reads::exercise(reader);
    }
    return 0;
}
