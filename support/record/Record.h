#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A record of a file on disk as its exact bytes, with typed little-endian
// fields at named offsets. Bytes no field names are never touched, so a record
// written back holds everything it was read with.
namespace support {

// Fields name the record they belong to, so a field of one record cannot be
// used on another.
template <class Of>
struct ByteField {
    size_t offset;
};
template <class Of>
struct WordField {  // unsigned 16-bit
    size_t offset;
};
template <class Of>
struct SignedWordField {
    size_t offset;
};
template <class Of>
struct LongField {  // signed 32-bit
    size_t offset;
};
// A length byte and room characters after it. The room stops at the next field,
// so a length byte above it (a damaged or foreign file) reads only the room and
// a longer text is cut to it.
template <class Of>
struct StringField {
    size_t offset;
    size_t room;
};

inline constexpr size_t kLongestString = 255;

template <class Of, size_t Size>
class Record {
public:
    static constexpr size_t kSize = Size;

    std::span<uint8_t, Size> Bytes() { return bytes_; }
    std::span<const uint8_t, Size> Bytes() const { return bytes_; }

    uint8_t Get(ByteField<Of> field) const { return bytes_[field.offset]; }
    uint16_t Get(WordField<Of> field) const { return uint16_t(bytes_[field.offset] | bytes_[field.offset + 1] << 8); }
    int16_t Get(SignedWordField<Of> field) const { return int16_t(Get(WordField<Of>{field.offset})); }
    int32_t Get(LongField<Of> field) const {
        uint32_t value = 0;
        for (size_t i = 4; i-- > 0;) value = value << 8 | bytes_[field.offset + i];
        return int32_t(value);
    }
    std::string Get(StringField<Of> field) const {
        size_t length = std::min<size_t>(bytes_[field.offset], field.room);
        const uint8_t* first = bytes_.data() + field.offset + 1;
        return std::string(first, first + length);
    }

    void Set(ByteField<Of> field, uint8_t value) { bytes_[field.offset] = value; }
    void Set(WordField<Of> field, uint16_t value) {
        bytes_[field.offset] = uint8_t(value);
        bytes_[field.offset + 1] = uint8_t(value >> 8);
    }
    void Set(SignedWordField<Of> field, int16_t value) { Set(WordField<Of>{field.offset}, uint16_t(value)); }
    void Set(LongField<Of> field, int32_t value) {
        for (size_t i = 0; i < 4; ++i) bytes_[field.offset + i] = uint8_t(uint32_t(value) >> (8 * i));
    }
    // Characters past the new length keep their old bytes, as the host leaves them.
    void Set(StringField<Of> field, std::string_view text) {
        text = text.substr(0, field.room);
        bytes_[field.offset] = uint8_t(text.size());
        std::copy(text.begin(), text.end(), bytes_.begin() + ptrdiff_t(field.offset + 1));
    }

    void Clear() { bytes_.fill(0); }

    // Compile-time check that a field lies inside the record.
    static constexpr bool Holds(size_t offset, size_t width) { return offset + width <= Size; }
    static constexpr bool Holds(ByteField<Of> field) { return Holds(field.offset, 1); }
    static constexpr bool Holds(WordField<Of> field) { return Holds(field.offset, 2); }
    static constexpr bool Holds(SignedWordField<Of> field) { return Holds(field.offset, 2); }
    static constexpr bool Holds(LongField<Of> field) { return Holds(field.offset, 4); }
    static constexpr bool Holds(StringField<Of> field) {
        return field.room <= kLongestString && Holds(field.offset, field.room + 1);
    }

private:
    std::array<uint8_t, Size> bytes_{};
};

// The room of a string field that runs up to the next field (at most 255).
constexpr size_t RoomUpTo(size_t offset, size_t next) {
    return std::min(next - offset - 1, kLongestString);
}

}  // namespace support
