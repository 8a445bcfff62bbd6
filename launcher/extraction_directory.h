/*! Naming the extraction directory, in both roles.
 *
 *  name_extraction_directory: expands the configured directory template into
 *  extraction_directory (4096 units) and replaces it by its absolute form from
 *  GetFullPathNameW, which also turns forward slashes and "." / ".." components into a plain
 *  path. A full path that cannot be formed within 4095 units is a limit stop. Only after that
 *  is a failed expansion reported, with report_expansion_error and the template's text.
 */
#pragma once

void name_extraction_directory();
