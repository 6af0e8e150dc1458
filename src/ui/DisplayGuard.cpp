/*
 * Swaps in its own Qt message handler for the guard's lifetime: a fatal message ends the process
 * at once, while others are queued and printed to stderr after the previous handler is put back.
 */
#include "ui/DisplayGuard.h"

#include "platform/FileIo.h"

#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pelmark {

namespace {

QtMessageHandler g_previous = nullptr;
std::vector<std::string> g_held;

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // _exit never returns, so Qt never reaches its own abort after a fatal message.
    if (type == QtFatalMsg) {
        WriteAll(STDERR_FILENO, std::string(kNoDisplayLine) + "\n");
        ::_exit(1);
    }
    g_held.push_back(qFormatLogMessage(type, context, message).toStdString());
}

}  // namespace

DisplayGuard::DisplayGuard()
{
    g_previous = qInstallMessageHandler(HoldOrEnd);
}

DisplayGuard::~DisplayGuard()
{
    qInstallMessageHandler(g_previous);
    for (const std::string& line : g_held)
        std::fprintf(stderr, "%s\n", line.c_str());
    g_held.clear();
}

}  // namespace pelmark
