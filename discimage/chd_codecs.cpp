// SPDX-License-Identifier: MIT
#include "discimage/chd_codecs.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "discimage/chd_format.h"
#include "discimage/ecc.h"

namespace Ostrak {

namespace {

// Copied as-is over the start of each frame whose flag bit asks for it; restoreParity takes its
// length, kSyncBytes, as the offset of the header that follows.
constexpr std::uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::uint32_t kSyncBytes = sizeof(kSync);
// Compared with the hunk size, not the part's length: a 65536-byte hunk gets a 3-byte length field
// even if its compressed sectors part is tiny.
constexpr std::uint32_t kSmallHunk = 65536;  // below it the sectors part's length takes 2 bytes
// lzma's smallest dictionary.
constexpr std::uint32_t kMinDictionary = 4096;

// A frame whose sync and parity were left out: Mode 1 parity covers the header; a
// Mode 2 (Form 1) sector's is computed with its header zero (ECMA-130 annex A).
void restoreParity(std::uint8_t* sector) {
    // The mode byte is the fourth byte of the header that follows the sync bytes.
    constexpr std::uint32_t kModeAt = 15;
    std::uint8_t* header = sector + kSyncBytes;
    std::array<std::uint8_t, 4> address{};
    // The mode is read before anything is written, so it comes from the decoded sector as it
    // stands.
    const bool mode2 = sector[kModeAt] == 2;
    std::memcpy(sector, kSync, kSyncBytes);
    // For Mode 2, the 4 header bytes are saved and zeroed so that the parity is computed over a
    // zero header, then put back after both passes.
    if (mode2) {
        std::memcpy(address.data(), header, address.size());
        std::memset(header, 0, address.size());
    }
    // P comes first because the Q parity also covers the P bytes.
    computeEccP(header);
    computeEccQ(header);
    if (mode2) {
        std::memcpy(header, address.data(), address.size());
    }
}

// Raw deflate (negative window bits, no zlib header or checksum) in one Z_FINISH call; true only
// when the output buffer is filled exactly.
bool inflateRaw(const std::uint8_t* data, std::size_t size, std::uint8_t* out,
                std::size_t outSize) {
    z_stream stream{};
    // Nothing needs to be released when init fails, so it returns straight away.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(data);  // zlib's interface is not const
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(outSize);
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    // Z_BUF_ERROR and Z_OK also count when the output is full, since the stream may fill the hunk
    // before its end block is read; input left over after that is ignored.
    return (result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR) &&
           stream.avail_out == 0;
}

// hunkBytes only sizes the dictionary; the caller passes the sectors buffer, which is smaller than
// the hunk.
bool decodeLzma(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t outSize,
                std::uint32_t hunkBytes) {
    // The preset only fills the remaining option fields; dictionary size and lc/lp/pb are then
    // overwritten to match the encoder's fixed settings.
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 6) != 0) {
        return false;
    }
    // The encoder's dictionary never exceeds the hunk; a larger one decodes the same.
    options.dict_size = std::max(hunkBytes, kMinDictionary);
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    const std::array<lzma_filter, 2> filters = {
        {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters.data()) != LZMA_OK) {
        return false;
    }
    stream.next_in = data;
    stream.avail_in = size;
    stream.next_out = out;
    stream.avail_out = outSize;
    lzma_ret result = LZMA_OK;
    // No end mark: the stream stops when the hunk is full.
    while (result == LZMA_OK && stream.avail_out > 0) {
        // Counts input and output still left, so the loop can tell when an lzma_code call made no
        // progress.
        const std::size_t before = stream.avail_out + stream.avail_in;
        result = lzma_code(&stream, LZMA_RUN);
        // With no end mark, a truncated stream can leave lzma_code returning LZMA_OK without ever
        // filling the output; stopping here prevents an endless loop, and the avail_out check
        // below then reports failure.
        if (stream.avail_out + stream.avail_in == before) {
            break;
        }
    }
    lzma_end(&stream);
    return (result == LZMA_OK || result == LZMA_STREAM_END) && stream.avail_out == 0;
}

