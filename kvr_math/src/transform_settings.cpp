/*
 * Exposes a transform's settings through another object without keeping a copy, so getters read
 * the transform's present values. With no transform, getters fall back to 0 or the rectangular
 * window, and setters drop the value rather than hold it for a later transform.
 */
#include "kvr_math/transform_settings.h"

namespace kvr::math {

double transform_settings::frequency() const
{
    return m_transform ? m_transform->frequency() : 0.0;
}

double transform_settings::resolution() const
{
    return m_transform ? m_transform->resolution() : 0.0;
}

fft::windows transform_settings::window() const
{
    // The fallback is a real window type, so a caller cannot tell it from a transform set to
    // rectangular.
    return m_transform ? m_transform->window() : fft::rectangular;
}

int transform_settings::lines() const
{
    return m_transform ? m_transform->lines() : 0;
}

int transform_settings::overlap() const
{
    return m_transform ? m_transform->overlap() : 0;
}

quint64 transform_settings::samples() const
{
    return m_transform ? m_transform->samples() : 0;
}

void transform_settings::set_frequency(double value)
{
    if (m_transform)
        m_transform->set_frequency(value);
}

void transform_settings::set_resolution(double value)
{
    if (m_transform)
        m_transform->set_resolution(value);
}

void transform_settings::set_window(fft::windows value)
{
    if (m_transform)
        m_transform->set_window(value);
}

void transform_settings::set_lines(int value)
{
    if (m_transform)
        m_transform->set_lines(value);
}

void transform_settings::set_overlap(int value)
{
    if (m_transform)
        m_transform->set_overlap(value);
}

} // namespace kvr::math
