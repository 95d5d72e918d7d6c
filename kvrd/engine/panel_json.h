#pragma once

#include <kvrd/kvrd_global.h>

#include <QJSValue>
#include <QJsonValue>

namespace kvrd::engine {

// Converts a script value to JSON under fixed limits, or answers undefined
// when the value is not representable. Null, booleans, finite numbers and
// strings convert as they are; arrays and plain objects convert element by
// element. Not representable: undefined, NaN and infinities, functions,
// wrapped native objects and variants, dates, regular expressions, errors,
// a container that encloses itself, anything inside 64 or more containers,
// and a sparse array's holes. One such part makes every container above it
// not representable: nothing becomes null or is left out.
//
// The whole conversion visits at most stepBudget values; an array longer
// than the steps left is refused before any element is read.
class KVRD_EXPORT panel_json
{
public:
    static QJsonValue convert(const QJSValue& value);

    static constexpr qint64 stepBudget = 262144;
    static constexpr int maxDepth = 64;
};

} // namespace kvrd::engine
