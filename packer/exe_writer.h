/*! Writes a packed exe: a prebuilt launcher stub with three sections appended.
 *
 *  The stub is a finished launcher image without configuration, payload or resources. The
 *  output is the stub's bytes, then, each at the next page in the file and in the image:
 *    .qxjc  the configuration record (configuration_record.h), identity patched in at the end;
 *    .qxj   the payload block's length (u64 LE) and the block itself (payload_block.h),
 *           streamed in as it is compressed;
 *    .rsrc  the resource section, built for its address once the block's size is known.
 *  All three are initialised, read-only data. The stub's headers are then patched in place:
 *  three more section headers, the section count, the image and initialised-data sizes, the
 *  resource directory, and a checksum of 0, as the launcher's linker leaves it. Every byte is
 *  written once, apart from these few fields: the write costs what writing the exe costs.
 *
 *  check_stub : @return : "" for a stub the writer can extend: PE32+ for x86-64, page-sized
 *      file and section alignment, room for three more section headers, no resources, no
 *      certificate, nothing behind its last section and none of the three section names.
 *      Otherwise the first fault found.
 *  write_packed_exe : writes the exe to `out`; `resource_section` returns the section's bytes
 *      for its address. Throws PackerError on a write or compression failure, or for a
 *      payload above 4 GiB compressed.
 */
#pragma once

#include "packer/configuration_record.h"
#include "packer/payload_block.h"

#include <functional>
#include <string>

std::string check_stub(const std::string& stub);

using ResourceSectionBuilder = std::function<std::string(uint32_t section_address)>;

WrittenBlock write_packed_exe(OutputFile& out, const std::string& stub,
                              const ConfigurationRecordBytes& record,
                              const std::vector<SourceEntry>& entries,
                              const CompressionSettings& settings, const ProgressReport& progress,
                              const ResourceSectionBuilder& resource_section);
