// Statistics of plain numbers that the instrument's reading and the methods both take.
#pragma once

#include <vector>

namespace zk {

// The middle value (the upper of the two middle ones for an even count); 0 for no values. The
// values are taken by value, as nth_element reorders them.
double Median(std::vector<double> values);

}  // namespace zk
