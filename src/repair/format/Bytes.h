#pragma once
// Numbers as the file formats store them, byte by byte: dBASE headers are
// little-endian, FoxPro memo headers big-endian. Read and written here,
// never by casting a struct over a buffer.

#include <cstddef>
#include <cstdint>

namespace pelmark {

// `width` bytes (1 to 4) at `at`.
inline uint32_t LoadLittleEndian(const unsigned char* at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

inline uint32_t LoadBigEndian(const unsigned char* at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | at[i];
    return value;
}

inline void StoreLittleEndian(unsigned char* at, int width, uint32_t value)
{
    for (int i = 0; i < width; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void StoreBigEndian(unsigned char* at, int width, uint32_t value)
{
    for (int i = 0; i < width; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
}

}  // namespace pelmark
