#pragma once
// Words both programs say the very same way. Lines of a text are joined by
// CR LF, the last line without a break after it.

#include "platform/HostFiles.h"
#include "repair/findings/NameText.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace pelmark {

std::string JoinLines(std::initializer_list<std::string> lines);
std::string JoinLines(const std::vector<std::string>& lines);

// Who has a file open, after what says it is open: ": ws-12, пользователь
// buh (по сети)", each client after a "; ". Empty for none.
std::string OpenersInWords(const std::vector<RemoteOpener>& openers, NameStyle style);

// The caption of the boxes that only tell something: "Сообщение".
std::string MessageCaption();

}  // namespace pelmark
