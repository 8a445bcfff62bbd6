/*! Pack-time check of a directory template, accepting exactly what the launcher's expansion
 *  accepts, so that a refused template is one that would stop every start of the exe.
 *
 *  Scanning: "{" opens a variable (a second "{" restarts the name), "}" closes an open one,
 *  any other unit is literal; a "}" with no variable open fails (the launcher refuses it, so
 *  that no template yields a brace), and a variable still open at the end is dropped. Each closed
 * name must be one of the fifteen variables, compared without regard to ASCII case.
 *
 *  template_problem : @return : a short text naming the first bad variable, or "" when the
 *                     template expands. An empty template is refused: it names no directory.
 */
#pragma once

#include <string>

std::string template_problem(const std::u16string& template_text);

/*! With --cache the template must name the same directory at every start.
 *  @return : a text naming the first variable that changes from start to start ({PID}, {TIME},
 *  {TIME_US} or {RANDOM}, in any letter case) and why it is refused, or "". */
std::string cache_template_problem(const std::u16string& template_text);
