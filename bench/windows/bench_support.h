/*! Small helpers shared by the Windows bench programs.
 *
 *  performance_ticks : QueryPerformanceCounter's value. The counter is system-wide, so values
 *                      taken in different processes can be subtracted.
 *  ticks_to_seconds  : a tick difference in seconds.
 *  filetime_now      : the system time in 100 ns units (the unit of process creation times).
 *  cpu_seconds       : the processor time (user and kernel) the process has used so far; less
 *                      sensitive to other load on the machine than the time on the clock.
 *                      Wine counts it in steps of 10 ms, and reports too little for another
 *                      process, so it is only taken of the bench program's own.
 *  read_whole_file   : the file's bytes. @return : false after printing a line that names the
 *                      file, when it cannot be opened or read.
 */
#pragma once

#include <cstdint>
#include <vector>

uint64_t performance_ticks();
double ticks_to_seconds(uint64_t ticks);
uint64_t filetime_now();
double cpu_seconds(void* process);
bool read_whole_file(const wchar_t* path, std::vector<unsigned char>& bytes);
