/*
 * Turns a study's date and time into text of fixed width, so that comparing two such texts
 * compares the moments, and finds the position of the greatest.
 */
#include "waveform/filing_study.h"

#include <algorithm>

namespace motion {

std::string study_moment(std::string_view study_date, std::string_view study_time) {
  std::string date(study_date);
  date.resize(8, '0');
  std::string time(study_time);
  std::erase(time, ':');
  const std::size_t dot = time.find('.');
  std::string whole = time.substr(0, dot);
  std::string fraction = dot == std::string::npos ? std::string() : time.substr(dot + 1);
  // A time of "0930" gives "093000" here and the fraction "000000"; resize also cuts whatever goes
  // beyond six places.
  whole.resize(6, '0');
  fraction.resize(6, '0');
  return date + whole + fraction;
}

std::size_t filing_study_recording(const std::vector<std::string>& study_moments) {
  // max_element gives the first of equal largest ones.
  return static_cast<std::size_t>(std::max_element(study_moments.begin(), study_moments.end()) -
                                  study_moments.begin());
}

}  // namespace motion
