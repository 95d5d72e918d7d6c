/*
 * Keeps an axis description in a JSON object that is also a QObject: the setters write into the
 * object itself and signal only real changes.
 */
#include "kvr_script/plot_axis.h"

#include <cmath>

namespace kvr::scr::plot {

axis::axis(const QJsonObject& description, QObject* parent) : QObject(parent), QJsonObject(description) {}

void axis::set_title(const QString& title)
{
    if (title == this->title())
        return;
    insert("title", title);
    emit title_changed(this->title());
}

void axis::set_min(double min)
{
    // Differences up to 1e-9 count as equal. The negated test also ignores NaN, for which the
    // comparison is false.
    if (!(std::fabs(this->min() - min) > 1e-9))
        return;
    insert("min", min);
    emit min_changed(this->min());
}

void axis::set_max(double max)
{
    if (!(std::fabs(this->max() - max) > 1e-9))
        return;
    insert("max", max);
    emit max_changed(this->max());
}

} // namespace kvr::scr::plot
