#pragma once

#include "kvr_script_global.h"

#include <QJsonObject>
#include <QObject>

#include <iterator>
#include <vector>

namespace kvr::scr {

class spec;

// The humps of a script spectrum inside a frequency band: its base line,
// smoothed further, is cut at its local minima, and each stretch between two
// successive minima is measured against the chord joining them. Updated by the
// spectrum after each computation, in the thread that computes; a reader in
// another thread holds the input lock of the channel's device meanwhile.
class KVR_SCRIPT_EXPORT spec_humps : public QObject
{
    Q_OBJECT

public:
    // begin and end are the bounding minima, as lines after the first line of
    // the band; sum adds the smoothed line after the starting minimum up to
    // and including the ending one; chord is the trapezoid under the straight
    // line between the two minima; excess = sum - chord.
    struct hump
    {
        double sum = 0.0;
        int begin = 0;
        int end = 0;
        double chord = 0.0;
        double excess = 0.0;
    };

    // {"left", "right" (Hz), "color", "smoothing": {"factor", "passes"}};
    // members absent or of another type read as 0, 0, 0, 1, 1. The spectrum
    // is the QObject parent when it lives in the calling thread.
    spec_humps(QObject* spectrum, const QJsonObject& args);

    void update();

    double x0() const { return m_x0; }
    double dx() const { return m_dx; }
    int color() const { return m_color; }
    int count() const { return static_cast<int>(m_humps.size()); }
    // The hump at i; an empty hump when i is not below the count.
    hump operator[](int i) const;
    // Appends the smoothed line from the first to the last line of the band.
    void get_line(std::back_insert_iterator<std::vector<double>> out) const;

private:
    kvr::scr::spec* m_spectrum = nullptr;
    double m_left = 0.0;
    double m_right = 0.0;
    int m_color = 0;
    int m_factor = 1;
    int m_passes = 1;
    int m_first = 0;
    int m_last = 0;
    double m_x0 = 0.0;
    double m_dx = 0.0;
    std::vector<double> m_line;
    std::vector<double> m_work;
    std::vector<hump> m_humps;
};

} // namespace kvr::scr

Q_DECLARE_METATYPE(kvr::scr::spec_humps*)
