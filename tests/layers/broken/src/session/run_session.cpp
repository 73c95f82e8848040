#include "run/tfrm_run.h"
#include <QtWidgets/QDialog>
#include <QWidget>
#include "toolkit/form.h"
