/*
 * Takes a meter serial, a date and a correction from four fields, has their effect on the sessions
 * worked out, and lists it with one row per point. showImpact() reads the fields, fetches the
 * sessions, fills the table and enables the Save button; save() then writes the result kept from
 * that run. The kept result points into the kept list of sessions, so the list may be replaced
 * only once the old result has been dropped. Messages, good or bad, go to the one label above the
 * table.
 */
#include "window/dialogs/ImpactWindow.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/Numbers.h"
#include "record/report/ImpactExport.h"
#include "record/report/Quantities.h"

namespace window {

namespace {

// A free function has no tr() of its own, so it borrows the window's to stay in the same
// translation context.
QString decision(const std::optional<metrology::Conformity>& c) {
  return c ? metrology::conformityText(*c) : ImpactWindow::tr("no decision");
}

// An error and a U as every report shows them (Quantities.h).
QString uncertainty(const std::optional<double>& v) {
  return v ? record::report::quantities::uncertainty(*v) : QStringLiteral("\u2014");
}

}  // namespace

ImpactWindow::ImpactWindow(Sessions sessions, QWidget* parent)
    : QWidget(parent, Qt::Window), sessions_(std::move(sessions)) {
  setObjectName(QStringLiteral("ImpactWindow"));
  setWindowTitle(tr("Impact of a reference found out of tolerance"));
  resize(980, 520);
  auto* column = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // The pointer comes in by reference, so each call sets the member itself as well as adding the
  // row to the form.
  const auto field = [&](QLineEdit*& edit, const QString& name, const QString& label, const QString& tip) {
    edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setToolTip(tip);
    form->addRow(label, edit);
  };
  field(txtMeter, QStringLiteral("txtImpactMeter"), tr("Reference &meter serial"), tr("The meter found out of tolerance"));
  field(txtSince, QStringLiteral("txtImpactSince"), tr("Last good &calibration (yyyy-mm-dd)"),
        tr("Every session of the meter on this day or later is judged again"));
  field(txtPercent, QStringLiteral("txtImpactPercent"), tr("As-found correction, &% of reading"),
        tr("From the meter's new certificate: added to its readings (\".\" as the decimal point)"));
  field(txtOffset, QStringLiteral("txtImpactOffset"), tr("and &flow units"),
        tr("From the meter's new certificate: added to its readings (\".\" as the decimal point)"));
  txtPercent->setText(QStringLiteral("0"));
  txtOffset->setText(QStringLiteral("0"));
  column->addLayout(form);
  auto* buttons = new QHBoxLayout;
  btnShow = new QPushButton(tr("&Show the impact"), this);
  btnShow->setObjectName(QStringLiteral("btnImpactShow"));
  btnSave = new QPushButton(tr("&Save report\u2026"), this);
  btnSave->setObjectName(QStringLiteral("btnImpactSave"));
  // Stays off until showImpact() has a result, and goes off again whenever that method starts.
  btnSave->setEnabled(false);
  buttons->addWidget(btnShow);
  buttons->addWidget(btnSave);
  buttons->addStretch();
  column->addLayout(buttons);
  lblImpact = new QLabel(this);
  lblImpact->setObjectName(QStringLiteral("lblImpact"));
  lblImpact->setWordWrap(true);
  column->addWidget(lblImpact);
  // Columns closes the enum and so equals the number of columns before it, 9. The header texts
  // here and the cells in showImpact() follow the enum's order; a new column has to be added in
  // all three places.
  tblImpact = new QTableWidget(0, Columns, this);
  tblImpact->setObjectName(QStringLiteral("tblImpact"));
  tblImpact->setHorizontalHeaderLabels({tr("Session"), tr("Day"), tr("Transmitter"), tr("Certificates"), tr("Point"),
                                        tr("Stage"), tr("Error % FS: recorded \u2192 corrected"),
                                        tr("U % FS"), tr("Decision: recorded \u2192 corrected")});
  tblImpact->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblImpact->horizontalHeader()->setStretchLastSection(true);
  column->addWidget(tblImpact, 1);
  // The default way to ask for a path, which setChoosePath() can replace. A cancelled file dialog
  // returns an empty string, and save() takes that as nothing to do.
  choose_ = [](QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, tr("Save the impact report"), QString(),
                                        tr("PDF (*.pdf);;CSV (*.csv)"));
  };
  connect(btnShow, &QPushButton::clicked, this, &ImpactWindow::showImpact);
  connect(btnSave, &QPushButton::clicked, this, &ImpactWindow::save);
}

