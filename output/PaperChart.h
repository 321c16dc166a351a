#pragma once

// The odds chart inside the drawing module, for its entry (Paper.cpp): the callers outside reach
// it through PaperModule::DrawChart.

#include <string>

#include "Paper.h"

// Draws the chart into `sink`. Returns "" or the reason it could not be drawn.
std::string DrawChart(const LineChart& chart, PictureFormat format, const ByteSink& sink);
