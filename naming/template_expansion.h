/*! Directory template expansion.
 *
 *  Template syntax (the packer's template check accepts exactly what this accepts):
 *  - Every unit outside braces is literal and copied unchanged; a backslash has no meaning
 *    of its own. There is no escape, so no template produces a brace.
 *  - "{" opens a name, the next "}" closes it. A second "{" before the "}" drops the name
 *    collected so far and opens a new one: "{A{PID}" is "{PID}".
 *  - A closed name must be one of TEMP, PROGRAM, PROGRAM_BASE, PROGRAM_DIR, PID, HOME,
 *    CACHE_DIR, COMPANY, PRODUCT, VERSION, FILE_VERSION, PRODUCT_VERSION, RANDOM, TIME_US,
 *    TIME, compared without regard to ASCII case. Any other name fails, the empty one and
 *    names of 1024 units or more included.
 *  - A "}" with no name open fails.
 *  - A name still open at the template's end is dropped, and the expansion succeeds: "x{PID"
 *    gives "x".
 *  - Trailing backslashes of the output are removed after {TEMP}, {HOME} and {CACHE_DIR}.
 *
 *  expand_template(output, template_text, capacity): expands `template_text` into `output`
 *      (capacity units, terminator included).
 *      @return : true when the whole template was expanded; false for a name that fails (above),
 *      a literal unit that does not fit, a failed user-folder query or a failed nested
 *      expansion of {PROGRAM}. The output always holds the text expanded so far,
 *      NUL-terminated; values stored in the environment stay stored.
 *      A variable's text (other than {TEMP}'s, which is left out when it does not fit) that
 *      does not fit, a VELKOR_ONEFILE_PARENT value with a non-digit unit, and a stored
 *      value with a unit its generator never writes (a non-digit in VELKOR_ONEFILE_START or
 *      VELKOR_ONEFILE_TIME_US, a unit outside A-Z a-z 0-9 - _ in VELKOR_ONEFILE_RANDOM) are
 *      limit stops. A stored value that passes is used verbatim.
 *  append_text(position, text, capacity): copies `text` behind the text at `position`
 *      (capacity units from `position`); a text that does not fit is a limit stop.
 *  append_narrow_text(position, text, capacity): the same for narrow text; each byte must
 *      widen by itself to exactly one unit, anything else is a limit stop.
 */
#pragma once

#include <cstddef>

bool expand_template(wchar_t* output, const wchar_t* template_text, size_t capacity);
void append_text(wchar_t* position, const wchar_t* text, size_t capacity);
void append_narrow_text(wchar_t* position, const char* text, size_t capacity);
