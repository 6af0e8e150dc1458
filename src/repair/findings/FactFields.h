#pragma once
// A finding's facts as named fields in their order, for a writer that
// knows nothing of kinds (pelmark-check's JSON lines): text, a path (bytes
// that must survive whole), a number, a truth, or a list of objects.

#include <cstdint>
#include <string>
#include <vector>

namespace pelmark {

class FactFields {
public:
    struct Field {
        enum class Type { Text, Path, Number, Flag, Objects } type = Type::Text;
        std::string key;
        std::string text;  // Text, Path
        int64_t number = 0;
        bool flag = false;
        std::vector<FactFields> objects;
    };

    FactFields& text(std::string key, std::string value)
    {
        fields_.push_back({Field::Type::Text, std::move(key), std::move(value), 0, false, {}});
        return *this;
    }
    FactFields& path(std::string key, std::string bytes)
    {
        fields_.push_back({Field::Type::Path, std::move(key), std::move(bytes), 0, false, {}});
        return *this;
    }
    FactFields& number(std::string key, int64_t value)
    {
        fields_.push_back({Field::Type::Number, std::move(key), {}, value, false, {}});
        return *this;
    }
    FactFields& flag(std::string key, bool value)
    {
        fields_.push_back({Field::Type::Flag, std::move(key), {}, 0, value, {}});
        return *this;
    }
    FactFields& objects(std::string key, std::vector<FactFields> values)
    {
        fields_.push_back({Field::Type::Objects, std::move(key), {}, 0, false, std::move(values)});
        return *this;
    }

    const std::vector<Field>& all() const { return fields_; }

private:
    std::vector<Field> fields_;
};

}  // namespace pelmark
