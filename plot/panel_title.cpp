/*
 * Builds a panel's heading from its matched channel; a missing label or sensitivity becomes empty
 * text.
 */
#include "plot/panel_title.h"

namespace motion {

std::string panel_title(const matched_channel& channel) {
  const auto& definition = channel.definition;
  return std::to_string(channel.position + 1) + ' ' + definition.label.value_or("") + " [" +
         definition.sensitivity.value_or("") + ']';
}

}  // namespace motion
