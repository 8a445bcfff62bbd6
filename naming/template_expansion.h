/*! Directory template expansion.
 *
 *  expand_template(output, template_text, capacity): expands `template_text` into `output`
 *      (capacity units, terminator included). Variables are names in braces, matched without
 *      regard to ASCII case: TEMP, PROGRAM, PROGRAM_BASE, PROGRAM_DIR, PID, HOME, CACHE_DIR,
 *      COMPANY, PRODUCT, VERSION, FILE_VERSION, PRODUCT_VERSION, RANDOM, TIME_US, TIME.
 *      @return : true when the whole template was expanded; false for an unknown name, a
 *      literal unit that does not fit, a failed folder query or a failed nested expansion.
 *      The output always holds the text expanded so far, NUL-terminated.
 *      A variable text (other than {TEMP}'s) that does not fit is a limit stop.
 *  append_text(position, text, capacity): copies `text` behind the text at `position`.
 *  append_narrow_text(position, text, capacity): the same for narrow text whose every byte
 *      widens to exactly one unit; anything else is a limit stop.
 */
#pragma once

#include <cstddef>

bool expand_template(wchar_t* output, const wchar_t* template_text, size_t capacity);
void append_text(wchar_t* position, const wchar_t* text, size_t capacity);
void append_narrow_text(wchar_t* position, const char* text, size_t capacity);
