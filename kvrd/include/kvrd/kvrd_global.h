#pragma once

#include <QtCore/qglobal.h>

#if defined(KVRD_LIBRARY)
#define KVRD_EXPORT Q_DECL_EXPORT
#else
#define KVRD_EXPORT Q_DECL_IMPORT
#endif
