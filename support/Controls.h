#pragma once
// A window's controls as an operator's tools find them: by objectName. A
// control that is not there ends the run at once with its name, so a renamed
// or missing control cannot pass a test by accident.

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <vector>

template <class T>
T* control(const QObject& window, const QString& name) {
  T* c = window.findChild<T*>(name);
  if (!c) qFatal("no control %s of the expected type", qPrintable(name));
  return c;
}

// One of a row of controls, named name_index.
template <class T>
T* control(const QObject& window, const QString& name, int index) {
  return control<T>(window, name + QLatin1Char('_') + QString::number(index));
}

// The whole row name_0 .. name_(count-1), in order.
template <class T>
std::vector<T*> controls(const QObject& window, const QString& name, int count) {
  std::vector<T*> row;
  row.reserve(count);
  for (int i = 0; i < count; ++i) row.push_back(control<T>(window, name, i));
  return row;
}
