#pragma once
// File-name rules: wildcard matching and the backup's name.

#include <string>
#include <string_view>

namespace pelmark {

inline constexpr const char* kTablePattern = "*.DBF";
inline constexpr const char* kBackupExtension = ".$$$";

// The whole name against a pattern of '*' (any run, also none) and '?'
// (one character); ASCII letters compare without regard to case, every
// other byte stands for itself.
bool MatchesMask(std::string_view name, std::string_view pattern);

// CLIENTS.DBF -> CLIENTS.$$$; a name without a dot gets ".$$$" appended.
std::string BackupNameFor(const std::string& tableName);

// ASCII letters without regard to case, every other byte as it is.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace pelmark
