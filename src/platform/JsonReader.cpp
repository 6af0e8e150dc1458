/*
 * Parses one whole JSON text into a JsonValue tree by recursive descent. Reader moves a single
 * position through the text, and value looks at the first character to choose object, array,
 * string, word or number. Arrays and objects call value again one level deeper. A false from any
 * step returns up the whole chain, and ReadJson also requires that only blanks follow the value.
 */
#include "platform/JsonReader.h"

#include <cstdint>
#include <string_view>

namespace pelmark {

namespace {

// The top-level value is depth 0 and each array or object adds one, so a value at depth 65 fails
// the whole read.
constexpr int kDeepestNesting = 64;

class Reader {
public:
    // Holds a reference, so the text must outlive the Reader; ReadJson's argument does.
    explicit Reader(const std::string& text) : text_(text) {}

    bool value(JsonValue& out, int depth)
    {
        if (depth > kDeepestNesting)
            return false;
        blanks();
        if (at_ >= text_.size())
            return false;
        switch (text_[at_]) {
        case '{': return object(out, depth);
        case '[': return array(out, depth);
        case '"': out.type = JsonValue::Type::String; return string(out.text);
        // true sets the flag before the word is checked, false keeps the flag's default, and null
        // leaves the type as it came, which is Null for every fresh value here.
        case 't': out.type = JsonValue::Type::Bool; out.flag = true; return word("true");
        case 'f': out.type = JsonValue::Type::Bool; return word("false");
        case 'n': return word("null");
        // Any other first character is tried as a number, so a character outside the number set
        // fails there.
        default: return number(out);
        }
    }

    bool atEnd()
    {
        blanks();
        return at_ == text_.size();
    }

private:
    void blanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool take(char c)
    {
        blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool word(const char* w)
    {
        const std::string expected(w);
        // compare stops at the end of the text, so a cut-off tail such as "tr" compares unequal
        // and fails.
        if (text_.compare(at_, expected.size(), expected) != 0)
            return false;
        at_ += expected.size();
        return true;
    }

    bool object(JsonValue& out, int depth)
    {
        out.type = JsonValue::Type::Object;
        ++at_;
        if (take('}'))
            return true;
        do {
            std::string key;
            blanks();
            if (at_ >= text_.size() || text_[at_] != '"' || !string(key) || !take(':'))
                return false;
            JsonValue member;
            if (!value(member, depth + 1))
                return false;
            // A repeated key keeps the last value given for it.
            out.members[key] = std::move(member);
        } while (take(','));
        // A trailing comma fails, because the loop then needs a quoted key where the brace stands.
        return take('}');
    }

    bool array(JsonValue& out, int depth)
    {
        out.type = JsonValue::Type::Array;
        ++at_;
        if (take(']'))
            return true;
        do {
            JsonValue item;
            if (!value(item, depth + 1))
                return false;
            out.items.push_back(std::move(item));
        } while (take(','));
        return take(']');
    }

    bool number(JsonValue& out)
    {
        const size_t start = at_;
        // Takes the longest run of sign, digit, point and exponent characters; turning it into a
        // number is left to the caller.
        while (at_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos)
            ++at_;
        if (at_ == start)
            return false;
        out.type = JsonValue::Type::Number;
        out.text = text_.substr(start, at_ - start);
        return true;
    }

    static void AppendUtf8(std::string& out, uint32_t code)
    {
        // Example: 0xE9 takes the two-byte branch and becomes 0xC3 0xA9.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool hex4(uint32_t& code)
    {
        // Four characters must remain. at_ moves past each one read, so on success it stands after
        // the fourth.
        if (at_ + 4 > text_.size())
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool escape(std::string& out)
    {
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_++];
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        uint32_t code = 0;
        if (!hex4(code))
            return false;
        if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            uint32_t low = 0;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    bool string(std::string& out)
    {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (!escape(out))
                    return false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            } else {
                out += c;
            }
        }
        return false;
    }

    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

const JsonValue* JsonValue::member(const std::string& key) const
{
    if (type != Type::Object)
        return nullptr;
    const auto found = members.find(key);
    return found == members.end() ? nullptr : &found->second;
}

std::string JsonValue::textOf(const std::string& key) const
{
    const JsonValue* value = member(key);
    // Bools, nulls, arrays and objects give empty text, the same as a missing key.
    if (value == nullptr || (value->type != Type::String && value->type != Type::Number))
        return {};
    return value->text;
}

std::optional<JsonValue> ReadJson(const std::string& text)
{
    Reader reader(text);
    JsonValue value;
    // value alone would accept a valid prefix such as "1 2"; atEnd refuses anything but blanks
    // after it.
    if (!reader.value(value, 0) || !reader.atEnd())
        return std::nullopt;
    return value;
}

}  // namespace pelmark
