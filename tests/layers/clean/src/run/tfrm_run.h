#include <QWidget>
#include "toolkit/form.h"
