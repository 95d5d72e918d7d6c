/*
 * Tells whether any receiver is connected to stateChanged, looking up the signal's meta method
 * once and reusing it for later calls.
 */
#include "trellis_modules_notifier.h"

#include <QMetaMethod>

TrellisModulesNotifier::TrellisModulesNotifier(QObject* parent) : QObject(parent) {}

TrellisModulesNotifier::~TrellisModulesNotifier() = default;

bool TrellisModulesNotifier::stateObserved() const
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&TrellisModulesNotifier::stateChanged);
    return isSignalConnected(signal);
}
