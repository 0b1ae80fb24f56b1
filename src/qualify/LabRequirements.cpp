/*
 * Looks up each check's ID in the settings, splits the text found there at commas, semicolons and
 * blanks, and sorts the items into accepted requirement IDs, kept by check ID, and notes on the
 * rest.
 */
#include "qualify/LabRequirements.h"

#include <QRegularExpression>

#include "common/HiddenCharacters.h"
#include "common/SettingsKeys.h"
#include "common/SettingsStore.h"

namespace qualify {

LabRequirements labRequirements(common::ISettingsStore* settings, const std::vector<Check>& checks) {
  LabRequirements out;
  if (!settings) return out;
  static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
  static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9._/:-]{1,40}$"));
  for (const Check& check : checks) {
    const QString key = QString::fromLatin1(check.id);
    const QString text = settings->value(common::keys::kApplication, common::keys::qualification::kGroup, key, QString());
    QStringList taken;
    for (const QString& item : text.split(separators, Qt::SkipEmptyParts)) {
      if (id.match(item).hasMatch())
        taken << item;
      else
        out.notes << QStringLiteral("%1: \"%2\" is no requirement ID (1 to 40 letters, digits and . _ - / :)")
                         .arg(key, common::text::withVisibleCodes(item.left(40), true));
    }
    // A check without an accepted ID gets no key, so looking it up by value() gives an empty list.
    if (!taken.isEmpty()) out.ids.insert(key, taken);
  }
  return out;
}

}  // namespace qualify
