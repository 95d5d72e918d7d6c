#pragma once

#include "kvr_hw_global.h"

#include <QList>
#include <QMultiMap>
#include <QObject>
#include <QString>

namespace kvr::hw {

class adc;

// Finds the driver plug-ins of one folder once, at construction, and creates
// drivers by plug-in id. Files "*.so" and "*.dll" are taken in name order,
// ignoring case; files that do not load, plug-ins of another IID and root
// objects without the driver interface are skipped. Two plug-ins with the same
// id are both kept; drivers come from the one whose file name sorts last.
// The plug-ins' root objects belong to Qt's plug-in loader and stay loaded.
class KVR_HW_EXPORT hw : public QObject
{
    Q_OBJECT

public:
    hw(QString path, QObject* parent);
    ~hw() override;

    // A new driver of the plug-in with this id (exact, case-sensitive), or null.
    kvr::hw::adc* create_adc(const QString& id, QObject* parent);
    // Every registered id in ascending order; a shared id is listed once per plug-in.
    QList<QString> adcs() const;

private:
    // Among equal ids the plug-in inserted last comes first.
    QMultiMap<QString, QObject*> m_registry;
};

} // namespace kvr::hw
