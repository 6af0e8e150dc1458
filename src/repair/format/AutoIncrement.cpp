/*
 * Finds a Visual FoxPro table's autoincrement fields by walking the 32-byte field descriptors
 * after its 32-byte header. For each integer field with both flag bits set, it keeps the name, the
 * file offset of the next value, the field's place in the record, the next value and the step.
 */
#include "repair/format/AutoIncrement.h"

#include "repair/format/Bytes.h"

namespace pelmark {

namespace {

constexpr size_t kTableHeaderBytes = 32;
constexpr size_t kDescriptorBytes = 32;
constexpr unsigned char kDescriptorsEnd = 0x0D;
constexpr unsigned char kAutoIncrementFlags = 0x0C;

}  // namespace

bool KeepsAutoIncrement(unsigned char version)
{
    return version == 0x30 || version == 0x31;
}

std::vector<AutoIncrementField> AutoIncrementFieldsOf(const unsigned char* header, size_t length)
{
    std::vector<AutoIncrementField> fields;
    // A header shorter than the table header, or one of another version, gives no fields.
    if (length < kTableHeaderBytes || !KeepsAutoIncrement(header[0]))
        return fields;
    // Stops at the 0D terminator or when a whole descriptor no longer fits in `length`, so a
    // cut-off header just ends the list.
    for (size_t at = kTableHeaderBytes; at + kDescriptorBytes <= length && header[at] != kDescriptorsEnd;
         at += kDescriptorBytes) {
        const unsigned char* d = header + at;
        if (d[11] != 'I' || (d[18] & kAutoIncrementFlags) != kAutoIncrementFlags)
            continue;
        AutoIncrementField field;
        size_t nameLength = 0;
        // The name takes at most 11 bytes and ends at the first zero byte.
        while (nameLength < 11 && d[nameLength] != 0)
            ++nameLength;
        field.name.assign(reinterpret_cast<const char*>(d), nameLength);
        // An offset from the file's start: for the first descriptor, at 32, it is 51.
        field.nextValueOffset = static_cast<int64_t>(at) + 19;
        field.displacement = LoadLittleEndian(d + 12, 4);
        field.next = static_cast<int32_t>(LoadLittleEndian(d + 19, 4));
        field.step = d[23] == 0 ? 1 : d[23];
        fields.push_back(std::move(field));
    }
    return fields;
}

}  // namespace pelmark
