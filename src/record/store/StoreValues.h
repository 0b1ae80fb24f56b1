#pragma once
// How the store's writes and reads turn values into bound parameters and
// columns back into values: shared by the files of the store.

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

#include "core/Journal.h"
#include "record/store/Codes.h"

namespace record::store {

// A null QString binds as NULL; the record keeps an empty text as empty.
inline QVariant str(const QString& s) { return QVariant(s.isNull() ? QStringLiteral("") : s); }
inline QVariant text(const std::optional<QString>& v) { return v ? str(*v) : QVariant(QMetaType(QMetaType::QString)); }
inline QVariant number(const std::optional<double>& v) {
  return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

inline std::optional<QString> optText(const QVariant& v) {
  if (v.isNull()) return std::nullopt;
  return v.toString();
}
inline std::optional<double> optNumber(const QVariant& v) {
  if (v.isNull()) return std::nullopt;
  return v.toDouble();
}
inline std::optional<QDateTime> optTime(const QVariant& v) {
  if (v.isNull()) return std::nullopt;
  return codes::timeFrom(v.toString());
}

// The values of one statement, in the order of its placeholders: the store
// binds them by place when the statement runs, at once or from the file of
// pending rows (Durability::write).
class Binder {
 public:
  Binder() { values_.reserve(16); }
  void add(const QVariant& v) { values_.append(v); }
  QVariantList take() { return std::move(values_); }

 private:
  QVariantList values_;
};

// A point's columns as match_runs and verification_runs both keep them:
// row_index, percent, lower_limit, upper_limit, readings, tolerance,
// full_scale, units, times_thousand, in this order.
inline void bindPoint(Binder& values, const core::journal::MatchSetup& m) {
  for (const QVariant& v : {QVariant(m.row), QVariant(m.percent), QVariant(m.lowerLimit), QVariant(m.upperLimit),
                            QVariant(m.readings), str(m.tolerance), QVariant(m.fullScale), str(m.units),
                            QVariant(m.timesThousand ? 1 : 0)})
    values.add(v);
}
// The same columns read from a row of a query, from column `first` on.
inline core::journal::MatchSetup pointFrom(const QSqlQuery& q, int first) {
  core::journal::MatchSetup m;
  m.row = q.value(first).toInt();
  m.percent = q.value(first + 1).toInt();
  m.lowerLimit = q.value(first + 2).toDouble();
  m.upperLimit = q.value(first + 3).toDouble();
  m.readings = q.value(first + 4).toInt();
  m.tolerance = q.value(first + 5).toString();
  m.fullScale = q.value(first + 6).toDouble();
  m.units = q.value(first + 7).toString();
  m.timesThousand = q.value(first + 8).toInt() != 0;
  return m;
}

}  // namespace record::store
