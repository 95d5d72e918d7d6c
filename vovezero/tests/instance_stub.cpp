// Stand-in of a second program instance: writes its arguments, one per line,
// to the file named by KVR_INSTANCE_RECORD and exits.
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    const char* record = std::getenv("KVR_INSTANCE_RECORD");
    if (!record)
        return 2;
    const char* partial = std::getenv("KVR_INSTANCE_PARTIAL");
    std::FILE* out = std::fopen(partial ? partial : record, "w");
    if (!out)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    // Written whole, then moved into place, so the reader never sees half of it.
    if (partial && std::rename(partial, record) != 0)
        return 4;
    return 0;
}
