/*
 * Decides whether a typed-in review counts as a sign-off, and gives the words for its outcome.
 * Neither switch has a default: an outcome that returns nothing inside it falls through to "not
 * reviewed" or to an empty view.
 */
#include "report/report_review.h"

#include <algorithm>

namespace motion {
namespace {

// Also true for an empty string, as all_of holds over an empty range.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

bool is_reviewed(const report_review& review) {
  if (blank(review.reviewer)) return false;
  switch (review.outcome) {
    case review_outcome::within_tolerance:
      return true;
    case review_outcome::action_taken:
      // "Action taken" without the action says nothing a later reader can check.
      return !blank(review.outcome_text);
    case review_outcome::none:
      break;
  }
  return false;
}

std::string_view outcome_words(review_outcome outcome) {
  switch (outcome) {
    case review_outcome::within_tolerance:
      return "Within tolerance";
    case review_outcome::action_taken:
      return "Action taken";
    case review_outcome::none:
      break;
  }
  return {};
}

}  // namespace motion
