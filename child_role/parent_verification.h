/*! Role selection.
 *
 *  verify_parent(): true (child role) when VELKOR_ONEFILE_PARENT holds the decimal id of a
 *  live process whose executable, canonicalised like the launcher's own path, is the same
 *  file and is not this process itself; false (parent role) otherwise. Reports nothing and
 *  changes nothing.
 */
#pragma once

bool verify_parent();
