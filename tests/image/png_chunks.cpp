#include "tests/image/png_chunks.h"

#include <cstdint>

namespace {

constexpr size_t kSignatureAndHeader = 33;
constexpr size_t kEndChunk = 12;

uint32_t crc32Of(const unsigned char* bytes, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

void appendBigEndian(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (24 - 8 * i)));
}

}  // namespace

Bytes itxtChunk(const std::string& keyword, const std::string& text) {
    Bytes body(keyword.begin(), keyword.end());
    body.insert(body.end(), {0, 0, 0, 0, 0});
    body.insert(body.end(), text.begin(), text.end());
    Bytes chunk;
    appendBigEndian(chunk, static_cast<uint32_t>(body.size()));
    Bytes typed = {'i', 'T', 'X', 't'};
    typed.insert(typed.end(), body.begin(), body.end());
    chunk.insert(chunk.end(), typed.begin(), typed.end());
    appendBigEndian(chunk, crc32Of(typed.data(), typed.size()));
    return chunk;
}

Bytes withChunkAfterHeader(const Bytes& png, const Bytes& chunk) {
    Bytes out = png;
    if (out.size() < kSignatureAndHeader) return out;
    out.insert(out.begin() + kSignatureAndHeader, chunk.begin(), chunk.end());
    return out;
}

Bytes withChunkBeforeEnd(const Bytes& png, const Bytes& chunk) {
    Bytes out = png;
    if (out.size() < kEndChunk) return out;
    out.insert(out.end() - kEndChunk, chunk.begin(), chunk.end());
    return out;
}

Bytes pngDeclaring(Bytes png, uint32_t width, uint32_t height) {
    if (png.size() < kSignatureAndHeader) return png;
    putBigEndian(png, 16, width);
    putBigEndian(png, 20, height);
    putBigEndian(png, 29, crc32Of(&png[12], 17));  // type and data of IHDR
    return png;
}