// Only fills in the two fields: the table stays as it is until showImpact() runs. Without a date
// the field is emptied, so showImpact() asks for one rather than using the previous meter's.
void ImpactWindow::setMeter(const QString& serial, const std::optional<QDate>& calibrated) {
  txtMeter->setText(serial);
  txtSince->setText(calibrated ? calibrated->toString(Qt::ISODate) : QString());
}

bool ImpactWindow::showImpact() {
  // The old result goes first, before any field is checked. A refused input thus leaves an empty
  // table and nothing to save, and no result is left pointing into held_ when that list is
  // replaced below.
  impact_.reset();
  btnSave->setEnabled(false);
  tblImpact->setRowCount(0);
  const QString meter = txtMeter->text().trimmed();
  // Text that is no real day gives an invalid date: "2024-02-30" is refused below just as "abc"
  // is.
  const QDate since = QDate::fromString(txtSince->text().trimmed(), Qt::ISODate);
  const std::optional<double> percent = common::num::StrictNumber(txtPercent->text());
  const std::optional<double> offset = common::num::StrictNumber(txtOffset->text());
  QString why;
  // Only the first problem is told, in the order of the fields. An empty text in why means that
  // all of them passed.
  if (meter.isEmpty()) why = tr("Type the reference meter's serial number.");
  else if (!since.isValid()) why = tr("The last good calibration is not a date (yyyy-mm-dd).");
  else if (!percent || !offset) why = tr("The correction is not a number (\".\" as the decimal point).");
  if (!why.isEmpty()) {
    // The reason is escaped because it stands inside markup: a "<" in it would otherwise be read
    // as the start of a tag.
    lblImpact->setText(QStringLiteral("<span style=\"color:#c00000\">%1</span>").arg(why.toHtmlEscaped()));
    return false;
  }
  // The sessions are kept in the member, not in a local, because each point of the result refers
  // to its session by pointer. With no source set the list is empty and the table simply gets no
  // rows.
  held_ = sessions_ ? sessions_() : std::vector<record::report::ImpactSession>{};
  impact_ = record::report::impactOf(held_, meter, since, {*percent, *offset});
  const QStringList lines = record::report::impactLines(*impact_);
  lblImpact->setText((lines.mid(1, 2)).join(u' ').toHtmlEscaped());
  for (const record::report::ImpactPoint& p : impact_->points) {
    const int row = tblImpact->rowCount();
    tblImpact->insertRow(row);
    const record::store::SessionInfo& i = p.session->record.info;
    // One text for each Column, in enum order. The day is that of the computer's time zone: a
    // start at 23:30 UTC shows as the next day on a computer two hours ahead. Where arg() takes
    // several texts at once it fills the markers in one pass, so a percent sign inside a value is
    // not taken for a marker.
    const QStringList cells = {QString::number(i.id),
                               i.start.toLocalTime().date().toString(Qt::ISODate),
                               i.identity.serial,
                               p.session->certificates.join(QStringLiteral(", ")),
                               p.label,
                               p.stage,
                               QStringLiteral("%1 \u2192 %2")
                                   .arg(record::report::quantities::percentFs(p.errorFs),
                                        record::report::quantities::percentFs(p.correctedErrorFs)),
                               QStringLiteral("%1 \u2192 %2").arg(uncertainty(p.expandedFs), uncertainty(p.correctedExpandedFs)),
                               QStringLiteral("%1 \u2192 %2%3")
                                   .arg(decision(p.decision), decision(p.correctedDecision),
                                        p.changed() ? tr("  CHANGED") : QString())};
    for (int c = 0; c < Columns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // The whole row turns bold, not just the decision, so that a changed point stands out in
      // whichever column is in view.
      if (p.changed()) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
      }
      tblImpact->setItem(row, c, item);
    }
  }
  tblImpact->resizeColumnsToContents();
  btnSave->setEnabled(true);
  return true;
}

// Writes the result of the last showImpact(), not the fields as they read now: a percentage edited
// since then has no effect on the report until the impact is shown again.
void ImpactWindow::save() {
  if (!impact_) return;
  const QString path = choose_ ? choose_(this) : QString();
  if (path.isEmpty()) return;
  // A returned text is the reason for a failure; no text means that the report was written. The
  // result is kept either way, so saving can be tried again with another path.
  if (const std::optional<QString> why = record::report::saveImpact(*impact_, path))
    lblImpact->setText(QStringLiteral("<span style=\"color:#c00000\">%1</span>").arg(why->toHtmlEscaped()));
  else
    lblImpact->setText(tr("The report is in %1.").arg(path).toHtmlEscaped());
}

}  // namespace window