// The hunk's FLAC frames carry no stream header; libFLAC is given one that says 16-bit
// stereo at 44.1 kHz and allows any block size.
constexpr std::size_t kFlacHeaderBytes = 42;
// Fed to libFLAC ahead of the hunk's data through flacRead, so that the decoder accepts frames
// that carry no stream header of their own.
constexpr std::array<std::uint8_t, kFlacHeaderBytes> kFlacHeader = {
    'f',  'L',  'a',  'C',  0x80, 0x00, 0x00, 0x22,  // last metadata block, STREAMINFO, 34 bytes
    0x00, 0x10, 0xFF, 0xFF,                          // block sizes 16 to 65535 samples
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // frame sizes unknown
    0x0A, 0xC4, 0x42, 0xF0,  // 44100 Hz, 2 channels, 16 bits, (samples unknown)
    0x00, 0x00, 0x00, 0x00,  // samples unknown
    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // no MD5
};

// Shared state between decodeFlac and the libFLAC callbacks, passed as the client pointer;
// position counts bytes of the header followed by data.
struct FlacRun {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;  // in the header followed by the data
    std::uint8_t* out = nullptr;
    std::size_t outSize = 0;
    std::size_t written = 0;
    bool fault = false;
};

// Serves the fixed header and then the hunk data as one continuous stream. Example: a 4096-byte
// request with 1000 data bytes at position 0 copies 42 header bytes, then 1000 data bytes, and
// returns 1042.
FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                       std::size_t* bytes, void* client) {
    auto* run = static_cast<FlacRun*>(client);
    std::size_t done = 0;
    while (done < *bytes && run->position < kFlacHeaderBytes + run->size) {
        const bool inHeader = run->position < kFlacHeaderBytes;
        const std::uint8_t* from = inHeader ? kFlacHeader.data() + run->position
                                            : run->data + (run->position - kFlacHeaderBytes);
        const std::size_t left = inHeader ? kFlacHeaderBytes - run->position
                                          : kFlacHeaderBytes + run->size - run->position;
        const std::size_t count = std::min(left, *bytes - done);
        std::memcpy(buffer + done, from, count);
        done += count;
        run->position += count;
    }
    *bytes = done;
    // Returns end-of-stream only once both parts are used up; a short read before that is still
    // reported as CONTINUE.
    return done == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                     : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Reports the position in the combined stream, which decodeFlac turns into bytes consumed by
// subtracting the header length.
FLAC__StreamDecoderTellStatus flacTell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                       void* client) {
    *offset = static_cast<FlacRun*>(client)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

// Writes each decoded frame as interleaved left/right 16-bit big-endian samples, 4 bytes per
// sample pair; for example, a block of 588 samples writes 2352 bytes.
FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* client) {
    auto* run = static_cast<FlacRun*>(client);
    const std::size_t samples = frame->header.blocksize;
    // Frames that are not 16-bit stereo, or that would run past the output buffer, stop the decode
    // and set fault, so a hunk is never partly overrun.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
        samples * 4 > run->outSize - run->written) {
        run->fault = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    std::uint8_t* to = run->out + run->written;
    for (std::size_t i = 0; i < samples; ++i) {
        for (std::size_t channel = 0; channel < 2; ++channel) {
            // Casting to 16 bits keeps the low bits of negative samples, giving their
            // two's-complement form.
            const auto sample = static_cast<std::uint16_t>(buffer[channel][i]);
            *to++ = static_cast<std::uint8_t>(sample >> 8);
            *to++ = static_cast<std::uint8_t>(sample);
        }
    }
    run->written += samples * 4;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// A decode error seen by libFLAC only sets fault; decodeFlac checks the flag after each step.
void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    static_cast<FlacRun*>(client)->fault = true;
}

}  // namespace

// Holds the zstd and FLAC decoder contexts, created the first time each codec is used and then
// reused for later hunks of the same decoder.
struct ChdHunkDecoder::Codecs {
    ZSTD_DCtx* zstd = nullptr;
    FLAC__StreamDecoder* flac = nullptr;

