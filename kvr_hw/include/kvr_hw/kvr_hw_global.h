/*
 * Lets one header export its classes where KVR_HW_LIBRARY is defined and import them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(KVR_HW_LIBRARY)
#define KVR_HW_EXPORT Q_DECL_EXPORT
#else
#define KVR_HW_EXPORT Q_DECL_IMPORT
#endif
