#pragma once

#include <QString>

namespace kvrd::customTypes {

// One condition of the bearing catalogue's filter on the value of key: a
// text it must contain (case-sensitive) and/or an inclusive numeric range.
struct filterItem
{
    QString key;
    bool checkText = false;
    QString text;
    bool checkRange = false;
    double minimum = 0.0;
    double maximum = 0.0;
};

} // namespace kvrd::customTypes
