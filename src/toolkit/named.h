// Controls carry their names, as the windows' code and the tests reach them by name.
#pragma once

#include <QObject>
#include <QString>

namespace toolkit {

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace toolkit
