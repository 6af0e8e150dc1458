#include "repair/format/RecordLayout.h"

#include <algorithm>

namespace pelmark {

namespace {

constexpr unsigned char kDescriptorsEnd = 0x0D;
constexpr unsigned char kBinaryCharacters = 0x04;  // Visual FoxPro's field flag

bool IsVisualFoxPro(unsigned char version)
{
    return version == 0x30 || version == 0x31 || version == 0x32;
}

bool IsDBase7(unsigned char version)
{
    return (version & 0x07) == 0x04;
}

// Text fields by flavour: dBASE III, IV and FoxPro keep C, N, F, D, L and M
// (a memo's block number in digits) as text; Visual FoxPro keeps N, F, D
// and L so, and C unless it is marked binary. Every other type holds
// binary numbers (VFP's I, B, Y, T, M, G, V, Q, W and its _NullFlags;
// dBASE 7's +, @, O; dBASE IV's B and G).
bool HoldsText(unsigned char version, unsigned char type, unsigned char flags)
{
    if (IsVisualFoxPro(version))
        return type == 'N' || type == 'F' || type == 'D' || type == 'L' ||
               (type == 'C' && (flags & kBinaryCharacters) == 0);
    return type == 'C' || type == 'N' || type == 'F' || type == 'D' || type == 'L' || type == 'M';
}

}  // namespace

std::optional<std::vector<FieldSpan>> RecordLayoutOf(const unsigned char* header, size_t length,
                                                     uint16_t recordLength)
{
    if (length < 32)
        return std::nullopt;
    const unsigned char version = header[0];
    const size_t first = IsDBase7(version) ? 68 : 32;
    const size_t size = IsDBase7(version) ? 48 : 32;
    const size_t typeAt = IsDBase7(version) ? 32 : 11;
    const size_t lengthAt = IsDBase7(version) ? 33 : 16;
    std::vector<FieldSpan> fields;
    int64_t offset = 1;  // after the deletion flag
    for (size_t at = first;; at += size) {
        if (at >= length)
            return std::nullopt;  // the terminator is not within what was read
        if (header[at] == kDescriptorsEnd)
            break;
        if (at + size > length)
            return std::nullopt;
        const unsigned char* d = header + at;
        FieldSpan field{offset, d[lengthAt], HoldsText(version, d[typeAt], IsDBase7(version) ? 0 : d[18])};
        // Clipper and FoxPro write a character field longer than 255 bytes
        // with the length's high byte where the decimal count goes.
        if (d[typeAt] == 'C' && !IsDBase7(version) && !IsVisualFoxPro(version))
            field.length += 256 * d[17];
        if (field.length == 0)
            return std::nullopt;
        offset += field.length;
        fields.push_back(field);
    }
    if (fields.empty() || offset != recordLength)
        return std::nullopt;
    return fields;
}

bool IsUnfinishedRecord(const std::vector<FieldSpan>& layout, const unsigned char* record,
                        const unsigned char* before, size_t recordLength)
{
    if (before == nullptr || recordLength == 0)
        return false;
    // Where the record's run of zeros to its end begins.
    size_t zeros = recordLength;
    while (zeros > 0 && record[zeros - 1] == 0)
        --zeros;
    if (zeros == recordLength || zeros == 0)
        return false;  // no zeros at its end, or nothing but zeros
    const auto field = std::find_if(layout.begin(), layout.end(), [zeros](const FieldSpan& f) {
        return static_cast<int64_t>(zeros) >= f.offset && static_cast<int64_t>(zeros) < f.offset + f.length;
    });
    if (field == layout.end() || !field->text)
        return false;  // zeros that begin inside a binary field
    return std::any_of(before + zeros, before + recordLength, [](unsigned char b) { return b != 0; });
}

}  // namespace pelmark
