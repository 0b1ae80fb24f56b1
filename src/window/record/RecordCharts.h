#pragma once
// The record window's two plots, built from the recorded values: the readings
// of one run against the point's flow window, and the linearisation curve.

#include <QString>

#include "record/store/SessionRecord.h"

class QChart;
class QChartView;
class QWidget;

namespace window::recordcharts {

// The meter's flow at each reading, the flow window as a band, the
// transmitter's X bits on a second axis. Series names: "Flow", "Window",
// "X bits". An empty chart for no run.
QChart* runChart(const record::store::MatchRun* run);

// X bits against Y bits of the table, "As found" and "As left"; the negative
// half (held as magnitudes) drawn below zero.
QChart* curveChart(const record::store::SessionRecord& session);

// A resizable window of its own showing `chart` (it takes the chart).
QWidget* openPlotWindow(QChart* chart, const QString& title, QWidget* parent);

}  // namespace window::recordcharts
