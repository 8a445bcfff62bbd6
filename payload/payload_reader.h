/*! The payload reader: decodes the attached entry stream strictly front to back, through one
 *  131072-byte output window, and hands out exact byte counts.
 *
 *  open_payload       : checks the "QXJ" header of the configured block, creates the decoder
 *                       and the window. Fails only through fatal_error.
 *  open_payload_block : the same over any block in memory (tests feed fixtures through it).
 *  read_payload       : copies the next `count` (>= 1) bytes of the stream to `destination`.
 *                       No short reads: a damaged or truncated stream, or a read past the
 *                       end of the frame, ends the process with
 *                       "Error, couldn't decode attached data.".
 *  read_entry_name    : reads one name, unit by unit, into `name` (1024 units) up to and
 *                       including its 0 unit. An empty name is the end marker. A name longer
 *                       than 1023 units ends the process like a damaged stream; nothing is
 *                       stored past the buffer.
 *  finish_payload     : after the end marker: decodes the rest of the frame, discarding the
 *                       output, until the decoder reports the frame complete, so that the
 *                       decoder verifies the frame's content checksum when it carries one.
 *                       Ends the process with "Error, couldn't decode attached data." on a
 *                       checksum mismatch, a damaged or a truncated frame; returns only for a
 *                       whole frame. Nothing may be read afterwards. A frame without checksum
 *                       is decoded to its end all the same.
 *  close_payload      : frees the decoder and the window.
 *  One reader per process; only the main thread uses it.
 */
#pragma once

#include <cstdint>

void open_payload();
void open_payload_block(const unsigned char* block, uint64_t length);
void read_payload(void* destination, uint64_t count);
void read_entry_name(wchar_t* name);
void finish_payload();
void close_payload();
