/*
 * Converts between WAV bytes and one vector of doubles per channel. ReadWav loads the whole file,
 * walks its chunks for the format and the sample data, then splits the interleaved frames into
 * channels. WriteWav builds the complete file in memory, writes it under a temporary name and
 * renames it last. Values are assembled and taken apart byte by byte in little-endian order, so
 * the header code does not depend on the machine's byte order.
 */
#include "eval/wav_io.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

uint32_t U32(const uint8_t* p) {
  // The top byte is widened to unsigned first; as a promoted int, a value of 128 or more would be
  // shifted into the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

}  // namespace

Audio ReadWav(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(path + ": cannot open");
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    throw std::runtime_error(path + ": not a RIFF/WAVE file");
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  // Positions and sizes in 64 bits: a chunk's size plus its pad byte does not fit in 32.
  for (uint64_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = U32(&bytes[at + 4]);
    const uint8_t* body = &bytes[at + 8];
    const uint64_t available = bytes.size() - at - 8;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16 && available >= 16) {
      tag = U16(body);
      channels = U16(body + 2);
      rate = U32(body + 4);
      bits = U16(body + 14);
      // An extensible header keeps the real format tag in the first two bytes of its sub-format
      // field, 24 bytes into the chunk.
      if (tag == kExtensible && size >= 26 && available >= 26) tag = U16(body + 24);
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // Writers that cannot know the length (a stream) leave one of these sizes: to the end.
      const bool open =
          size == 0 || size == 0x7FFFF000u || size == 0x7FFFFFFFu || size == 0xFFFFFFFFu;
      if (!open && size > available)
        throw std::runtime_error(path + ": truncated (its data chunk declares " +
                                 std::to_string(size) + " bytes, the file holds " +
                                 std::to_string(available) + ")");
      data = body;
      dataSize = static_cast<size_t>(open ? available : size);
      break;
    }
    // Chunks start at even offsets: one of 5 bytes moves the position by 8 + 5 + 1 = 14.
    at += 8 + static_cast<uint64_t>(size) + (size & 1);
  }
  const bool supported =
      (tag == kPcm && (bits == 16 || bits == 24 || bits == 32)) || (tag == kFloat && bits == 32);
  if (data == nullptr || channels == 0 || rate == 0 || !supported)
    throw std::runtime_error(path + ": not PCM 16/24/32-bit or float 32-bit WAV");
  // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame,
  // give 2 frames.
  const size_t width = bits / 8, frames = dataSize / (width * channels);
  Audio audio;
  audio.sampleRate = static_cast<int32_t>(rate);
  audio.channels.assign(channels, std::vector<double>(frames));
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < channels; ++c) {
      const uint8_t* p = data + (i * channels + c) * width;
      double value;
      if (tag == kFloat) {
        float f;
        // The bit pattern is copied into the float, as reading it through a cast pointer would
        // break the aliasing rules.
        const uint32_t u = U32(p);
        std::memcpy(&f, &u, sizeof f);
        value = f;
      } else if (bits == 16) {
        value = static_cast<int16_t>(U16(p)) / 32768.0;
      } else if (bits == 24) {
        // The three bytes fill the top of the word so that their sign bit becomes bit 31. Bytes 00
        // 00 40 give 0x40000000, which is 0.5, and 00 00 80 give -1.
        const uint32_t u = p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24;
        value = static_cast<int32_t>(u) / 2147483648.0;
      } else {
        value = static_cast<int32_t>(U32(p)) / 2147483648.0;
      }
      audio.channels[c][i] = value;
    }
  }
  return audio;
}

// Channel 0 sets the frame count, so every other channel must hold at least as many samples.
// Values beyond ±1 are stored as they are, without clipping.
void WriteWav(const std::string& path, const Audio& audio) {
  const uint16_t channels = static_cast<uint16_t>(audio.channels.size());
  const uint32_t frames = static_cast<uint32_t>(audio.length());
  const uint32_t dataSize = frames * channels * 4;
  // Float is no PCM format: its format chunk carries the (empty) extension's size, and a fact
  // chunk gives the frame count.
  std::vector<uint8_t> out;
  // The headers take 12 bytes for RIFF and WAVE, 26 for the format chunk, 12 for the fact chunk
  // and 8 before the data, 58 in all. The RIFF size leaves out its own first 8 bytes, hence the 50
  // below.
  out.reserve(58 + dataSize);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, 50 + dataSize);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 18);
  Put16(out, kFloat);
  Put16(out, channels);
  Put32(out, static_cast<uint32_t>(audio.sampleRate));
  Put32(out, static_cast<uint32_t>(audio.sampleRate) * channels * 4);
  Put16(out, static_cast<uint16_t>(channels * 4));
  Put16(out, 32);
  Put16(out, 0);
  out.insert(out.end(), {'f', 'a', 'c', 't'});
  Put32(out, 4);
  Put32(out, frames);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataSize);
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < channels; ++c) {
      const float f = static_cast<float>(audio.channels[c][i]);
      uint32_t u;
      std::memcpy(&u, &f, sizeof u);
      Put32(out, u);
    }
  }
  const std::string temporary = path + ".part";
  {
    // The enclosing block closes the stream before the rename. A failed write leaves path as it
    // was.
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) throw std::runtime_error(temporary + ": cannot write");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    throw std::runtime_error(path + ": cannot rename the written file into place");
}
