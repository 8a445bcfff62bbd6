/*
 * Reads a packed exe's payload and configuration back through its PE section table. locate_block
 * checks the block's length, header and trailer against the payload section. StreamDecoder then
 * decompresses the frame between header and trailer on demand, and read_payload_entries parses the
 * entry stream from it. Each entry's data is wrapped in a CountingReader so the decoder can skip
 * whatever the visitor leaves unread. extraction_path turns entry names into host paths below a
 * directory and refuses names that could leave it.
 */
#include "packer/payload_inspect.h"

#include "build/launcher_config.h"
#include "packer/entry_names.h"
#include "packer/file_io.h"
#include "packer/packer_error.h"
#include "packer/pe_file.h"
#include "packer/system.h"
#include "packer/text_encoding.h"
#include "payload/payload_format.h"

#include <cstring>
#include <memory>
#include <vector>
#include <zstd.h>

namespace {

struct DecoderDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

struct BlockPlace {
    uint64_t offset = 0; // of the block in the file
    uint64_t length = 0;
    // The section's raw size, reported as the payload's share of the file.
    uint64_t section_file_size = 0;
};

BlockPlace locate_block(const InputFile& file) {
    std::string problem;
    const std::optional<PeImage> image = read_pe_image(file, problem);
    if (!image) fail("'" + file.path() + "': " + problem);
    const PeSection* section = image->find_section(payload_section_name);
    if (!section)
        fail("'" + file.path() + "' carries no payload (no " + payload_section_name + " section)");
    // Only bytes that are both in the file and in the mapped section count as room for the length
    // field and the block.
    const uint64_t room = std::min(section->virtual_size, section->raw_size);
    unsigned char field[8];
    // Checking room against the block offset here keeps room - payload_section_block_offset below
    // from wrapping.
    if (room < payload_section_block_offset || !file.read_at(section->raw_offset, field, 8))
        fail("'" + file.path() + "': payload section is truncated");
    // The length field sits at the section's start and the block follows it at
    // payload_section_block_offset.
    BlockPlace place{section->raw_offset + payload_section_block_offset, load_u64(field),
                     section->raw_size};
    const uint64_t smallest = payload_format::header_size + payload_format::trailer_size;
    unsigned char header[3], trailer[8];
    // Each test runs only if the ones before it passed, so the trailer is read only when the
    // length fits the section; the trailer must equal the block length minus its own size, which
    // is its own offset.
    if (place.length < smallest || place.length % payload_format::block_alignment != 0 ||
        place.length > room - payload_section_block_offset ||
        !file.read_at(place.offset, header, sizeof header) ||
        std::memcmp(header, payload_format::header, sizeof header) != 0 ||
        !file.read_at(place.offset + place.length - 8, trailer, sizeof trailer) ||
        load_u64(trailer) != place.length - payload_format::trailer_size)
        fail("'" + file.path() + "': payload block is damaged");
    return place;
}

// Decodes the frame that follows the block's header, on demand, in fixed-size pieces.
class StreamDecoder : public EntryDataReader {
  public:
    // Input runs from just after the header to just before the trailer, so the decoder never
    // receives those bytes.
    StreamDecoder(const InputFile& file, const BlockPlace& place)
        : file_(file), next_input_(place.offset + payload_format::header_size),
          input_end_(place.offset + place.length - payload_format::trailer_size),
          context_(ZSTD_createDCtx()), input_(ZSTD_DStreamInSize()),
          output_(ZSTD_DStreamOutSize()) {
        if (!context_) fail("cannot create a decompression context");
    }

    void read(void* destination, size_t count) override {
        auto* bytes = static_cast<unsigned char*>(destination);
        while (count > 0) {
            // The output buffer is refilled only once every decoded byte in it has been taken.
            if (output_pos_ == output_size_) refill();
            const size_t take = std::min(count, output_size_ - output_pos_);
            std::memcpy(bytes, output_.data() + output_pos_, take);
            output_pos_ += take, bytes += take, count -= take;
        }
    }

    // Decoded bytes are dropped through a 4 KiB stack buffer, so skipping a large entry still
    // decodes it but keeps memory fixed.
    void skip(uint64_t count) {
        unsigned char sink[4096];
        while (count > 0) {
            const size_t take = size_t(std::min<uint64_t>(count, sizeof sink));
            read(sink, take);
            count -= take;
        }
    }

  private:
    void refill() {
        while (true) {
            // A new input chunk is read only when zstd has consumed the last one, and never past
            // input_end_.
            if (in_.pos == in_.size && next_input_ < input_end_) {
                const size_t take =
                    size_t(std::min<uint64_t>(input_.size(), input_end_ - next_input_));
                if (!file_.read_at(next_input_, input_.data(), take)) damaged();
                next_input_ += take;
                in_ = {input_.data(), take, 0};
            }
            ZSTD_outBuffer out = {output_.data(), output_.size(), 0};
            const size_t result = ZSTD_decompressStream(context_.get(), &out, &in_);
            if (ZSTD_isError(result)) damaged();
            output_size_ = out.pos, output_pos_ = 0;
            // A call may consume input without producing output; the loop then feeds more.
            if (out.pos > 0) return;
            // No output with all input consumed means the frame ended early or needs bytes beyond
            // the block.
            if (in_.pos == in_.size && next_input_ >= input_end_) damaged();
        }
    }

