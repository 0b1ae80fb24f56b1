/*
 * Turns the verification series of a session into a table of texts and then into the certificate's
 * HTML. seriesRows() makes plain texts, with line breaks in the head, and knows nothing of markup;
 * seriesTable() escapes them and adds the tags. seriesResults() picks the latest series of each
 * stage, prints one table when both stages share a series, and ends with a sentence for each
 * unfinished series.
 */
#include "record/report/CertificateSeries.h"

#include "record/report/CertificateMarkup.h"
#include "record/report/Quantities.h"
#include "record/report/SeriesResults.h"

namespace record::report {

namespace {

QString fs(const std::optional<double>& v) { return v ? quantities::percentFs(*v) : markup::kMissing; }

}  // namespace

std::vector<QStringList> seriesRows(const SessionSeries& s) {
  using markup::kMissing;
  // Each row has eight cells in the order of this head, the first row. A new column needs a cell
  // in the point rows and in the zero rows below too.
  std::vector<QStringList> rows = {{QStringLiteral("Point"), QStringLiteral("Up\n% FS"), QStringLiteral("Down\n% FS"),
                                    QStringLiteral("Hysteresis\n% FS"), QStringLiteral("Repeatability\n% FS"),
                                    QStringLiteral("Mean error\n% FS"), QStringLiteral("U (k)\n% FS"),
                                    QStringLiteral("Decision")}};
  for (const SeriesPoint& p : s.points) {
    const std::optional<ErrorStatement>& e = p.statement;
    // U is shown only together with its k, since an expanded uncertainty without its coverage
    // factor cannot be interpreted; if either is absent the cell is a dash.
    const QString u = e && e->expandedFs && e->budget.k
                          ? QStringLiteral("%1 (%2)").arg(quantities::uncertainty(*e->expandedFs),
                                                          quantities::coverageFactor(*e->budget.k))
                          : kMissing;
    rows.push_back({markup::pointName(p.percent), fs(p.figures.up), fs(p.figures.down), fs(p.figures.hysteresis),
                    fs(p.figures.repeatability), fs(p.figures.meanError), u,
                    e && e->decision ? metrology::conformityText(*e->decision) : kMissing});
  }
  // The zero has no up and down approaches, so its three figures go into the mean error column and
  // the other cells stay blank, not dashes.
  const struct {
    const char* name;
    std::optional<double> value;
  } zeros[] = {{"Zero before", s.zero.before}, {"Zero after", s.zero.after}, {"Zero drift", s.zero.drift}};
  for (const auto& z : zeros)
    rows.push_back({QLatin1String(z.name), QString(), QString(), QString(), QString(), fs(z.value), QString(), QString()});
  return rows;
}

}  // namespace record::report

namespace record::report::certificate {

namespace {

using namespace markup;

QString seriesTable(const SessionSeries& s, const QString& stage) {
  const QString html =
      QStringLiteral("<p><b>%1</b>: series %2, %3 pass(es), %4 steps.</p>").arg(stage).arg(s.number).arg(s.passes).arg(s.steps);
  const std::vector<QStringList> texts = seriesRows(s);
  QString rows;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    QStringList cells;
    // Escaping comes first: done after the replacement, it would turn the inserted break tags into
    // visible text.
    for (const QString& t : texts[i]) cells << esc(t).replace(QStringLiteral("\n"), QStringLiteral("<br/>"));
    rows += row(cells, i == 0 ? QStringLiteral("th") : QStringLiteral("td"));
  }
  return html + table(rows);
}

}  // namespace

QString seriesResults(const store::SessionRecord& session) {
  // The pointers found and left are compared by address below, so this vector must stay alive and
  // unchanged until the tables are written.
  const std::vector<SessionSeries> all = sessionSeries(session);
  if (all.empty()) return QString();
  QString html = heading(QStringLiteral("Verification series: hysteresis, repeatability and the zero"));
  // This explanation is fixed text: a change to how the series figures or their U are computed has
  // to be repeated here.
  html += QStringLiteral(
      "<p>Each point verified in series (DKD-R 6-1, EURAMET cg-17): approached from below on the way up and from "
      "above on the way down, the sequence repeated, the zero verified before the first point and after the last. "
      "Up and down: the mean errors of each approach; hysteresis = down \u2212 up; repeatability: the largest "
      "spread between the verifications of one approach; mean error = (up + down) / 2. U adds to a single "
      "verification's budget the hysteresis, the repeatability and the zero's drift, each rectangular with half "
      "the figure as its half-width, and is never smaller than that of a single verification of the point; the "
      "decision applies to the mean error with that U.</p>");
  const SessionSeries* found = latestSeries(all, false);
  const SessionSeries* left = latestSeries(all, true);
  // One series can be the latest for both stages; it is then printed once under a joint title, and
  // the next line skips it.
  if (found) html += seriesTable(*found, found == left ? QStringLiteral("As found and as left") : QStringLiteral("As found"));
  if (left && left != found) html += seriesTable(*left, QStringLiteral("As left"));
  // This runs over all the series, not just the two chosen, so that an unfinished one is named
  // even when a finished one supplies the tables.
  for (const SessionSeries& s : all)
    if (!s.finished)
      html += QStringLiteral("<p>Series %1 is unfinished: %2 of its %3 steps were verified; each counts as a "
                             "single verification of its point.</p>")
                  .arg(s.number)
                  .arg(s.completed)
                  .arg(s.steps);
  return html;
}

}  // namespace record::report::certificate
