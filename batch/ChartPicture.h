#pragma once

#include <QString>

#include "CareerStats.h"

// Draws the survival chart (title, axes, one line per service with its mark, a legend with the
// careers each line counts) and saves it at `path`: SVG for a name ending in ".svg", else PNG.
// An existing file is replaced only once the new one is complete. Returns "" or the reason.
// Needs a QGuiApplication (for the fonts).
QString SaveChart(const SurvivalChart& chart, const QString& path);
