#pragma once

#include "kvr_script_global.h"

#include <QJsonObject>
#include <QObject>

namespace kvr::scr::plot {

// Base of the tools drawn over a plot series: a colour and a visibility, read
// from the description members "color" and "visible".
class KVR_SCRIPT_EXPORT tool : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ is_visible WRITE set_visible NOTIFY visible_changed)
    Q_PROPERTY(int color READ color WRITE set_color NOTIFY color_changed)

public:
    explicit tool(const QJsonObject& description, QObject* parent = nullptr);

    virtual QJsonObject to_json() const;

    bool is_visible() const { return m_visible; }
    int color() const { return m_color; }

public slots:
    void set_visible(bool visible);
    void set_color(int color);

signals:
    void visible_changed();
    void color_changed();

private:
    int m_color = 0;
    bool m_visible = false;
};

} // namespace kvr::scr::plot
