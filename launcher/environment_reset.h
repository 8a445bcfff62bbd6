/*! Environment reset, parent role only, before the extraction directory is named.
 *
 *  reset_environment: removes VELKOR_ONEFILE_START, VELKOR_ONEFILE_TIME_US and
 *  VELKOR_ONEFILE_RANDOM, so that the directory gets fresh values, and sets
 *  VELKOR_ONEFILE_PARENT to this process's id in decimal, which names the directory and lets
 *  the child recognise its parent. Results of the environment calls are not examined.
 *  A process-id text that does not widen unit by unit is a limit stop.
 */
#pragma once

void reset_environment();