    [[noreturn]] void damaged() const {
        fail("'" + file_.path() + "': payload stream is damaged or truncated");
    }

    const InputFile& file_;
    uint64_t next_input_;
    uint64_t input_end_;
    std::unique_ptr<ZSTD_DCtx, DecoderDeleter> context_;
    std::vector<unsigned char> input_;
    std::vector<unsigned char> output_;
    ZSTD_inBuffer in_ = {nullptr, 0, 0};
    size_t output_size_ = 0;
    size_t output_pos_ = 0;
};

// Counts what the visitor pulls, so the rest of the entry can be skipped.
class CountingReader : public EntryDataReader {
  public:
    CountingReader(StreamDecoder& decoder, uint64_t size) : decoder_(decoder), left_(size) {}
    void read(void* destination, size_t count) override {
        // Checked before decoding, so a visitor that pulls more than the entry's size fails
        // without consuming the next entry's bytes.
        if (count > left_) fail("payload reader: read past the end of an entry");
        decoder_.read(destination, count);
        left_ -= count;
    }
    uint64_t left() const { return left_; }

  private:
    StreamDecoder& decoder_;
    uint64_t left_;
};

} // namespace

void read_payload_entries(const std::string& exe_path, const EntryVisitor& on_entry) {
    // file is declared before decoder, so it outlives the decoder that holds a reference to it.
    const InputFile file(exe_path);
    StreamDecoder decoder(file, locate_block(file));
    while (true) {
        std::u16string name;
        while (true) {
            unsigned char unit[2];
            decoder.read(unit, sizeof unit);
            // A zero unit ends the name; a zero unit with nothing before it is the stream's end
            // marker.
            if (load_u16(unit) == 0) break;
            // The check comes before the push, so a name of exactly max_name_units units is
            // accepted and one unit more fails.
            if (name.size() == payload_format::max_name_units)
                fail("'" + exe_path + "': payload entry name longer than " +
                     std::to_string(payload_format::max_name_units) + " units");
            name.push_back(char16_t(load_u16(unit)));
        }
        if (name.empty()) return;
        unsigned char size_field[8];
        decoder.read(size_field, sizeof size_field);
        CountingReader data(decoder, load_u64(size_field));
        // The visitor may read up to size bytes; skip then decodes and drops the rest, leaving the
        // decoder at the next entry's name.
        on_entry(name, load_u64(size_field), data);
        decoder.skip(data.left());
    }
}

PayloadSizes read_payload_sizes(const std::string& exe_path) {
    // The InputFile temporary lives until locate_block returns, and only plain numbers are kept
    // from it.
    const BlockPlace place = locate_block(InputFile(exe_path));
    return {place.length, place.section_file_size};
}

ConfigurationRecord read_configuration_record(const std::string& exe_path) {
    std::optional<ConfigurationRecord> record = find_configuration_record(exe_path);
    if (!record)
        fail("'" + exe_path + "' carries no launcher configuration (no " +
             configuration_section_name + " section)");
    return *record;
}

std::optional<ConfigurationRecord> find_configuration_record(const std::string& exe_path) {
    const InputFile file(exe_path);
    std::string problem;
    const std::optional<PeImage> image = read_pe_image(file, problem);
    if (!image) fail("'" + exe_path + "': " + problem);
    const PeSection* section = image->find_section(configuration_section_name);
    if (!section) return std::nullopt;
    // The record is read from the bytes present in both the file image and the section, capped
    // again by the file size.
    const uint64_t size = std::min(section->virtual_size, section->raw_size);
    std::string bytes(size_t(std::min<uint64_t>(size, file.size())), '\0');
    if (!file.read_at(section->raw_offset, bytes.data(), bytes.size()))
        fail("'" + exe_path + "': launcher configuration is truncated");
    std::optional<ConfigurationRecord> record = parse_configuration_record(bytes);
    if (!record) fail("'" + exe_path + "': launcher configuration is damaged");
    return record;
}

std::string extraction_path(const std::string& directory, const std::u16string& name) {
    const std::optional<std::string> text = utf16_to_utf8(name);
    // A name that is not valid UTF-16, or is empty, gives no path.
    if (!text || text->empty()) return "";
    // Windows naming rules apply only where backslash is the path separator.
    if (path_separator == '\\' && !name_problem(name).empty()) return "";
    std::string relative = *text;
    for (char& c : relative)
        if (c == '\\' || is_path_separator(c)) c = path_separator;
    // front is safe because the text is not empty; any colon is refused, which covers a drive
    // prefix.
    if (relative.front() == path_separator || relative.find(':') != std::string::npos) return "";
    size_t start = 0;
    // Using <= also visits the piece after a trailing separator, so "a/" has an empty last
    // component and is refused. Example: "bin\..\x" fails on "..", while "bin\app.dll" with
    // directory "out" on a slash system gives "out/bin/app.dll".
    while (start <= relative.size()) {
        size_t end = relative.find(path_separator, start);
        if (end == std::string::npos) end = relative.size();
        const std::string component = relative.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return "";
        start = end + 1;
    }
    return directory + path_separator + relative;
}
