#pragma once
// The date text (date_disp, date_disp2) and get_d3d_mode.
#include <ctime>
#include <functional>
#include <string>

namespace lumeno::misc {

// The local time the date text shows; tests set a fixed clock. Default: the system's local time.
std::function<std::tm()>& LocalTimeSource();

// Builds the date text of a CP932 format: "%" and a letter inserts y year, m month, d day (decimal),
// h hour, n minute, s second (two digits each) as full-width digits; other letters insert nothing.
std::string DateText(const std::string& format, const std::tm& t);

void RegisterMiscCommands();

}  // namespace lumeno::misc
