// Analyses the input as a script file: the first byte chooses the file name
// (".qml", ".js" or ".json"), the rest is the text as UTF-8. The analysis
// must answer every text, also deeply nested or cut short ones, with
// diagnostics inside the text and references only for valid texts.

#include "kvrd/editing/script_analysis.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvrd::editing::script_analysis;
    if (size == 0)
        return 0;
    static const char* const names[] = {"Fuzz.qml", "fuzz.js", "fuzz.json"};
    const char* name = names[data[0] % 3];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const script_analysis result = script_analysis::analyze(text, QString::fromLatin1(name));
    if (!result.valid && (result.diagnostics.isEmpty() || !result.references.isEmpty()))
        std::abort();
    for (const auto& d : result.diagnostics) {
        if (d.offset < 0 || d.offset > text.size() || d.length < 1 || d.line < 1 || d.column < 1)
            std::abort();
    }
    for (const auto& r : result.references) {
        if (r.offset < 0 || r.length < 2 || r.offset + r.length > text.size() || text.at(r.offset) != r.quote)
            std::abort();
    }
    return 0;
}