    Codecs() = default;
    Codecs(const Codecs&) = delete;
    Codecs& operator=(const Codecs&) = delete;
    // The FLAC decoder is deleted only if it was ever created.
    ~Codecs() {
        ZSTD_freeDCtx(zstd);
        if (flac != nullptr) {
            FLAC__stream_decoder_delete(flac);
        }
    }

    // Succeeds only when the data decompresses to exactly outSize bytes.
    bool decodeZstd(const std::uint8_t* data, std::size_t size, std::uint8_t* out,
                    std::size_t outSize) {
        if (zstd == nullptr) {
            zstd = ZSTD_createDCtx();
            if (zstd == nullptr) {
                return false;
            }
        }
        const std::size_t result = ZSTD_decompressDCtx(zstd, out, outSize, data, size);
        // A zstd error code is a size_t as well, so it is tested with ZSTD_isError before being
        // compared as a length.
        return ZSTD_isError(result) == 0 && result == outSize;
    }

    // Decodes the FLAC frames at the start of data into outSize bytes; consumed is how
    // many bytes of data they took.
    bool decodeFlac(const std::uint8_t* data, std::size_t size, std::uint8_t* out,
                    std::size_t outSize, std::size_t& consumed) {
        // The decoder is created once; each call below initializes it again for the new run and
        // finishes it at the end.
        if (flac == nullptr) {
            flac = FLAC__stream_decoder_new();
            if (flac == nullptr) {
                return false;
            }
        }
        FlacRun run;
        run.data = data;
        run.size = size;
        run.out = out;
        run.outSize = outSize;
        // Only read, tell, write and error callbacks are given: the decoder can neither seek nor
        // learn the stream length.
        if (FLAC__stream_decoder_init_stream(flac, flacRead, nullptr, flacTell, nullptr, nullptr,
                                             flacWrite, nullptr, flacError,
                                             &run) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            return false;
        }
        // Reads past the synthesized header before any frame is decoded.
        bool good = FLAC__stream_decoder_process_until_end_of_metadata(flac) != 0;
        // Each call decodes one frame of at least one sample, or fails.
        while (good && !run.fault && run.written < outSize) {
            const std::size_t before = run.written;
            good = FLAC__stream_decoder_process_single(flac) != 0 && run.written > before;
        }
        FLAC__uint64 position = 0;
        // Success needs a full output buffer, no fault, and a decode position that lies within the
        // header plus data; that position marks where the FLAC frames end and the subcode begins.
        good = good && !run.fault && run.written == outSize &&
               FLAC__stream_decoder_get_decode_position(flac, &position) != 0 &&
               position >= kFlacHeaderBytes && position - kFlacHeaderBytes <= size;
        // Finishing resets the decoder so that the next call can initialize it again.
        FLAC__stream_decoder_finish(flac);
        // consumed is set to zero on failure, so callers never use a stale offset.
        consumed = good ? static_cast<std::size_t>(position - kFlacHeaderBytes) : 0;
        return good;
    }
};

// frames_ rounds down, so bytes beyond the last whole frame of a hunk are neither decoded nor
// written.
ChdHunkDecoder::ChdHunkDecoder(std::uint32_t hunkBytes)
    : hunkBytes_(hunkBytes),
      frames_(hunkBytes / kChdFrameBytes),
      sectors_(std::size_t{frames_} * kChdSectorBytes),
      subcode_(std::size_t{frames_} * kChdSubcodeBytes),
      codecs_(std::make_unique<Codecs>()) {}

ChdHunkDecoder::~ChdHunkDecoder() = default;

bool ChdHunkDecoder::decode(std::uint32_t tag, const std::uint8_t* data, std::size_t size,
                            std::uint8_t* out) {
    // A hunk smaller than one frame cannot be decoded.
    if (frames_ == 0) {
        return false;
    }
    const bool decoded = tag == chdTag("cdfl") ? decodeFlac(data, size, out)
                                               : decodeWithParity(tag, data, size, out);
    return decoded;
}

