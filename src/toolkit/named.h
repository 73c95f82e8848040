// Controls carry their names, as the windows' code and the tests reach them by name.
#pragma once

#include <QObject>
#include <QPushButton>
#include <QString>

namespace toolkit {

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A named button with an optional hint.
inline QPushButton* NamedButton(QWidget* parent, const char* name, const char* text,
                                const char* hint = nullptr) {
  auto* b = Named(new QPushButton(QString::fromLatin1(text), parent), name);
  if (hint) b->setToolTip(QString::fromLatin1(hint));
  return b;
}

}  // namespace toolkit
