/*
 * Keeps a copy of each computed cepstrum so that scripts can read it as a JSON array. The update
 * hook fills the copy under the device's input lock and data() takes that same lock, so a reader
 * in another thread never meets a half-written copy.
 */
#include "kvr_script/ceps.h"

#include <kvr_core/device_hold.h>

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

namespace kvr::scr {

// The device is null for a null channel or one whose root is not a kvr::device.
ceps::ceps(kvr::analog_data* channel)
    : kvr::math::ceps(channel), m_device(channel ? qobject_cast<kvr::device*>(channel->root()) : nullptr)
{
}

QJsonArray ceps::data() const
{
    const kvr::device_hold locked(m_device);
    QJsonArray out;
    for (double v : m_last)
        out.append(v);
    return out;
}

void ceps::after_updating()
{
    // Called under the device's input lock; the array is built when read.
    m_last.assign(begin(), end());
}

void ceps::set_name(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit name_changed();
}

void ceps::set_color(int color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit color_changed();
}

void ceps::set_visible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visible_changed();
}

} // namespace kvr::scr
