#pragma once

#include <QString>

namespace vovezero {

// The traffic-light settings that a result's state follows, apart from the
// local rules themselves: whether tags without a governing rule fall back to
// the point's own definitions, the colour texts of the five levels, and the
// element count beyond which a non-list value that claims a length is read
// only as far as it has members (so that a stored {"length": 4e9} cannot
// exhaust memory). A plain value: a snapshot may be handed to any thread.
struct ResultStateSettings
{
    bool kvrdFallbackEnabled = true;
    QString unknownColor;
    QString normalColor;
    QString attentionColor;
    QString warningColor;
    QString alarmColor;
    double largeListLength = 1048576;
};

} // namespace vovezero
