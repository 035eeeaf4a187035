// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cause table as the user's guide shows it.
#include <string>
#include <string_view>

namespace korvel::tools {

// Text made safe inside an HTML element or attribute.
std::string HtmlEscaped(std::string_view text);

// <table class="causes">: a row per cause, with the line as the log shows it
// for example parameters, what it means and what to do.
std::string CausesHtml();

}  // namespace korvel::tools
