#include <QString>
#include <qglobal.h>
#include "toolkit/qt_text.h"
