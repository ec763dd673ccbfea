#pragma once

#include <string>
#include <string_view>

namespace motion {

// What the reviewer decided about the motion the report shows.
enum class review_outcome { none, within_tolerance, action_taken };

// The review typed in before the report is written: who reviewed it, the outcome with a line of
// text, a comment, and when it was entered. Empty: the report is written without a review (the
// command line, or a reviewer who left the fields empty). Plain C++, UTF-8 throughout.
struct report_review {
  std::string reviewer;
  review_outcome outcome = review_outcome::none;
  std::string outcome_text;  // the line with the outcome: what is within it, or the action taken
  std::string comment;       // may hold line breaks
  std::string entered;       // when it was entered, as local_time_text writes it
};

// Whether the review signs the page off: a reviewer named and an outcome chosen, an action taken
// said in its line. Anything less is no review, and the page says "Not reviewed".
bool is_reviewed(const report_review& review);

// "Within tolerance", "Action taken"; empty for none.
std::string_view outcome_words(review_outcome outcome);

}  // namespace motion
