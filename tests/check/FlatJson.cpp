/*
 * Parses one line of JSON by recursive descent and decodes base64 and checks UTF-8 for the tests
 * that read pelmark-check --json output. Reader keeps a reference to the line and one cursor, at_,
 * which every step moves forward only when its own syntax matches, so a failed step leaves the
 * parse failed rather than retried. No step skips whitespace, so a space anywhere outside a string
 * fails the parse. Arrays are checked element by element but kept as their raw text.
 */
#include "check/FlatJson.h"

#include <iconv.h>

#include <cctype>
#include <regex>
#include <cstdint>

namespace pelmark::test {

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}

    std::optional<FlatObject> object()
    {
        auto result = objectHere();
        // A valid object followed by any other byte, even a newline, is rejected.
        return result && at_ == s_.size() ? result : std::nullopt;
    }

private:
    std::optional<FlatObject> objectHere()
    {
        FlatObject result;
        if (!take('{'))
            return std::nullopt;
        if (take('}'))
            return result;
        for (;;) {
            std::string key, value;
            // A key seen twice fails the whole object instead of letting the later value win.
            if (!string(key) || !take(':') || !value_(value) || result.count(key) != 0)
                return std::nullopt;
            result[key] = value;
            if (take(','))
                continue;
            if (take('}'))
                return result;
            return std::nullopt;
        }
    }

    // An array, of values or of flat objects, is kept as the text it is
    // written as, once it has been checked.
    bool array(std::string& out)
    {
        const size_t start = at_;
        if (!take('['))
            return false;
        if (!take(']')) {
            for (;;) {
                std::string element;
                // An element that opens with '{' must be a flat object; it is only checked, since
                // the array's text is what gets stored.
                const bool ok = at_ < s_.size() && s_[at_] == '{' ? objectHere().has_value() : value_(element);
                if (!ok)
                    return false;
                if (take(','))
                    continue;
                if (take(']'))
                    break;
                return false;
            }
        }
        // For example, [1,"a"] is stored as those seven characters, with escapes left undecoded.
        out = s_.substr(start, at_ - start);
        return true;
    }

    bool take(char c)
    {
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool value_(std::string& out)
    {
        if (at_ < s_.size() && s_[at_] == '"')
            return string(out);
        if (at_ < s_.size() && s_[at_] == '[')
            return array(out);
        // Only true and false are accepted as bare words; null and anything else fall through to
        // the number rule and fail there.
        for (const char* word : {"true", "false"}) {
            const std::string w = word;
            if (s_.compare(at_, w.size(), w) == 0) {
                out = w;
                at_ += w.size();
                return true;
            }
        }
        // Numbers are an optional minus, digits, then an optional fraction that needs a digit:
        // "-3.5" passes, "3." and "-" fail, and exponents are not read.
        const size_t start = at_;
        take('-');
        const size_t digits = skipDigits();
        if (digits > 0 && take('.') && skipDigits() == 0)
            return false;
        out = s_.substr(start, at_ - start);
        return digits > 0;
    }

    size_t skipDigits()
    {
        const size_t start = at_;
        while (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_])))
            ++at_;
        return at_ - start;
    }

    static void appendUtf8(std::string& out, uint32_t cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool string(std::string& out)
    {
        if (!take('"'))
            return false;
        while (at_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[at_++]);
            if (c == '"')
                return true;
            // Bytes of 0x80 and above are copied as they are, so a multibyte UTF-8 character
            // passes through without being checked here.
            if (c < 0x20)
                return false;  // control characters must be escaped
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= s_.size())
                return false;
            const char e = s_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (s_.size() - at_ < 4)
                    return false;
                uint32_t cp = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = s_[at_++];
                    if (!std::isxdigit(static_cast<unsigned char>(h)))
                        return false;
                    // A hex digit's value; for 'B', tolower gives 'b', and 'b' - 'a' + 10 is 11.
                    cp = cp * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(h))
                                                             ? h - '0'
                                                             : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10);
                }
                if (cp >= 0xD800 && cp <= 0xDFFF)
                    return false;  // the program never needs surrogates
                appendUtf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        // Input ended before the closing quote.
        return false;
    }

    const std::string& s_;
    size_t at_ = 0;
};

int Base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

// Converting UTF-8 to UTF-8 makes iconv stop with -1 at the first malformed sequence; an output
// buffer four times the input plus four cannot run short.
bool IsUtf8(const std::string& text)
{
    const iconv_t cd = ::iconv_open("UTF-8", "UTF-8");
    std::string in = text;
    std::string out(text.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size(), outLeft = out.size();
    const size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    return rc != static_cast<size_t>(-1) && inLeft == 0;
}

std::optional<FlatObject> ParseFlatObject(const std::string& line)
{
    return Reader(line).object();
}

std::optional<std::string> DecodeBase64(const std::string& text)
{
    // Padding must be written out, so every chunk is four characters; empty text decodes to no
    // bytes.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t at = 0; at < text.size(); at += 4) {
        uint32_t v = 0;
        int pads = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[at + k];
            // '=' counts as padding only in the last chunk's third or fourth place; any digit
            // after it fails. "TQ==" gives v = 19<<18 | 16<<12, and v>>16 is 77, one byte 'M'.
            if (c == '=' && at + 4 == text.size() && k >= 2) {
                ++pads;
                v <<= 6;
                continue;
            }
            const int d = Base64Digit(c);
            if (d < 0 || pads > 0)
                return std::nullopt;
            v = v << 6 | static_cast<uint32_t>(d);
        }
        bytes += static_cast<char>(v >> 16);
        if (pads < 2)
            bytes += static_cast<char>(v >> 8 & 0xFF);
        if (pads < 1)
            bytes += static_cast<char>(v & 0xFF);
    }
    return bytes;
}

std::string WithoutRunTimes(const std::string& jsonLines)
{
    // The start time and duration are removed only when they sit side by side in that order, right
    // after a comma.
    static const std::regex times(R"(,"started":"[^"]*","duration_seconds":[0-9.]+)");
    return std::regex_replace(jsonLines, times, "");
}

}  // namespace pelmark::test
