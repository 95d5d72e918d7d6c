/*
 * Exports the library's classes while it is built, imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(KVR_CORE_LIBRARY)
#define KVR_CORE_EXPORT Q_DECL_EXPORT
#else
#define KVR_CORE_EXPORT Q_DECL_IMPORT
#endif
