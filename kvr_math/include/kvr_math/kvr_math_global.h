/*
 * Exports the marked classes where KVR_MATH_LIBRARY is defined and imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(KVR_MATH_LIBRARY)
#define KVR_MATH_EXPORT Q_DECL_EXPORT
#else
#define KVR_MATH_EXPORT Q_DECL_IMPORT
#endif
