#include <QObject>
#include "run/core/decoder.h"
#include "toolkit/qt_text.h"
