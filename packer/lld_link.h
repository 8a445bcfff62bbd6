/*! Linking with lld instead of GNU ld.
 *
 *  GNU ld needs about 20 s for a 1 GiB payload: it reads the object in 4 KiB pieces, then reads
 *  its whole output back to compute the PE checksum. lld links the same in about 4 s. The mingw
 *  compiler driver always runs GNU ld, so the packer asks it (`-###`) for the link command it
 *  would run and runs that with ld.lld in place of collect2.
 *
 *  split_driver_line(line) : the arguments of one `-###` line, each between double quotes,
 *                            with \" and \\ inside.
 *  lld_link_command(driver_output, lld) : the link command from the driver's `-###` output
 *                            (the collect2 line), with `lld` as the program and without the LTO
 *                            plugin options, which lld does not take.
 *                            Throws PackerError when the output holds no collect2 line.
 */
#pragma once

#include <string>
#include <vector>

std::vector<std::string> split_driver_line(const std::string& line);
std::vector<std::string> lld_link_command(const std::string& driver_output, const std::string& lld);
