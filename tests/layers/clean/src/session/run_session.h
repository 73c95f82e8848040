#include <QObject>
#include "run/core/decoder.h"