bool ChdHunkDecoder::decodeWithParity(std::uint32_t tag, const std::uint8_t* data, std::size_t size,
                                      std::uint8_t* out) {
    // One flag bit per frame, rounded up to whole bytes. Example: 8 frames with a hunk below 65536
    // bytes give 1 flag byte and 2 length bytes, so a 3-byte header.
    const std::size_t flagBytes = (frames_ + 7) / 8;
    const std::size_t lengthBytes = hunkBytes_ < kSmallHunk ? 2 : 3;
    const std::size_t headerBytes = flagBytes + lengthBytes;
    if (size < headerBytes) {
        return false;
    }
    std::size_t sectorsLength = 0;
    for (std::size_t i = 0; i < lengthBytes; ++i) {
        // The sectors part's length is read big-endian, just after the flag bytes.
        sectorsLength = sectorsLength << 8 | data[flagBytes + i];
    }
    // Rejects a length that would make the sectors part run past the data; the subcode part is
    // whatever follows it.
    if (sectorsLength > size - headerBytes) {
        return false;
    }
    const std::uint8_t* sectors = data + headerBytes;
    const std::uint8_t* subcode = sectors + sectorsLength;
    const std::size_t subcodeLength = size - headerBytes - sectorsLength;
    bool good = false;
    // Any other tag leaves good false, so the hunk is rejected.
    if (tag == chdTag("cdlz")) {
        good = decodeLzma(sectors, sectorsLength, sectors_.data(), sectors_.size(), hunkBytes_) &&
               inflateRaw(subcode, subcodeLength, subcode_.data(), subcode_.size());
    } else if (tag == chdTag("cdzl")) {
        good = inflateRaw(sectors, sectorsLength, sectors_.data(), sectors_.size()) &&
               inflateRaw(subcode, subcodeLength, subcode_.data(), subcode_.size());
    } else if (tag == chdTag("cdzs")) {
        good = codecs_->decodeZstd(sectors, sectorsLength, sectors_.data(), sectors_.size()) &&
               codecs_->decodeZstd(subcode, subcodeLength, subcode_.data(), subcode_.size());
    }
    // The parts decode into sectors_ and subcode_ first, so out is left untouched when either one
    // fails.
    if (!good) {
        return false;
    }
    // Parity is restored only after interleaving, because restoreParity works on whole frames in
    // out.
    interleave(out);
    for (std::uint32_t frame = 0; frame < frames_; ++frame) {
        // Flag bits are read least significant first: frame 9 is bit 1 of byte 1.
        if ((data[frame / 8] >> (frame % 8) & 1) != 0) {
            restoreParity(out + std::size_t{frame} * kChdFrameBytes);
        }
    }
    return true;
}

// The FLAC frames come first, and the raw deflate subcode starts at the byte where libFLAC stopped
// reading.
bool ChdHunkDecoder::decodeFlac(const std::uint8_t* data, std::size_t size, std::uint8_t* out) {
    std::size_t consumed = 0;
    // No parity flags are read here, since cdfl carries no flag bytes.
    if (!codecs_->decodeFlac(data, size, sectors_.data(), sectors_.size(), consumed) ||
        !inflateRaw(data + consumed, size - consumed, subcode_.data(), subcode_.size())) {
        return false;
    }
    interleave(out);
    return true;
}

// Rebuilds each frame in out as its sector bytes followed by its subcode bytes, taken from the two
// separately decoded buffers.
void ChdHunkDecoder::interleave(std::uint8_t* out) const {
    for (std::size_t frame = 0; frame < frames_; ++frame) {
        std::uint8_t* to = out + frame * kChdFrameBytes;
        std::memcpy(to, sectors_.data() + frame * kChdSectorBytes, kChdSectorBytes);
        std::memcpy(to + kChdSectorBytes, subcode_.data() + frame * kChdSubcodeBytes,
                    kChdSubcodeBytes);
    }
}

}  // namespace Ostrak
