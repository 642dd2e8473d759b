// What zornikat-plot writes and reads besides the data files: the format by OUT's extension,
// the check that OUT's folder takes a file, and the font.
#pragma once

#include <string>

#include "plot/plot.h"

namespace plottool {

// .svg, .pdf or .png in any letter case; a Failure otherwise.
zk::plot::ImageFormat FormatOf(const std::string& path);

// A Failure when path is a folder or its folder cannot take a file: found before the work.
void CheckWritable(const std::string& path);

// The font's bytes: $ZORNIKAT_PLOT_FONT when set, DejaVu Sans otherwise. A Failure that says
// which file and which package when it cannot be read.
std::string ReadFont();

}  // namespace plottool
