/*
 * Exports marked classes when KVR_SCRIPT_LIBRARY is defined, and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(KVR_SCRIPT_LIBRARY)
#define KVR_SCRIPT_EXPORT Q_DECL_EXPORT
#else
#define KVR_SCRIPT_EXPORT Q_DECL_IMPORT
#endif
